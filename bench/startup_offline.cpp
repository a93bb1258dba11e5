// Start-up to a shown main window while offline, against the connectivity probe alone, in one run.
// Two kinds of offline: a network that swallows every packet (servers accept and never answer)
// and one that refuses at once.
#include <QApplication>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/startup.h"
#include "core/state.h"
#include "platform/files.h"
#include "remote/endpoints.h"
#include "remote/probe.h"
#include "support/https_server.h"

namespace fs = std::filesystem;
using seconds = std::chrono::duration<double>;

template <typename F>
double timed(F&& f) {
  const auto start = std::chrono::steady_clock::now();
  f();
  return seconds(std::chrono::steady_clock::now() - start).count();
}

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  const fs::path work = fs::temp_directory_path() / ("qkvt-bench-start-" + std::to_string(::getpid()));
  fs::create_directories(work);
  ::setenv("XDG_DATA_HOME", (work / "data").c_str(), 1);
  fs::copy_file(platform::own_executable(), work / "QKVT-Launcher");
  fs::current_path(work);

  testing_support::SilentServer silent;
  const std::string refused = "https://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/";
  struct scenario {
    const char* name;
    std::string address;
  };
  std::printf("%-10s %10s %12s %10s   goal: start-up <= probe + 0.2 s\n", "offline", "probe s", "start-up s", "extra s");
  int failures = 0;
  for (const scenario& s : {scenario{"silent", silent.url("/")}, scenario{"refused", refused}}) {
    remote::endpoints() = {s.address + "Installer/", s.address + "provider/", s.address, ""};
    const double probe = timed([&] { remote::check_internet(remote::endpoints().probe_url); });
    const double start = timed([&] {
      auto window = app::startup(work / "QKVT-Launcher");
      window->show();
      QApplication::processEvents();
    });
    const double extra = start - probe;
    failures += extra > 0.2;
    std::printf("%-10s %10.3f %12.3f %10.3f %s\n", s.name, probe, start, extra, extra > 0.2 ? "OVER" : "ok");
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return failures ? 1 : 0;
}
