// A file that cannot be deleted, as one held open by a running client on Windows.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <filesystem>

namespace testing_support {

// Ordinary users lose write access to the file's folder; root, who may delete anything else, gets
// the immutable flag on the file. Unlocked again when this goes.
class Undeletable {
 public:
  Undeletable() = default;
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;
  ~Undeletable() {
    // Through the file itself, wherever it has been moved since.
    if (immutable_) set_immutable(fd_, false);
    if (fd_ >= 0) ::close(fd_);
  }

  // False when this system cannot make the file undeletable.
  bool lock(const std::filesystem::path& file) {
    namespace fs = std::filesystem;
    file_ = fs::absolute(file);
    if (::geteuid() != 0) {
      fs::permissions(file_.parent_path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
      return true;
    }
    fd_ = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
    immutable_ = fd_ >= 0 && set_immutable(fd_, true);
    return immutable_;
  }

 private:
  static bool set_immutable(int fd, bool on) {
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    return ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }

  std::filesystem::path file_;
  int fd_ = -1;
  bool immutable_ = false;
};

}  // namespace testing_support
