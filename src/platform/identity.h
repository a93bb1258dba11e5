// Which folder a path leads to, whatever names lead there.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// What tells one file or folder from every other on this computer while it exists: the volume and
// the file number (device and inode on Linux, volume serial and file ID on Windows, where ReFS
// numbers files with 128 bits).
struct file_identity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::uint64_t file_high = 0;
  friend bool operator==(const file_identity&, const file_identity&) = default;
};

// The identity of what `path` leads to, links followed: a link and the folder it points to have
// one identity. Throws std::filesystem::filesystem_error when nothing can be reached there.
file_identity identity_of(const std::filesystem::path& path);

}  // namespace platform
