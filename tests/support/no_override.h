// Runs code where permissions bite, also for root, who may otherwise read any folder.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>

namespace testing_support {

// Runs `work` in a child process whose effective capabilities lack the override of file
// permissions, and gives its result: what `work` returned, or 2 when it threw.
inline int run_without_permission_override(const std::function<int()>& work) {
  const pid_t child = ::fork();
  if (child == 0) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) == 0) {
      data[0].effective &= ~(CAP_TO_MASK(CAP_DAC_OVERRIDE) | CAP_TO_MASK(CAP_DAC_READ_SEARCH));
      ::syscall(SYS_capset, &header, data);
    }
    int result = 2;
    try {
      result = work();
    } catch (const std::exception&) {
    }
    ::_exit(result);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace testing_support
