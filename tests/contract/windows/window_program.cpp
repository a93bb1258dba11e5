// A window program (GUI subsystem) as the launcher is one: it writes one line through the
// platform's console and ends with status 1 when it then has a console, 0 when it has none.
#include <windows.h>

#include "platform/console.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  platform::ensure_console();
  platform::write_console(platform::console_stream::output, "Spúšťa sa.\n");
  return GetConsoleWindow() != nullptr ? 1 : 0;
}
