#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <system_error>

#include "platform/error.h"

namespace platform {

void write_file_atomically(const std::filesystem::path& target, std::string_view bytes, flush when) {
  std::string tmp = target.string() + temporary_marker + "XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) throw_os_error("cannot create a file beside", target);
  // Held until the file is closed: remove_stale_temporaries leaves a file alone while it is held.
  ::flock(fd, LOCK_EX);
  auto fail_and_clean = [&tmp, fd](const char* what, const std::filesystem::path& path, bool open) {
    int saved = errno;
    if (open) ::close(fd);
    ::unlink(tmp.c_str());
    errno = saved;
    throw_os_error(what, path);
  };
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail_and_clean("cannot write", tmp, true);
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp makes the file 0600; keep the replaced file's mode, or give a new one the usual 0644.
  struct stat old {};
  ::fchmod(fd, ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  if (when == flush::before_rename) {
    if (::fsync(fd) != 0) fail_and_clean("cannot flush", tmp, true);
    // Renamed while still open and locked, so that no clean-up takes it between close and rename;
    // the bytes are on disk already, so the close that follows cannot lose any.
    if (::rename(tmp.c_str(), target.c_str()) != 0) fail_and_clean("cannot replace", target, true);
    ::close(fd);
    return;
  }
  if (::close(fd) != 0) fail_and_clean("cannot flush", tmp, false);
  if (::rename(tmp.c_str(), target.c_str()) != 0) fail_and_clean("cannot replace", target, false);
}

std::filesystem::path own_executable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) throw_os_error("cannot find the program's own file", "/proc/self/exe");
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string executable_file_name(const std::string& stem) { return stem; }

free_space free_space_of(const std::filesystem::path& folder) {
  struct statvfs fs {};
  int result;
  do result = ::statvfs(folder.c_str(), &fs);
  while (result != 0 && errno == EINTR);
  if (result != 0) throw_os_error("cannot read the free space of", folder);
  const std::uint64_t block = fs.f_frsize ? fs.f_frsize : fs.f_bsize;
  // A file system without a fixed inode table (btrfs, many FUSE ones) reports no inodes at all.
  const std::uint64_t files = fs.f_files == 0 ? no_file_limit : static_cast<std::uint64_t>(fs.f_favail);
  return {block, static_cast<std::uint64_t>(fs.f_bavail) * block, files};
}

void remove_stale_temporaries(const std::filesystem::path& target) {
  const std::string prefix = target.filename().string() + temporary_marker;
  std::error_code ec;
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  for (auto it = std::filesystem::directory_iterator(folder, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    const std::filesystem::path path = it->path();
    if (path.filename().string().rfind(prefix, 0) != 0 || !it->is_regular_file(ec)) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) continue;
    // A write in progress holds its lock; only an abandoned file can be taken.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
}

}  // namespace platform

namespace platform {

void remove_tree(const std::filesystem::path& path) {
  namespace fs = std::filesystem;
  // A file's own permission bits do not stop its deletion, but a folder without write permission
  // keeps what it holds (for anyone but root): give each folder write permission first.
  if (fs::symlink_status(path).type() == fs::file_type::directory) {
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
    for (auto it = fs::recursive_directory_iterator(path); it != fs::recursive_directory_iterator(); ++it)
      if (it->is_directory() && !it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add);
  }
  fs::remove_all(path);
}

}  // namespace platform
