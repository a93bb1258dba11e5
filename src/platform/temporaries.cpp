// The one naming rule of temporary files, shared by every writer and the clean-up.
#include <system_error>

#include "platform/files.h"

namespace platform {

namespace fs = std::filesystem;

fs::path temporary_target(const fs::path& name) {
  const std::u8string text = name.filename().u8string();
  const std::u8string marker(std::begin(temporary_marker), std::end(temporary_marker) - 1);
  if (text.size() <= marker.size() + temporary_unique_length) return {};
  const std::size_t at = text.size() - temporary_unique_length - marker.size();
  if (text.compare(at, marker.size(), marker) != 0) return {};
  for (std::size_t i = at + marker.size(); i < text.size(); ++i) {
    const char8_t c = text[i];
    if (!((c >= u8'a' && c <= u8'z') || (c >= u8'A' && c <= u8'Z') || (c >= u8'0' && c <= u8'9'))) return {};
  }
  return fs::path(text.substr(0, at));
}

void remove_stale_temporaries(const fs::path& target) {
  const fs::path name = target.filename();
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::error_code ec;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (temporary_target(it->path().filename()) == name) remove_stale_temporary(it->path());
}

}  // namespace platform
