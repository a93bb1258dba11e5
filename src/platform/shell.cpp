#include "platform/shell.h"

#include <QApplication>

#include <cstdlib>

namespace platform {
namespace {
std::unique_ptr<Shell>& current() {
  static std::unique_ptr<Shell> instance;
  return instance;
}
}  // namespace

void Shell::end_program(int status) {
  if (!QCoreApplication::instance()) std::exit(status);
  // Every window goes, owned or not, and every event loop of the thread returns, the Start action's
  // nested one included; main's window loop then returns `status` as the program's exit status.
  QApplication::closeAllWindows();
  QCoreApplication::exit(status);
}

Shell& shell() {
  if (!current()) current() = make_system_shell();
  return *current();
}

void set_shell(std::unique_ptr<Shell> replacement) { current() = std::move(replacement); }

}  // namespace platform
