// Linux stand-in: a file's attributes are its permission bits; read-only means nobody may write.
#include "platform/copy.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/error.h"
#include "platform/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct descriptor {
  int fd = -1;
  ~descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool copy_bytes(int in, int out, off_t size) {
  // copy_file_range lets the kernel move the data; plain read/write where it cannot.
  off_t left = size;
  while (left > 0) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(left), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) break;
    if (n < 0) return false;
    if (n == 0) return true;  // the file shrank meanwhile
    left -= n;
  }
  if (left == 0) return true;
  static thread_local char buffer[256 * 1024];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

// Puts the finished copy at `to` in place of what stands there. ext4 starts writing a file's data
// at once when a rename replaces another file, which made that the larger part of laying a tree
// over an existing one; swapping the two names and removing the old file ends the same way
// without it. The target is never missing meanwhile. The overlay runs again at every Start, so a
// copy that a power loss leaves empty is mended then. Filesystems without the swap get the rename.
bool replace(const std::string& temporary, const fs::path& to) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) {
    // The old file now stands under the temporary name; a kill here leaves it to the clean-up.
    ::unlink(temporary.c_str());
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOENT && errno != EOPNOTSUPP) return false;
  return ::rename(temporary.c_str(), to.c_str()) == 0;
}

// A target that an earlier copy laid there and nothing has written since, which the overlay at
// every Start need not write again (robocopy and rsync skip such files too): a regular file of the
// source's size, permissions and modification time to the nanosecond, whose change time is not its
// modification time. A copy's change time is when it was made and its modification time the
// source's; a plain write sets both to one moment, so a file written in the very tick that its
// source last changed still counts as different.
bool already_copied(const struct stat& source, const struct stat& target) {
  return S_ISREG(target.st_mode) && target.st_size == source.st_size &&
         (target.st_mode & 07777) == (source.st_mode & 07777) && target.st_mtim.tv_sec == source.st_mtim.tv_sec &&
         target.st_mtim.tv_nsec == source.st_mtim.tv_nsec &&
         (target.st_ctim.tv_sec != target.st_mtim.tv_sec || target.st_ctim.tv_nsec != target.st_mtim.tv_nsec);
}

// Writes the source's bytes, permissions and times into `out` and closes it: 0, or the error of
// what failed.
int fill_and_close(int in, descriptor& out, const struct stat& st) {
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  const bool filled =
      copy_bytes(in, out.fd, st.st_size) && ::fchmod(out.fd, st.st_mode & 07777) == 0 && ::futimens(out.fd, times) == 0;
  int failed = filled ? 0 : (errno != 0 ? errno : EIO);
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0 && filled) failed = errno;
  return failed;
}

}  // namespace

void copy_file_with_attributes(const fs::path& from, const fs::path& to, copy_into where) {
  descriptor in;
  // Non-blocking, so that a pipe standing in the source fails below instead of waiting for a writer.
  in.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in.fd < 0) throw_os_error("cannot read", from, to);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) throw_os_error("cannot read", from, to);
  if (!S_ISREG(st.st_mode)) throw_os_error("not a regular file", from, to, EINVAL);

  if (where == copy_into::new_folder) {
    // Nobody reads the folder before it is whole, so the copy needs no temporary and no rename.
    // O_EXCL opens nothing that stands there, a link among it.
    descriptor out;
    out.fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0) throw_os_error("cannot write", to, from);
    const int failed = fill_and_close(in.fd, out, st);
    if (failed == 0) return;
    ::unlink(to.c_str());
    throw_os_error("cannot copy", from, to, failed);
  }

  // A target that is the source itself (a link to it) already holds what the copy would write.
  struct stat existing {};
  const bool replacing = ::lstat(to.c_str(), &existing) == 0;
  if (replacing && existing.st_dev == st.st_dev && existing.st_ino == st.st_ino) return;
  if (replacing && S_ISDIR(existing.st_mode)) throw_os_error("cannot write", to, from, EISDIR);
  if (replacing && already_copied(st, existing)) return;

  // The copy is written beside the target and renamed to its name: a copy that fails or is killed
  // half-way (a full disk, a closed launcher) leaves the old file whole, or no file, never a torn
  // one under the real name; a link or a read-only file standing at the target is replaced, never
  // followed or written through.
  // The temporary is named by the one rule for temporaries (mkostemp fills the Xs with letters and
  // digits), so that the clean-up finds it when a kill leaves it behind; it is held locked meanwhile.
  std::string temporary = to.string() + temporary_marker + std::string(temporary_unique_length, 'X');
  descriptor out;
  out.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (out.fd < 0) throw_os_error("cannot write", to, from);
  ::flock(out.fd, LOCK_EX);
  int failed = fill_and_close(in.fd, out, st);
  if (failed == 0) {
    // A new name is no replacement: the plain rename costs ext4 no early write-out.
    if (replacing ? replace(temporary, to) : ::rename(temporary.c_str(), to.c_str()) == 0) return;
    failed = errno;
  }
  ::unlink(temporary.c_str());
  throw_os_error("cannot copy", from, to, failed);
}

void copy_folder_times_and_read_only(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) throw_os_error("cannot read the times of", from, to);
  // Only the times: a folder without write permission would refuse the next overlay's files, which
  // the read-only attribute of a Windows folder never does.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) throw_os_error("cannot set the times of", to, from);
}

bool is_read_only(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw_os_error("cannot read the attributes of", path, {});
  return (st.st_mode & 0222) == 0;
}

void set_read_only(const fs::path& path, bool read_only) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw_os_error("cannot read the attributes of", path, {});
  const mode_t mode = read_only ? (st.st_mode & 07777 & ~mode_t(0222)) : ((st.st_mode & 07777) | S_IWUSR);
  if (::chmod(path.c_str(), mode) != 0) throw_os_error("cannot set the attributes of", path, {});
}

}  // namespace platform
