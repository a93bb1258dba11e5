#include "platform/error.h"

#include <windows.h>

#include <system_error>

namespace platform {

int last_os_error() { return static_cast<int>(GetLastError()); }

void throw_os_error(const std::string& what, const std::filesystem::path& first, const std::filesystem::path& second,
                    int code) {
  throw std::filesystem::filesystem_error(what, first, second, std::error_code(code, std::system_category()));
}

}  // namespace platform
