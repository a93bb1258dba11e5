// Extracting the client archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace install {

// Where an entry of this name goes, relative to the extraction folder: "/" and "\" both
// separate; a drive or share prefix and leading separators go; empty, "." and ".." parts are
// dropped; characters Windows forbids in names become "_"; trailing blanks and dots are trimmed
// from every part (a part left empty is dropped); a Windows device name (CON, NUL.txt, com1,
// LPT0, COM¹ ...) gets a "_" in front. Empty when nothing is left.
std::filesystem::path entry_path(std::string_view utf8_name);

// One entry of an archive as it will land: its path below the folder whose drive it goes to,
// its declared size, and whether it is a folder.
struct planned_entry {
  std::filesystem::path path;
  std::uint64_t size = 0;
  bool folder = false;
};

// What a file's or a folder's name and directory entry take besides its data: an NTFS file
// record; ext4's entries are smaller.
inline constexpr std::uint64_t entry_record_bytes = 1024;

// Why `entries` would not fit on a drive with `space` left; empty when they fit. Every file takes
// its size rounded up to whole blocks, at least one block, every folder one block, and each of
// them entry_record_bytes and twice the length of its name; each takes one file slot. A folder on
// the entries' paths counts once, whether an entry names it or not.
std::string lacking_space(const std::vector<planned_entry>& entries, const platform::free_space& space);

// Bounds a real package or client archive never reaches: what libzip is given to open is checked
// against them first (archive_out_of_bounds), so a forged directory costs neither minutes nor
// gigabytes.
inline constexpr std::uint64_t max_archive_entries = 100'000;
inline constexpr std::uint64_t max_directory_bytes = std::uint64_t(8) << 20;

// Why the ZIP archive is no archive to hand to libzip, judged by a bounded read of its own end;
// empty when it is fine. It must hold exactly one end-of-directory record in the last 64 KiB
// (libzip tries every one it finds, and each may send it through the whole directory), and that
// record (its ZIP64 form where a ZIP64 locator stands before it) must name a directory of at most
// max_archive_entries entries and max_directory_bytes bytes that lies inside the file, before the
// record. Never throws; a file that cannot be read says so.
std::string archive_out_of_bounds(const std::filesystem::path& archive);

// Bytes written so far and the total of all entries.
using extract_progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// The entry names of the ZIP archive, read from its directory alone (nothing is extracted), as
// extract_archive reads them. Throws when the archive cannot be opened or its directory read.
std::vector<std::string> archive_entry_names(const std::filesystem::path& archive);

// Extracts every entry of the ZIP archive into `target`, in the archive's order, streamed in
// blocks. `target` is a folder the caller has just deleted or never had: files are written by
// their names, so nothing may stand there before. Names are UTF-8 when the entry says so, else
// code page 437. An archive that names one file twice, once made safe and with letters' case
// ignored as Windows ignores it, is refused before anything is written; stored times and
// attributes are not applied. Throws on an archive that cannot be read, a checksum mismatch, an
// enciphered entry, an unsupported compression method or an entry that inflates beyond its
// declared size; the entries before stay extracted, the failing one leaves nothing behind, and the
// archive is closed. Throws before writing anything, `target` itself included, when the entries
// would not fit on its drive (lacking_space).
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                     const extract_progress& progress = {});

}  // namespace install
