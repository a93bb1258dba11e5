// Extracting the client archive.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

namespace install {

// Where an entry of this name goes, relative to the extraction folder: "/" and "\" both
// separate; a drive or share prefix and leading separators go; empty, "." and ".." parts are
// dropped; characters Windows forbids in names become "_"; trailing blanks and dots are trimmed
// from every part (a part left empty is dropped); a Windows device name (CON, NUL.txt, com1,
// LPT0, COM¹ ...) gets a "_" in front. Empty when nothing is left.
std::filesystem::path entry_path(std::string_view utf8_name);

// Bytes written so far and the total of all entries.
using extract_progress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Extracts every entry of the ZIP archive into `target`, in the archive's order, streamed in
// blocks. Names are UTF-8 when the entry says so, else code page 437. A later entry of the same
// name replaces an earlier one; stored times and attributes are not applied. Throws on an archive
// that cannot be read, a checksum mismatch, an enciphered entry, an unsupported compression method
// or an entry that inflates beyond its declared size; the entries before stay extracted, the
// failing one leaves nothing behind, and the archive is closed. Throws before writing anything
// when the declared sizes add up to more than the target's drive has free.
void extract_archive(const std::filesystem::path& archive, const std::filesystem::path& target,
                     const extract_progress& progress = {});

}  // namespace install
