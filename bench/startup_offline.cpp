// Start-up to a shown main window against the connectivity probe alone: offline, in two kinds (a
// network that swallows every packet, servers accepting and never answering, and one that refuses
// at once), and online, with a loopback server answering the probe and the launcher version.
// Ends with one line per case for bench/run: "row NAME <start-up s> <probe s> <lowest> <highest>",
// medians of interleaved pairs with the lowest and highest start-up/probe ratio of a pair: one row
// for each kind of offline network ("start-offline" the silent one, "start-refused") and one online.
#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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
    const char* row;
  };
  testing_support::HttpsServer online;
  online.serve("/", 200, "ok");
  online.serve("/Installer/installerversion.txt", 200, "0.0.0.1\r\n");
  const std::string online_address = online.url("/");
  // Probe and start-up in interleaved pairs, so that the machine's noise falls on both alike; each
  // kind is judged by the medians of its pairs.
  const int pairs = std::getenv("BENCH_PAIRS") ? std::max(1, std::atoi(std::getenv("BENCH_PAIRS"))) : 7;
  std::printf("%-10s %10s %12s %10s %16s   goal: start-up <= probe + 0.1 s\n", "network", "probe s", "start-up s",
              "extra s", "pairs' ratios");
  struct outcome {
    double start = 0, probe = 0, low = 0, high = 0;
    double extra() const { return start - probe; }
  };
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
  };
  std::vector<std::pair<std::string, outcome>> rows;
  for (const scenario& s :
       {scenario{"silent", silent.url("/"), "start-offline"}, scenario{"refused", refused, "start-refused"},
        scenario{"online", online_address, "start-online"}}) {
    const bool is_online = s.address == online_address;
    if (is_online)
      online.use_as_endpoints();
    else
      remote::endpoints() = {s.address + "Installer/", s.address + "provider/", s.address, ""};
    std::vector<double> probes, starts, ratios;
    for (int i = 0; i < pairs; ++i) {
      probes.push_back(timed([&] { remote::check_internet(remote::endpoints().probe_url); }));
      starts.push_back(timed([&] {
        auto window = app::startup(work / "QKVT-Launcher");
        window->show();
        QApplication::processEvents();
      }));
      ratios.push_back(starts.back() / probes.back());
    }
    const outcome kind{median(starts), median(probes), *std::min_element(ratios.begin(), ratios.end()),
                       *std::max_element(ratios.begin(), ratios.end())};
    std::printf("%-10s %10.3f %12.3f %10.3f %8.2f-%-7.2f %s\n", s.name, kind.probe, kind.start, kind.extra(), kind.low,
                kind.high, kind.extra() > 0.1 ? "OVER" : "ok");
    rows.emplace_back(s.row, kind);
  }
  int failures = 0;
  for (const auto& [name, kind] : rows) {
    failures += kind.extra() > 0.1;
    std::printf("row %s %.4f %.4f %.2f %.2f\n", name.c_str(), kind.start, kind.probe, kind.low, kind.high);
  }
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work);
  return failures ? 1 : 0;
}
