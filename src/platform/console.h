// Where the program's console lines go on each platform.
#pragma once

#include <cstddef>
#include <string_view>

namespace platform {

// Makes standard output and the error stream reach a console before the first line is written.
// Windows: the launcher is a window program, so it attaches to the console of the program that
// started it (a command prompt); when there is none (Explorer, a shortcut) it opens none of its own
// and the lines go to the log file alone. Elsewhere the streams already lead somewhere and nothing
// changes. Safe to call more than once; never throws.
void ensure_console();

enum class console_stream { output, error };

// Writes UTF-8 text to standard output or the error stream. Windows: a console gets the text as
// wide characters, so every language shows right whatever the console's code page; a file or a
// pipe gets the UTF-8 bytes, as everywhere else. Never throws.
void write_console(console_stream stream, std::string_view utf8);

// How much of `utf8` ends on a whole character: a sequence cut at the end is held back for the
// next write, so a character split across two writes still shows as one.
std::size_t complete_utf8_length(std::string_view utf8);

}  // namespace platform
