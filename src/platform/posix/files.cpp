#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <system_error>

#include "platform/error.h"

namespace platform {
void write_file_atomically(const std::filesystem::path& target, std::string_view bytes) {
  std::string tmp = target.string() + ".XXXXXX";
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) throw_os_error("cannot create a file beside", target);
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = errno;
      ::close(fd);
      ::unlink(tmp.c_str());
      errno = saved;
      throw_os_error("cannot write", tmp);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // mkstemp makes the file 0600; keep the replaced file's mode, or give a new one the usual 0644.
  struct stat old {};
  ::fchmod(fd, ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    throw_os_error("cannot flush", tmp);
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    int saved = errno;
    ::unlink(tmp.c_str());
    errno = saved;
    throw_os_error("cannot replace", target);
  }
}

std::filesystem::path own_executable() {
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n < 0) throw_os_error("cannot find the program's own file", "/proc/self/exe");
  return std::string(buf, static_cast<std::size_t>(n));
}

std::string executable_file_name(const std::string& stem) { return stem; }

}  // namespace platform
