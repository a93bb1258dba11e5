// Linux stand-in for the Windows shell: xdg-open for folders and addresses.
#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace platform {
namespace {

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (rc != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(rc));
  return pid;
}

void wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

class PosixShell final : public Shell {
 public:
  void open_folder_and_wait(const std::string& folder) override { wait_for(spawn({"xdg-open", folder})); }
  void open_url(const std::string& url) override {
    // The short-lived sh leaves xdg-open running in the background, so the caller neither waits
    // for the browser nor leaves a zombie. The address travels as "$1", never as shell text.
    wait_for(spawn({"sh", "-c", "xdg-open \"$1\" >/dev/null 2>&1 &", "sh", url}));
  }
};

}  // namespace

std::unique_ptr<Shell> make_system_shell() { return std::make_unique<PosixShell>(); }

}  // namespace platform
