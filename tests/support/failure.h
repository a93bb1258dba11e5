// The failure that ended an action, as text.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace testing_support {

// Runs `action` and gives the message of the failure that ended it, or "" when none did.
inline std::string failure_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what()[0] ? e.what() : "failure without a message";
  }
  return "";
}

}  // namespace testing_support
