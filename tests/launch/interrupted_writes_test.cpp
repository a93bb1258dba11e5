// Writes killed at random moments: every file stays old or new, and what a killed write left
// behind is gone after the next start.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "launch/profiles.h"
#include "platform/files.h"
#include "settings/store.h"
#include "support/files.h"

namespace fs = std::filesystem;

namespace {

// Starts the write loop of `what` in the working folder, lets it write for a random while once it
// has begun (its start takes longer on a busy machine) and kills it.
void run_and_kill(const char* what, std::mt19937& random) {
  std::string program = TEST_WRITE_LOOP, kind = what, folder = fs::current_path().string();
  char* argv[] = {program.data(), kind.data(), folder.data(), nullptr};
  fs::remove("write-loop-running");
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  int status = 0;
  while (!fs::exists("write-loop-running") && std::chrono::steady_clock::now() < deadline) {
    ASSERT_EQ(::waitpid(pid, &status, WNOHANG), 0) << "the write loop ended by itself";
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 5000)(random)));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

TEST(InterruptedWrites, TheSettingsFileIsOldOrNewAndTheNextStartLeavesNoStray) {
  fs::create_directory("temp");
  settings::config a = settings::default_config(), b = settings::default_config();
  a["name"] = "Jana";
  a["vatsim_password"] = "first secret";
  b["name"] = "Peter";
  b["vatsim_password"] = "second secret";
  settings::write_config(a);
  std::mt19937 random(20261215);
  int strays = 0;
  for (int i = 0; i < 200; ++i) {
    run_and_kill("settings", random);
    settings::config now;
    ASSERT_NO_THROW(now = settings::load_config()) << "after kill " << i;
    ASSERT_TRUE(now == a || now == b) << "after kill " << i;
    strays += static_cast<int>(names_in("temp").size()) - 1;
    settings::remove_stale_writes();  // as the next start does
    ASSERT_EQ(names_in("temp"), std::vector<std::string>{"config.json"}) << "after kill " << i;
  }
  // Some kills must land inside a write, or this test shows nothing (about a third do here).
  EXPECT_GT(strays, 0);
}

TEST(InterruptedWrites, EveryProfileIsWholeAndTheNextStartLeavesNoStray) {
  const std::string client_lines =
      "Settings\tSettingsfileSYMBOLOGY\tQKVT\\Symbology.txt\r\nLastSession\tserver\tAUTO\r\n";
  for (const char* profile : {"Sectorfile/QKVT_APP.prf", "Sectorfile/QKVT_TWR.prf", "Sectorfile/QKVT/Old/CTR.prf"})
    testing_support::write_file(profile, client_lines);
  std::mt19937 random(15122026);
  int strays = 0;
  for (int i = 0; i < 200; ++i) {
    run_and_kill("profiles", random);
    for (const auto& e : fs::recursive_directory_iterator("Sectorfile")) {
      if (e.is_directory()) continue;
      const std::string name = e.path().filename().string();
      if (!name.ends_with(".prf")) {
        ++strays;
        continue;
      }
      const std::string text = testing_support::read_file(e.path());
      // Whole: the client's lines first, then one complete set of entries ending the file.
      ASSERT_EQ(text.rfind(client_lines, 0), 0u) << name << " after kill " << i;
      ASSERT_TRUE(text.ends_with("\r\nLastSession\trating\t3") || text.ends_with("\r\nLastSession\trating\t4") ||
                  text == client_lines)
          << name << " after kill " << i;
    }
    // The next start rewrites every profile, and takes away what a killed rewrite left.
    settings::config record = settings::default_config();
    record["name"] = "Jana";
    launch::rewrite_profiles(launch::logon_entries(record, 3));
    for (const auto& e : fs::recursive_directory_iterator("Sectorfile"))
      ASSERT_TRUE(e.is_directory() || e.path().filename().string().ends_with(".prf"))
          << e.path() << " after kill " << i;
  }
  EXPECT_GT(strays, 0);  // some kills landed inside a rewrite (about one in ten here)
}

TEST(InterruptedWrites, WhatAKilledOverlayOrDataLinkWriteLeftGoesAtTheNextStart) {
  for (const char* file : {"Customfiles/QKVT/Settings/Colours.txt", "Customfiles/QKVT/Alias/alias.txt",
                           "Customfiles/QKVT/Plugins/Topsky/TopSkyMaps.txt"}) {
    testing_support::write_file(file, std::string(64 * 1024, 'c'));
    testing_support::write_file(fs::path("Sectorfile") / fs::path(file).lexically_relative("Customfiles"), "package");
  }
  testing_support::write_file("Sectorfile/QKVT_APP.prf", "client\r\n");
  std::mt19937 random(26121501);
  int strays = 0;
  for (int i = 0; i < 200; ++i) {
    run_and_kill("overlay", random);
    // Named by the one rule, so the next Start's walk knows them for ours.
    const auto is_stray = [](const fs::directory_entry& e) {
      return !e.is_directory() && !platform::temporary_target(e.path().filename()).empty();
    };
    for (const auto& e : fs::recursive_directory_iterator("Sectorfile")) strays += is_stray(e) ? 1 : 0;
    settings::config record = settings::default_config();
    record["name"] = "Jana";
    launch::rewrite_profiles(launch::logon_entries(record, 3));
    for (const auto& e : fs::recursive_directory_iterator("Sectorfile"))
      ASSERT_TRUE(e.is_directory() || e.path().filename().string().find(".qkvt-") == std::string::npos)
          << e.path() << " after kill " << i;
  }
  EXPECT_GT(strays, 0);  // some kills landed inside a copy or a write of the code
}

TEST(InterruptedWrites, AKilledFirstCopyOfACustomFileLeavesNoTornFileUnderItsName) {
  const fs::path custom = "Customfiles/QKVT/Settings/Big.bin";
  const fs::path copy = "Sectorfile/QKVT/Settings/Big.bin";
  std::string content(32 << 20, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7 + i / 4096);
  testing_support::write_file(custom, content);
  std::mt19937 random(16122026);
  int absent = 0, strays = 0;
  for (int i = 0; i < 150; ++i) {
    run_and_kill("first-copy", random);
    if (!fs::exists("Sectorfile")) continue;
    // The new folder is filled under a temporary name; the next Start's walk takes what a kill left.
    for (const auto& e : fs::directory_iterator("Sectorfile"))
      strays += !platform::temporary_target(e.path().filename()).empty() ? 1 : 0;
    settings::config record = settings::default_config();
    record["name"] = "Jana";
    launch::rewrite_profiles(launch::logon_entries(record, 3));
    for (const auto& e : fs::recursive_directory_iterator("Sectorfile"))
      ASSERT_EQ(e.path().string().find(".qkvt-"), std::string::npos) << e.path() << " after kill " << i;
    if (!fs::exists(copy)) {
      ++absent;
      continue;
    }
    ASSERT_EQ(fs::file_size(copy), content.size()) << "after kill " << i;
    ASSERT_TRUE(testing_support::read_file(copy) == content) << "after kill " << i;
  }
  EXPECT_GT(absent, 0);  // some kills landed before a copy was in place (most do here)
  EXPECT_GT(strays, 0);  // and some inside the copy
}
