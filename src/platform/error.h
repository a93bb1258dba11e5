// The one way platform code reports a failed system call.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The error code the last failed system call left: errno, or GetLastError() on Windows.
int last_os_error();

// Throws std::filesystem::filesystem_error for `code` (an errno value, or a Windows error code),
// naming what failed and the paths involved, with the system's own text for the reason.
[[noreturn]] void throw_os_error(const std::string& what, const std::filesystem::path& first,
                                 const std::filesystem::path& second = {}, int code = last_os_error());

}  // namespace platform
