// Names for temporary files on Windows, where no mkstemp fills them in.
#pragma once

#include <filesystem>

namespace platform::win {

// A fresh name beside `target` that follows the naming rule of platform/files.h. The caller creates
// the file without replacing anything and asks again when the name is taken.
std::filesystem::path temporary_candidate(const std::filesystem::path& target);

// How often a caller asks again before it gives up on a name.
inline constexpr int temporary_attempts = 100;

}  // namespace platform::win
