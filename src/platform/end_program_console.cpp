// The program's end for a build without Qt (the Windows build run under Wine): no window or
// loop to close, so the program ends at once.
#include <cstdlib>

#include "platform/shell.h"

namespace platform {

void Shell::end_program(int status) { std::exit(status); }

}  // namespace platform
