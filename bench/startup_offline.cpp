// Start-up to a shown main window against the connectivity probe alone: offline, in two kinds (a
// network that swallows every packet, servers accepting and never answering, and one that refuses
// at once), and online, with a loopback server answering the probe and the launcher version.
// Ends with one line per case for bench/run: "row NAME <start-up s> <probe s>", the offline one
// being the worse of its two kinds and the online one the best of a few runs.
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
  testing_support::HttpsServer online;
  online.serve("/", 200, "ok");
  online.serve("/Installer/installerversion.txt", 200, "0.0.0.1\r\n");
  const std::string online_address = online.url("/");
  std::printf("%-10s %10s %12s %10s   goal: start-up <= probe + 0.1 s\n", "network", "probe s", "start-up s",
              "extra s");
  struct outcome {
    double start = 0, probe = 0;
  };
  outcome offline, best_online;
  int failures = 0;
  for (const scenario& s :
       {scenario{"silent", silent.url("/")}, scenario{"refused", refused}, scenario{"online", online_address},
        scenario{"online", online_address}, scenario{"online", online_address}}) {
    const bool is_online = s.address == online_address;
    if (is_online)
      online.use_as_endpoints();
    else
      remote::endpoints() = {s.address + "Installer/", s.address + "provider/", s.address, ""};
    const double probe = timed([&] { remote::check_internet(remote::endpoints().probe_url); });
    const double start = timed([&] {
      auto window = app::startup(work / "QKVT-Launcher");
      window->show();
      QApplication::processEvents();
    });
    const double extra = start - probe;
    failures += extra > 0.1;
    std::printf("%-10s %10.3f %12.3f %10.3f %s\n", s.name, probe, start, extra, extra > 0.1 ? "OVER" : "ok");
    outcome& kept = is_online ? best_online : offline;
    const bool keep =
        kept.start == 0 || (is_online ? extra < kept.start - kept.probe : extra > kept.start - kept.probe);
    if (keep) kept = {start, probe};
  }
  std::printf("row start-offline %.3f %.3f\nrow start-online %.3f %.3f\n", offline.start, offline.probe,
              best_online.start, best_online.probe);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return failures ? 1 : 0;
}
