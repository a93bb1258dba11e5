// The floor of the Windows start-up benchmark: what any Qt Widgets program needs to show a window,
// a main window with one label, built with the launcher's Qt and started from its folder.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle("Bare-Qt-Window");
  window.setCentralWidget(new QLabel("A bare Qt window"));
  window.show();
  return app.exec();
}
