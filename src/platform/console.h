// Where the program's console lines go on each platform.
#pragma once

namespace platform {

// Makes standard output and the error stream reach a console before the first line is written.
// Windows: the launcher is a window program, so it attaches to the console of the program that
// started it (a command prompt) or, when there is none, opens a console of its own. Elsewhere the
// streams already lead somewhere and nothing changes. Safe to call more than once; never throws.
void ensure_console();

}  // namespace platform
