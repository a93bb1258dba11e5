#include "platform/files.h"

#include <windows.h>

#include <string>
#include <system_error>

#include "platform/error.h"

namespace platform {

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, flush when) {
  std::filesystem::path tmp = target;
  tmp += temporary_marker;
  tmp += std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(GetTickCount64());
  // Shared with nobody while it is written: remove_stale_temporaries cannot delete it meanwhile.
  HANDLE h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw_os_error("cannot create a file beside", target);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  bool ok = true;
  while (ok && left > 0) {
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left), done = 0;
    ok = WriteFile(h, p, chunk, &done, nullptr) && done > 0;
    p += done;
    left -= done;
  }
  ok = ok && (when == flush::no || FlushFileBuffers(h));
  DWORD code = GetLastError();
  CloseHandle(h);
  if (!ok) {
    DeleteFileW(tmp.c_str());
    throw_os_error("cannot write", tmp, {}, static_cast<int>(code));
  }
  const DWORD through = when == flush::before_rename ? MOVEFILE_WRITE_THROUGH : 0;
  if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | through)) {
    code = GetLastError();
    DeleteFileW(tmp.c_str());
    throw_os_error("cannot replace", target, {}, static_cast<int>(code));
  }
}

std::filesystem::path own_executable() {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) throw_os_error("cannot find the program's own file", "");
    if (n < buf.size()) {
      buf.resize(n);
      return buf;
    }
    buf.resize(buf.size() * 2);
  }
}

std::string executable_file_name(const std::string& stem) { return stem + ".exe"; }

free_space free_space_of(const std::filesystem::path& folder) {
  const std::wstring full = std::filesystem::absolute(folder).wstring();
  // The caller's share, quotas included; this also fails for a folder that does not exist.
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExW(full.c_str(), &available, nullptr, nullptr))
    throw_os_error("cannot read the free space of", folder);
  // The cluster size is asked of the volume's root, which may be a folder where a volume is mounted.
  std::wstring root(full.size() + 2, L'\0');
  if (!GetVolumePathNameW(full.c_str(), root.data(), static_cast<DWORD>(root.size())))
    throw_os_error("cannot find the volume of", folder);
  root.resize(root.find(L'\0'));
  DWORD sectors_per_cluster = 0, bytes_per_sector = 0, free_clusters = 0, clusters = 0;
  if (!GetDiskFreeSpaceW(root.c_str(), &sectors_per_cluster, &bytes_per_sector, &free_clusters, &clusters))
    throw_os_error("cannot read the cluster size of", root);
  // NTFS and FAT keep no count of file slots that a folder tree could run out of first.
  return {std::uint64_t(sectors_per_cluster) * bytes_per_sector, available.QuadPart, no_file_limit};
}

void remove_stale_temporaries(const std::filesystem::path& target) {
  const std::wstring prefix = target.filename().wstring() + std::filesystem::path(temporary_marker).wstring();
  std::error_code ec;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : L".";
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::filesystem::path path = it->path();
    if (path.filename().wstring().rfind(prefix, 0) != 0 || !it->is_regular_file(ec)) continue;
    // A write in progress has the file open without sharing, so this fails for it.
    DeleteFileW(path.c_str());
  }
}

}  // namespace platform

namespace platform {

void remove_tree(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  // DeleteFileW and RemoveDirectoryW refuse what carries the read-only attribute, and so does
  // remove_all, which uses them: clear the attribute below `path` first. Links are left as they
  // are: their attribute is their own, and they are removed, not followed.
  const auto clear = [](const fs::path& item) {
    const DWORD attributes = GetFileAttributesW(item.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY)) return;
    DWORD cleared = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (!SetFileAttributesW(item.c_str(), cleared ? cleared : FILE_ATTRIBUTE_NORMAL))
      throw_os_error("cannot clear the read-only attribute of", item);
  };
  const fs::file_status status = fs::symlink_status(path);
  if (!fs::exists(status)) return;
  if (!fs::is_symlink(status)) clear(path);
  if (fs::is_directory(status))
    for (auto it = fs::recursive_directory_iterator(path); it != fs::recursive_directory_iterator(); ++it)
      if (!it->is_symlink()) clear(it->path());
  fs::remove_all(path);
}

}  // namespace platform
