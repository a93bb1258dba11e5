// Paths as UTF-8 text and back. The program's texts are UTF-8; on Windows a plain
// std::filesystem::path::string() would go through the ANSI code page instead.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace core {

inline std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

inline std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

}  // namespace core
