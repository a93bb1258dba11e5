#include "platform/files.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include "platform/error.h"
#include "platform/windows/temporary.h"

namespace platform {

namespace win {

std::filesystem::path temporary_candidate(const std::filesystem::path& target) {
  // Different in every process and at every call; a name that is taken all the same is asked again.
  static std::atomic<std::uint64_t> state{(std::uint64_t{GetCurrentProcessId()} << 32) ^ GetTickCount64()};
  std::uint64_t x = state.fetch_add(0x9E3779B97F4A7C15ull) + 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static constexpr char digits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string unique;
  for (std::size_t i = 0; i < temporary_unique_length; ++i, x /= 62) unique += digits[x % 62];
  std::filesystem::path candidate = target;
  candidate += temporary_marker;
  candidate += unique;
  return candidate;
}

}  // namespace win

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, flush when) {
  std::filesystem::path tmp;
  HANDLE h = INVALID_HANDLE_VALUE;
  // Shared with nobody while it is written: remove_stale_temporary cannot delete it meanwhile.
  for (int attempt = 0; h == INVALID_HANDLE_VALUE && attempt < win::temporary_attempts; ++attempt) {
    tmp = win::temporary_candidate(target);
    h = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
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

new_file::new_file(const std::filesystem::path& target) : target_(target) {
  HANDLE h = INVALID_HANDLE_VALUE;
  // CREATE_NEW never opens what is there, a link among it; shared with nobody while it is written,
  // so remove_stale_temporary cannot delete it meanwhile.
  for (int attempt = 0; h == INVALID_HANDLE_VALUE && attempt < win::temporary_attempts; ++attempt) {
    path_ = win::temporary_candidate(target);
    h = CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  if (h == INVALID_HANDLE_VALUE) throw_os_error("cannot create a file beside", target);
  handle_ = reinterpret_cast<std::intptr_t>(h);
}

new_file::~new_file() {
  if (handle_ == -1) return;
  CloseHandle(reinterpret_cast<HANDLE>(handle_));
  DeleteFileW(path_.c_str());
}

void new_file::write(const char* data, std::size_t size) {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  while (size > 0) {
    DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size), done = 0;
    if (!WriteFile(h, data, chunk, &done, nullptr) || done == 0) throw_os_error("cannot write", path_);
    data += done;
    size -= done;
  }
}

void new_file::commit(flush when) {
  const HANDLE h = reinterpret_cast<HANDLE>(handle_);
  if (when == flush::before_rename && !FlushFileBuffers(h)) throw_os_error("cannot flush", path_);
  // Closed first: Windows renames no file that is open without delete sharing. The name is ours
  // alone, and the clean-up takes only what nobody holds, a moment's gap it cannot tell apart.
  CloseHandle(h);
  handle_ = -1;
  const DWORD through = when == flush::before_rename ? MOVEFILE_WRITE_THROUGH : 0;
  if (!MoveFileExW(path_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | through)) {
    const DWORD code = GetLastError();
    DeleteFileW(path_.c_str());
    throw_os_error("cannot replace", target_, {}, static_cast<int>(code));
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

void remove_stale_temporary(const std::filesystem::path& path) {
  if (temporary_target(path.filename()).empty()) return;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A folder, or a link of any kind, that bears our name is not ours.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return;
  // A copy keeps its source's read-only attribute, which refuses deletion.
  if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  // A write in progress has the file open without sharing, so this fails for it.
  if (!DeleteFileW(path.c_str()) && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path.c_str(), attributes);
}

std::string read_regular_file(const std::filesystem::path& path) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw_os_error("cannot read", path);
  const auto fail = [h, &path](const char* what, DWORD code) {
    CloseHandle(h);
    throw_os_error(what, path, {}, static_cast<int>(code));
  };
  // A device or a pipe reached through the name would hold a read as a pipe does elsewhere.
  if (GetFileType(h) != FILE_TYPE_DISK) fail("not a regular file", ERROR_INVALID_PARAMETER);
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    DWORD n = 0;
    if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) fail("cannot read", GetLastError());
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  CloseHandle(h);
  return bytes;
}

bool is_link(const std::filesystem::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return false;
    throw_os_error("cannot look at", path, {}, static_cast<int>(code));
  }
  if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
  // Only a reparse point that names another place is a link; a cloud placeholder, say, is the file itself.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw_os_error("cannot look at", path);
  FILE_ATTRIBUTE_TAG_INFO tag{};
  const BOOL known = GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag);
  const DWORD code = GetLastError();
  CloseHandle(h);
  if (!known) throw_os_error("cannot look at", path, {}, static_cast<int>(code));
  // Every reparse point of Windows has a tag; one without (Wine's Unix symbolic links) stands for
  // another place too.
  return tag.ReparseTag == 0 || IsReparseTagNameSurrogate(tag.ReparseTag);
}

namespace {

// Removes a link itself: a folder link (junction or symbolic link) as a folder, a file link as a
// file. What it points to is never touched.
void remove_link(const std::filesystem::path& link, DWORD attributes) {
  const BOOL removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(link.c_str()) : DeleteFileW(link.c_str());
  if (!removed) throw_os_error("cannot remove the link (what it points to is left as it is)", link);
}

void clear_read_only(const std::filesystem::path& item, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return;
  const DWORD cleared = attributes & ~FILE_ATTRIBUTE_READONLY;
  if (!SetFileAttributesW(item.c_str(), cleared ? cleared : FILE_ATTRIBUTE_NORMAL))
    throw_os_error("cannot clear the read-only attribute of", item);
}

// The names in `folder`, without "." and "..". Read whole before anything in it is removed.
std::vector<std::wstring> names_in(const std::filesystem::path& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found{};
  HANDLE find = FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                 FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    throw_os_error("cannot list", folder);
  }
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  const DWORD code = GetLastError();
  FindClose(find);
  if (code != ERROR_NO_MORE_FILES) throw_os_error("cannot list", folder, {}, static_cast<int>(code));
  return names;
}

// MinGW's std::filesystem does not see links on Windows: its remove_all walks into a junction and
// deletes what it points to. This walk asks is_link of every entry before it enters.
void remove_entry(const std::filesystem::path& item) {
  const DWORD attributes = GetFileAttributesW(item.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
    throw_os_error("cannot look at", item, {}, static_cast<int>(code));
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && is_link(item)) return remove_link(item, attributes);
  // DeleteFileW and RemoveDirectoryW refuse what carries the read-only attribute.
  clear_read_only(item, attributes);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    for (const std::wstring& name : names_in(item)) remove_entry(item / name);
    if (!RemoveDirectoryW(item.c_str())) throw_os_error("cannot remove", item);
  } else if (!DeleteFileW(item.c_str())) {
    throw_os_error("cannot remove", item);
  }
}

}  // namespace

void remove_tree(const std::filesystem::path& path) { remove_entry(path); }

}  // namespace platform
