#include "platform/console.h"

#include <windows.h>

#include <cstdio>

namespace platform {

void ensure_console() {
  static bool done = false;
  if (done) return;
  done = true;
  // Streams redirected to a file or a pipe already lead somewhere: leave them alone.
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (out != nullptr && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS) && !AllocConsole()) return;
  // The C runtime bound its streams at start, to nothing; bind them to the console now.
  FILE* ignored = nullptr;
  freopen_s(&ignored, "CONOUT$", "w", stdout);
  freopen_s(&ignored, "CONOUT$", "w", stderr);
}

}  // namespace platform
