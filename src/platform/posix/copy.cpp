// Linux stand-in: a file's attributes are its permission bits; read-only means nobody may write.
#include "platform/copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what, const fs::path& a, const fs::path& b, int code = errno) {
  throw fs::filesystem_error(what, a, b, std::error_code(code, std::generic_category()));
}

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

}  // namespace

void copy_file_with_attributes(const fs::path& from, const fs::path& to) {
  descriptor in;
  in.fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in.fd < 0) fail("cannot read", from, to);
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) fail("cannot read", from, to);
  if (!S_ISREG(st.st_mode)) fail("not a regular file", from, to, EINVAL);

  // Written beside the target and renamed over it: the old file stays whole when the copy fails,
  // and a read-only target is replaced like any other.
  std::string tmp = (to.parent_path() / ("." + to.filename().string() + ".XXXXXX")).string();
  descriptor out;
  out.fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out.fd < 0) fail("cannot write beside", to, from);
  auto discard = [&](const char* what) {
    const int saved = errno;
    ::close(out.fd);
    out.fd = -1;
    ::unlink(tmp.c_str());
    fail(what, from, to, saved);
  };
  if (!copy_bytes(in.fd, out.fd, st.st_size)) discard("cannot copy");
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(out.fd, st.st_mode & 07777) != 0 || ::futimens(out.fd, times) != 0) discard("cannot set the times of");
  const int fd = out.fd;
  out.fd = -1;
  if (::close(fd) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    fail("cannot copy", from, to, saved);
  }
  if (::rename(tmp.c_str(), to.c_str()) != 0) {
    const int saved = errno;
    ::unlink(tmp.c_str());
    fail("cannot replace", to, from, saved);
  }
}

void copy_folder_times_and_read_only(const fs::path& from, const fs::path& to) {
  struct stat st {};
  if (::stat(from.c_str(), &st) != 0) fail("cannot read the times of", from, to);
  // Only the times: a folder without write permission would refuse the next overlay's files, which
  // the read-only attribute of a Windows folder never does.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::utimensat(AT_FDCWD, to.c_str(), times, 0) != 0) fail("cannot set the times of", to, from);
}

bool is_read_only(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) fail("cannot read the attributes of", path, {});
  return (st.st_mode & 0222) == 0;
}

void set_read_only(const fs::path& path, bool read_only) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) fail("cannot read the attributes of", path, {});
  const mode_t mode = read_only ? (st.st_mode & 07777 & ~mode_t(0222)) : ((st.st_mode & 07777) | S_IWUSR);
  if (::chmod(path.c_str(), mode) != 0) fail("cannot set the attributes of", path, {});
}

}  // namespace platform
