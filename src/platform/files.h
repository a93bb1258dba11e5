// File operations whose safe form differs between Windows and POSIX.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

namespace platform {

// Whether the new bytes reach the disk before the rename. A flush lets the new file survive a power
// cut that follows at once, and costs a disk round trip (milliseconds) per file.
enum class flush { before_rename, no };

// Writes bytes to a temporary file beside `target` and renames it over `target`: a reader, and a
// program that fails or is killed half-way, sees the old file or the new one, never half of one.
// Throws std::filesystem::filesystem_error or std::runtime_error; on failure `target` is untouched.
// The temporary file is named `target` + temporary_marker + a unique part, and is held locked
// while it is written.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes,
                           flush when = flush::before_rename);

inline constexpr char temporary_marker[] = ".qkvt-tmp-";

// Deletes the temporary files that writes of `target` left behind when their process was killed;
// one that a running write still holds is left alone, and so is every other file. Never throws.
void remove_stale_temporaries(const std::filesystem::path& target);

// Deletes `path` and everything below it, read-only files and folders among them; a link is removed,
// never followed. Nothing at `path` is no error. Throws std::filesystem::filesystem_error.
void remove_tree(const std::filesystem::path& path);

// Room left on the drive that holds a folder, as a program running as this user may use it.
struct free_space {
  std::uint64_t block_size;  // the allocation unit: every file takes whole blocks of it
  std::uint64_t bytes;       // free bytes available to this user
  std::uint64_t files;       // free file slots (inodes); no_file_limit where the file system keeps no count
};
inline constexpr std::uint64_t no_file_limit = std::numeric_limits<std::uint64_t>::max();

// The free space of the drive that holds `folder`, which must exist. Throws
// std::filesystem::filesystem_error.
free_space free_space_of(const std::filesystem::path& folder);

// The file name of the program called `stem`: "stem.exe" on Windows, `stem` itself elsewhere.
std::string executable_file_name(const std::string& stem);

// Full path of the running program's own executable file.
std::filesystem::path own_executable();

}  // namespace platform
