// Copying files and folder metadata the way the overlay of custom files needs it.
#pragma once

#include <filesystem>

namespace platform {

// Copies `from` to the file `to`: content, last-modification time and attributes (read-only among
// them). An existing file at `to` is replaced, also when it is read-only; the old file stays whole
// when the copy fails. A file at `to` that an earlier copy of the same source left there and that
// nothing has written since (same size, modification time and attributes, its change time later)
// is left as it is. Throws std::filesystem::filesystem_error naming the reason.
void copy_file_with_attributes(const std::filesystem::path& from, const std::filesystem::path& to);

// Gives the folder `to` the access and modification times and the read-only attribute of the
// folder `from`. Throws std::filesystem::filesystem_error.
void copy_folder_times_and_read_only(const std::filesystem::path& from, const std::filesystem::path& to);

// The read-only attribute (Linux stand-in: no write permission for anyone).
bool is_read_only(const std::filesystem::path& path);
void set_read_only(const std::filesystem::path& path, bool read_only);

}  // namespace platform
