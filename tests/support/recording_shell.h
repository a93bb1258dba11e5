// The outside world the shell reaches, recorded instead of reached.
#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace testing_support {

// The outside world the shell reaches, written down in order into a shared log.
class RecordingShell final : public platform::Shell {
 public:
  explicit RecordingShell(std::vector<std::string>& log) : log_(log) {}
  void open_folder_and_wait(const std::string& folder) override { log_.push_back("folder " + folder); }
  void open_url(const std::string& url) override { log_.push_back("url " + url); }

 private:
  std::vector<std::string>& log_;
};

}  // namespace testing_support
