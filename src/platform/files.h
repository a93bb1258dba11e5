// File operations whose safe form differs between Windows and POSIX.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Writes bytes to a temporary file beside `target`, flushes it to disk and renames it over
// `target`: a reader sees the old file or the new one, never half of one. Throws
// std::filesystem::filesystem_error or std::runtime_error; on failure `target` is untouched.
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes);

// The file name of the program called `stem`: "stem.exe" on Windows, `stem` itself elsewhere.
std::string executable_file_name(const std::string& stem);

// Full path of the running program's own executable file.
std::filesystem::path own_executable();

}  // namespace platform
