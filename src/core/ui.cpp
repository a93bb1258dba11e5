#include "core/ui.h"

namespace core {

namespace {
std::unique_ptr<Ui>& current() {
  static std::unique_ptr<Ui> instance;
  return instance;
}
}  // namespace

Ui& ui() {
  if (!current()) current() = make_window_ui();
  return *current();
}

void set_ui(std::unique_ptr<Ui> replacement) { current() = std::move(replacement); }

}  // namespace core
