// Operations that reach outside the program: the file manager, the browser, other programs.
// Tests replace the system implementation with a recorder through set_shell().
#pragma once

#include <memory>
#include <string>

namespace platform {

class Shell {
 public:
  virtual ~Shell() = default;
  // Shows `folder` in the file manager (Windows: explorer with the folder as its one argument)
  // and waits until that process ends. Throws when the program cannot be started.
  virtual void open_folder_and_wait(const std::string& folder) = 0;
  // Opens an address in the default web browser without waiting; the outcome is not reported.
  virtual void open_url(const std::string& url) = 0;
};

std::unique_ptr<Shell> make_system_shell();

// The shell in use: the system one unless a test installed another.
Shell& shell();
void set_shell(std::unique_ptr<Shell> replacement);

}  // namespace platform
