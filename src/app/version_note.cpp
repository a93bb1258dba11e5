// Carries the launcher's own version inside the executable, where installercheck reads it.
// Windows keeps it in the VERSIONINFO resource instead (resources/launcher.rc).
#include <cstdint>

#ifndef _WIN32
namespace {
struct version_note {
  std::uint32_t name_size, desc_size, type;
  char name[8];
  std::uint16_t version[4];
};
[[gnu::used, gnu::section(".note.qkvt.version"), gnu::aligned(4)]] const version_note note{
    5, 8, 1, "QKVT", {LAUNCHER_VERSION_COMMAS}};
}  // namespace
#endif
