// Writes without end, for a test that kills it at random moments:
//   write_loop settings <folder>   the settings file, two records in turn
//   write_loop profiles <folder>   every profile below Sectorfile, two sets of entries in turn
//   write_loop overlay <folder>    the custom files over Sectorfile, then the data-link code file
//   write_loop first-copy <folder> the custom files into a Sectorfile that lacks them, again and again
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "install/custom_files.h"
#include "launch/profiles.h"
#include "settings/store.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::filesystem::current_path(argv[2]);
  settings::config a = settings::default_config(), b = settings::default_config();
  a["name"] = "Jana";
  a["vatsim_password"] = "first secret";
  b["name"] = "Peter";
  b["vatsim_password"] = "second secret";
  const bool profiles = std::strcmp(argv[1], "profiles") == 0;
  const bool overlay = std::strcmp(argv[1], "overlay") == 0;
  const bool first_copy = std::strcmp(argv[1], "first-copy") == 0;
  for (unsigned long i = 0;; ++i) {
    if (first_copy) {
      std::filesystem::remove_all("Sectorfile");
      install::copy_ownfolder("Customfiles", "Sectorfile");
    } else if (overlay) {
      install::copy_ownfolder("Customfiles", "Sectorfile");
      launch::write_datalink_code(i % 2 ? "first code" : "second code");
    } else if (profiles)
      launch::rewrite_profiles(launch::logon_entries(i % 2 ? a : b, static_cast<int>(i % 2) + 3));
    else
      settings::write_config(i % 2 ? a : b);
    // Tells the test that the writes are under way, whatever the program's start cost.
    if (i == 0) std::ofstream("write-loop-running");
  }
}
