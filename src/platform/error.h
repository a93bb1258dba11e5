// The one way platform code reports a failed system call, and the one way a failure becomes text.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

namespace platform {

// The error code the last failed system call left: errno, or GetLastError() on Windows.
int last_os_error();

// Throws std::filesystem::filesystem_error for `code` (an errno value, or a Windows error code),
// naming what failed and the paths involved, with the system's own text for the reason (UTF-8).
// A path too long for Windows is said as such, with its length and the limit.
[[noreturn]] void throw_os_error(const std::string& what, const std::filesystem::path& first,
                                 const std::filesystem::path& second = {}, int code = last_os_error());

// Whether `code`, as the platform's file operations give it, says the drive has no room left.
bool is_disk_full(const std::error_code& code);

// The text of a failure for the console, the log and the boxes, as UTF-8. On Windows the C++
// library words system errors in the ANSI code page; those are worded again from the system's
// wide text here.
std::string error_text(const std::exception& failure);

}  // namespace platform
