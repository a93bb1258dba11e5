// Names for temporary files on Windows, where no mkstemp fills them in.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

namespace platform::win {

// A fresh name beside `target` that follows the naming rule of platform/files.h.
std::filesystem::path temporary_candidate(const std::filesystem::path& target);

// How often a name is asked again before the attempt gives up.
inline constexpr int temporary_attempts = 100;

// Makes something under a fresh temporary name beside `target`: `make(name)` creates it without
// replacing anything and says whether it did. A name that is taken is asked again; any other
// failure ends the attempts. Gives the name made, or nullopt with GetLastError() telling why.
template <class Make>
std::optional<std::filesystem::path> make_temporary(const std::filesystem::path& target, Make make) {
  for (int attempt = 0; attempt < temporary_attempts; ++attempt) {
    std::filesystem::path candidate = temporary_candidate(target);
    if (make(candidate)) return candidate;
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) break;
  }
  return std::nullopt;
}

}  // namespace platform::win
