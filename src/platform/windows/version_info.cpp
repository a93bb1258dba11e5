// VS_FIXEDFILEINFO of the first version resource; the string tables are not consulted.
#include "platform/version_info.h"

#include <windows.h>

#include <vector>

namespace platform {

std::optional<file_version> read_file_version(const std::filesystem::path& executable) {
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeW(executable.c_str(), &ignored);
  if (size == 0) return std::nullopt;
  std::vector<BYTE> data(size);
  if (!GetFileVersionInfoW(executable.c_str(), 0, size, data.data())) return std::nullopt;
  VS_FIXEDFILEINFO* info = nullptr;
  UINT len = 0;
  if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &len) || len < sizeof(VS_FIXEDFILEINFO))
    return std::nullopt;
  return file_version{HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                      LOWORD(info->dwFileVersionLS)};
}

}  // namespace platform
