// The program's entry: start-up, then the window loop.
#include <QApplication>
#include <QWidget>

#include <exception>
#include <iostream>

#include "app/startup.h"
#include "core/console_log.h"
#include "platform/files.h"

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  // Lines and failures reach a console on Windows too, and a file the user can send for help.
  core::log_console_to(core::console_log_file, core::console_log_limit);
  try {
    // Owned by Qt from here: closing it deletes it, and the windows it owns go with it.
    QWidget* window = app::startup(platform::own_executable()).release();
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return QApplication::exec();
}
