// Windows: CopyFileW carries content, last-write time and attributes; folders get theirs by hand.
#include "platform/copy.h"

#include <windows.h>

#include <optional>
#include <string>
#include <system_error>
#include <tuple>

#include "platform/error.h"
#include "platform/windows/temporary.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

DWORD attributes_of(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) throw_os_error("cannot read the attributes of", path, {});
  return attributes;
}

// What the copy asks of a file before it copies: who it is (volume and file index, the same for
// every name of one file), and whether it is a copy that an earlier overlay laid there.
struct file_facts {
  std::tuple<DWORD, DWORD, DWORD> identity;
  BY_HANDLE_FILE_INFORMATION info{};
  FILE_BASIC_INFO basic{};
  bool has_basic = false;
};

// The file itself, a link not followed; nullopt where it cannot be opened (none is there).
std::optional<file_facts> facts_of(const fs::path& path) {
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  file_facts facts;
  const BOOL known = GetFileInformationByHandle(file, &facts.info);
  facts.has_basic = known && GetFileInformationByHandleEx(file, FileBasicInfo, &facts.basic, sizeof facts.basic);
  CloseHandle(file);
  if (!known) return std::nullopt;
  facts.identity = {facts.info.dwVolumeSerialNumber, facts.info.nFileIndexHigh, facts.info.nFileIndexLow};
  return facts;
}

bool same_time(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// A target that an earlier copy laid there and nothing has written since, which the overlay at
// every Start need not write again (robocopy skips such files too; each write costs a scan by the
// virus checker): a plain file of the source's size, attributes and last-write time, whose change
// time is not its last-write time. A copy's change time is when it was made and its last-write
// time the source's; a plain write sets both to one moment.
bool already_copied(const file_facts& source, const file_facts& target) {
  constexpr DWORD compared = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                             FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const BY_HANDLE_FILE_INFORMATION &s = source.info, &t = target.info;
  if (!target.has_basic || (t.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  return (s.dwFileAttributes & compared) == (t.dwFileAttributes & compared) && s.nFileSizeHigh == t.nFileSizeHigh &&
         s.nFileSizeLow == t.nFileSizeLow && same_time(s.ftLastWriteTime, t.ftLastWriteTime) &&
         target.basic.ChangeTime.QuadPart != target.basic.LastWriteTime.QuadPart;
}

}  // namespace

void copy_file_with_attributes(const fs::path& from, const fs::path& to, copy_into where) {
  if (where == copy_into::new_folder) {
    // Nobody reads the folder before it is whole, so the copy needs no temporary and no rename.
    // Failing where a name is taken, CopyFileW opens nothing that stands there.
    if (CopyFileW(from.c_str(), to.c_str(), TRUE)) return;
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_EXISTS && code != ERROR_ALREADY_EXISTS) {
      SetFileAttributesW(to.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only copy refuses deletion
      DeleteFileW(to.c_str());
    }
    throw_os_error("cannot copy", from, to, static_cast<int>(code));
  }

  // A target that is the source itself (a hard link to it) already holds what the copy would
  // write; CopyFileW onto it would fail with a sharing violation.
  const auto source = facts_of(from);
  const auto target = facts_of(to);
  if (source && target && source->identity == target->identity) return;
  if (source && target && already_copied(*source, *target)) return;

  // Copied into a new file beside the target and moved over it: a copy that fails half-way (a full
  // disk) leaves the old file whole, and a link standing at the target is replaced, not followed.
  // Named by the one rule for temporaries, so that the clean-up finds what a kill leaves behind.
  const auto made = win::make_temporary(
      to, [&from](const fs::path& candidate) { return CopyFileW(from.c_str(), candidate.c_str(), TRUE) != 0; });
  if (!made) throw_os_error("cannot copy", from, to);
  const fs::path temporary = *made;

  // Replacing refuses a read-only or hidden target. The copy takes the source's attributes anyway,
  // so clearing them first loses nothing; without it a read-only custom file would make every
  // later overlay fail.
  const DWORD existing = GetFileAttributesW(to.c_str());
  constexpr DWORD blocking = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
  if (existing != INVALID_FILE_ATTRIBUTES && !(existing & FILE_ATTRIBUTE_DIRECTORY) && (existing & blocking)) {
    DWORD cleared = existing & ~blocking;
    if (cleared == 0) cleared = FILE_ATTRIBUTE_NORMAL;
    SetFileAttributesW(to.c_str(), cleared);
  }
  if (MoveFileExW(temporary.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING)) return;
  const DWORD code = GetLastError();
  SetFileAttributesW(temporary.c_str(), FILE_ATTRIBUTE_NORMAL);  // a read-only copy refuses deletion
  DeleteFileW(temporary.c_str());
  throw_os_error("cannot copy", from, to, static_cast<int>(code));
}

void copy_folder_times_and_read_only(const fs::path& from, const fs::path& to) {
  WIN32_FILE_ATTRIBUTE_DATA source{};
  if (!GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &source))
    throw_os_error("cannot read the times of", from, to);
  // A folder opens only with backup semantics.
  HANDLE folder = CreateFileW(to.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) throw_os_error("cannot open the folder", to, from);
  const BOOL timed = SetFileTime(folder, nullptr, &source.ftLastAccessTime, &source.ftLastWriteTime);
  const DWORD code = GetLastError();
  CloseHandle(folder);
  if (!timed) throw_os_error("cannot set the times of", to, from, static_cast<int>(code));
  const DWORD target = attributes_of(to);
  const DWORD wanted = (target & ~FILE_ATTRIBUTE_READONLY) | (source.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  if (wanted != target && !SetFileAttributesW(to.c_str(), wanted))
    throw_os_error("cannot set the attributes of", to, from);
}

bool is_read_only(const fs::path& path) { return (attributes_of(path) & FILE_ATTRIBUTE_READONLY) != 0; }

void set_read_only(const fs::path& path, bool read_only) {
  const DWORD attributes = attributes_of(path);
  DWORD wanted = read_only ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileAttributesW(path.c_str(), wanted)) throw_os_error("cannot set the attributes of", path, {});
}

}  // namespace platform
