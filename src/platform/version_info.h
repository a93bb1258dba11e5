// The four-part file version that an executable carries (Windows: VS_FIXEDFILEINFO of its
// version resource; Linux: the ELF note the build writes into the launcher).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

using file_version = std::array<std::uint16_t, 4>;

// nullopt when the file is missing, unreadable, not an executable of this platform, or carries
// no version. Never throws for a damaged file.
std::optional<file_version> read_file_version(const std::filesystem::path& executable);

// The ELF note written by the build: owner name and type, followed by four 16-bit numbers.
inline constexpr char version_note_name[] = "QKVT";
inline constexpr std::uint32_t version_note_type = 1;

}  // namespace platform
