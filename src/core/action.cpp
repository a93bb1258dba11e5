#include "core/action.h"

#include <exception>
#include <iostream>

namespace core {

void run_action(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
  } catch (...) {
    std::cerr << "unknown error" << std::endl;
  }
}

}  // namespace core
