// The program's end for the launcher, whose windows and loops are Qt's.
#include <QApplication>
#include <cstdlib>

#include "platform/shell.h"

namespace platform {

void Shell::end_program(int status) {
  if (!QCoreApplication::instance()) std::exit(status);
  // Every window goes, owned or not, and every event loop of the thread returns, the Start action's
  // nested one included; main's window loop then returns `status` as the program's exit status.
  QApplication::closeAllWindows();
  QCoreApplication::exit(status);
}

}  // namespace platform
