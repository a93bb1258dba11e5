// The program's end for a build without Qt (the Windows build run under Wine): no window or
// loop to close, so the program ends at once.
#include "platform/shell.h"

#include <cstdlib>

namespace platform {

void Shell::end_program(int status) { std::exit(status); }

}  // namespace platform
