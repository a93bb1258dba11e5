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
    if (immutable_) set_immutable(file_, false);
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
    immutable_ = set_immutable(file_, true);
    return immutable_;
  }

 private:
  static bool set_immutable(const std::filesystem::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
  }

  std::filesystem::path file_;
  bool immutable_ = false;
};

}  // namespace testing_support
