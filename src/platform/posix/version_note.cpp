// Carries the launcher's own version inside the executable, where the installer notice reads it;
// built into the program, not the library. Windows keeps it in the VERSIONINFO resource instead
// (resources/launcher.rc).
#include <cstdint>
#include <string_view>

#include "platform/version_info.h"

namespace {
static_assert(std::string_view(platform::version_note_name) == "QKVT", "the note's owner is spelt out below");
struct version_note {
  std::uint32_t name_size, desc_size, type;
  char name[sizeof platform::version_note_name + 3];  // padded to 4 bytes, as notes are
  std::uint16_t version[4];
};
[[gnu::used, gnu::section(".note.qkvt.version"), gnu::aligned(4)]] const version_note note{
    sizeof platform::version_note_name, 8, platform::version_note_type, "QKVT", {LAUNCHER_VERSION_COMMAS}};
}  // namespace
