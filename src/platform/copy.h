// Copying files and folder metadata the way the overlay of custom files needs it.
#pragma once

#include <filesystem>

namespace platform {

// Where a copy goes: into a tree that others read; or to a name in a new_folder that is still
// being filled, where nothing stands yet and nobody reads.
enum class copy_into { tree, new_folder };

// Copies `from` to the file `to`: content, last-modification time and attributes (read-only among
// them). Into a tree, an existing file at `to` is replaced, also when it is read-only, and the old
// file stays whole when the copy fails; a file at `to` that an earlier copy of the same source left
// there and that nothing has written since (same size, modification time and attributes, its change
// time later) is left as it is. Into a new folder, the file is written at its name straight away: a
// name that is taken fails, and a failed copy is removed. Throws std::filesystem::filesystem_error
// naming the reason.
void copy_file_with_attributes(const std::filesystem::path& from, const std::filesystem::path& to,
                               copy_into where = copy_into::tree);

// Gives the folder `to` the access and modification times and the read-only attribute of the
// folder `from`. Throws std::filesystem::filesystem_error.
void copy_folder_times_and_read_only(const std::filesystem::path& from, const std::filesystem::path& to);

// The read-only attribute (Linux stand-in: no write permission for anyone).
bool is_read_only(const std::filesystem::path& path);
void set_read_only(const std::filesystem::path& path, bool read_only);

}  // namespace platform
