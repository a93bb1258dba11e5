// bench_driver <work> [args]: one piece of the launcher's work, then its peak memory and the
// time the work took (without the program's own start) on stderr.
//   install <working folder> <URL> <CA file>   the whole client installation, windows included
//   download <URL> <file> <CA file>            the archive download alone
//   extract <archive> <folder>                 the archive extraction alone
//   overlay <source> <target>                  the custom-files overlay alone
//   start <working folder>                     the Start action's local work: data-link file,
//                                              rating, every profile rewritten, profile list
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>

#include "core/skeleton.h"
#include "core/state.h"
#include "install/archive.h"
#include "install/custom_files.h"
#include "install/euroscope.h"
#include "launch/launch.h"
#include "launch/profiles.h"
#include "remote/endpoints.h"
#include "remote/http.h"

namespace {

void report(std::chrono::steady_clock::duration work) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::cerr << "peak_rss_kib " << usage.ru_maxrss << "\n"
            << "work_ms " << std::chrono::duration_cast<std::chrono::microseconds>(work).count() / 1000.0 << std::endl;
}

int usage() {
  std::cerr << "usage: bench_driver install|download|extract|overlay|start ...\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string work = argv[1];
  // The launcher does this work long after start-up: its own start is not part of it.
  const auto started = std::chrono::steady_clock::now();
  try {
    if (work == "install" && argc == 5) {
      ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
      QApplication qt(argc, argv);
      // Nobody is there to close a message box: a box means the run went wrong.
      QTimer watchdog;
      QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          std::cerr << "message box: " << box->text().toStdString() << std::endl;
          std::_Exit(1);
        }
      });
      watchdog.start(100);
      std::filesystem::current_path(argv[2]);
      remote::endpoints() = {argv[3], argv[3], argv[3], argv[4]};
      core::FIR_fullname = "QKVT-Launcher";
      core::ensure_skeleton();  // as start-up leaves it
      install::installation_euroscope();
    } else if (work == "download" && argc == 5) {
      remote::endpoints().ca_file = argv[4];
      remote::download(argv[2], argv[3]);
    } else if (work == "extract" && argc == 4) {
      install::extract_archive(argv[2], argv[3]);
    } else if (work == "overlay" && argc == 4) {
      install::copy_ownfolder(argv[2], argv[3]);
    } else if (work == "start" && argc == 3) {
      std::filesystem::current_path(argv[2]);
      settings::config record;
      record["name"] = "Jana Novak";
      record["vatsim_id"] = "1234567";
      record["vatsim_password"] = "pa55 word";
      record["rating"] = "C1";
      record["hoppie_code"] = "hoppie42";
      launch::prepare_profiles(record);
      if (launch::profile_list().empty()) throw std::runtime_error("no profile listed");
    } else {
      return usage();
    }
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  report(std::chrono::steady_clock::now() - started);
  return 0;
}
