// The launch and the voice tool, with the outside world recorded.
#include "launch/launch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/store.h"
#include "support/captured_output.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/recording_shell.h"
#include "support/recording_ui.h"

using namespace testing_support;

namespace {

settings::config with_afv(const std::string& afv_path) {
  settings::config r;
  r["afv_path"] = afv_path;
  return r;
}

class Launch : public testing::Test {
 protected:
  void SetUp() override { write_file(tool, "the voice tool"); }

  // Launches `profile` with the chooser's closing logged; gives the failure, if any.
  std::string select(const settings::config& record, const std::string& profile) {
    return failure_of([&] { launch::on_select(record, profile, [this] { log.push_back("chooser closed"); }); });
  }

  const fs::path here = fs::current_path();
  const std::string client = (here / "Euroscope").string();
  const std::string link = client + "/EuroScope.lnk";
  const fs::path tool = here / "Voice Tool" / "AFV.exe";
  std::vector<std::string> log;
  RecordingShell& shell = record_shell(log);
};

}  // namespace

TEST_F(Launch, CreatesTheMissingShortcutOpensItWithTheQuotedProfileAndEnds) {
  EXPECT_EQ(select(with_afv(""), "QKVT Approach v2.1"), "");
  EXPECT_EQ(log, (std::vector<std::string>{
                     "shortcut " + link + " -> " + client + "/EuroScope.exe in " + client,
                     "open " + link + " \"..\\\\Sectorfile\\\\QKVT Approach v2.1.prf\"",
                     "chooser closed",
                     "end 0",
                 }));
}

TEST_F(Launch, UsesAnExistingShortcutUnchangedAndSkipsAVoiceToolThatIsNotThere) {
  write_file("Euroscope/EuroScope.lnk", "pointing anywhere");
  EXPECT_EQ(select(with_afv((here / "nowhere" / "AFV.exe").string()), "APP"), "");
  EXPECT_EQ(log,
            (std::vector<std::string>{"open " + link + " \"..\\\\Sectorfile\\\\APP.prf\"", "chooser closed", "end 0"}));
  EXPECT_EQ(read_file("Euroscope/EuroScope.lnk"), "pointing anywhere");
}

// A client the shell cannot start is said in a box, and the launcher stays open for another try.
TEST_F(Launch, AClientTheShellCannotStartIsSaidAndTheLauncherStaysOpen) {
  write_file("Euroscope/EuroScope.lnk", "shortcut");
  shell.open_failure = "the shell cannot open it: The system cannot find the file specified.";
  std::vector<std::string> boxes;
  record_ui(boxes);
  EXPECT_NE(select(with_afv(tool.string()), "APP").find("cannot find the file"), std::string::npos);
  EXPECT_EQ(log, std::vector<std::string>{"open " + link + " \"..\\\\Sectorfile\\\\APP.prf\""});
  EXPECT_EQ(boxes,
            std::vector<std::string>{"box warning Error: EuroScope could not be started.\n\n" + shell.open_failure});
}

// A link at the shortcut's name, even one to nothing, is the shortcut: nothing is written through it.
TEST_F(Launch, ALinkAtTheShortcutIsUsedAsItIs) {
  fs::create_directories("Euroscope");
  fs::create_symlink(here / "elsewhere" / "EuroScope.lnk", "Euroscope/EuroScope.lnk");
  EXPECT_EQ(select(with_afv(""), "APP"), "");
  EXPECT_EQ(log,
            (std::vector<std::string>{"open " + link + " \"..\\\\Sectorfile\\\\APP.prf\"", "chooser closed", "end 0"}));
  EXPECT_FALSE(fs::exists("elsewhere"));
}

TEST_F(Launch, StartsTheVoiceToolBeforeItEnds) {
  CapturedOutput out;
  EXPECT_EQ(select(with_afv(tool.string()), "APP"), "");
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[2], "elevated " + tool.string() + " in " + tool.parent_path().string());
  EXPECT_EQ(log[3], "chooser closed");
  EXPECT_EQ(log[4], "end 0");
  EXPECT_EQ(out.lines(), std::vector<std::string>{"AFV.exe"});
  EXPECT_EQ(fs::current_path(), here);
}

TEST_F(Launch, AFailingVoiceToolOrAMissingSettingKeepsTheLauncherOpen) {
  write_file("Euroscope/EuroScope.lnk", "shortcut");
  shell.admin = true;
  shell.exit_status = 1;
  CapturedOutput out;
  EXPECT_NE(select(with_afv(tool.string()), "APP").find("exit status 1"), std::string::npos);
  EXPECT_EQ(log, (std::vector<std::string>{"open " + link + " \"..\\\\Sectorfile\\\\APP.prf\"",
                                           "run " + tool.string() + " in " + tool.parent_path().string()}));
  log.clear();
  EXPECT_NE(select(settings::config{}, "APP").find("afv_path"), std::string::npos);
  ASSERT_EQ(log.size(), 1u) << "the client was asked for before the setting was read";
  EXPECT_EQ(log[0].rfind("open ", 0), 0u);
}

TEST_F(Launch, VoiceToolRunningAlreadyElevatedOrNot) {
  struct row {
    const char* what;
    std::vector<std::string> running;
    bool admin;
    int exit_status;
    bool request_possible;
    std::vector<std::string> log;  // "TOOL" and "FOLDER" stand for the tool's path and folder
    std::vector<std::string> lines;
    bool fails;
  };
  const row rows[] = {
      {"running, other case", {"bash", "afv.EXE"}, true, 0, true, {}, {"AFV.exe", "AFV.exe läuft bereits."}, false},
      {"not elevated", {"bash", "AFV.exe.old"}, false, 0, true, {"elevated TOOL in FOLDER"}, {"AFV.exe"}, false},
      {"request impossible", {}, false, 0, false, {"elevated TOOL in FOLDER"}, {"AFV.exe", "Error"}, false},
      {"elevated", {}, true, 0, true, {"run TOOL in FOLDER"}, {"AFV.exe"}, false},
      {"elevated, failing", {}, true, 3, true, {"run TOOL in FOLDER"}, {"AFV.exe"}, true},
  };
  for (const row& r : rows) {
    log.clear();
    shell.running = r.running;
    shell.admin = r.admin;
    shell.exit_status = r.exit_status;
    shell.elevation_request_possible = r.request_possible;
    CapturedOutput out;
    const std::string failure = failure_of([&] { launch::run_as_admin(tool.string()); });
    EXPECT_EQ(!failure.empty(), r.fails) << r.what << ": " << failure;
    std::vector<std::string> expected;
    for (std::string e : r.log) {
      e.replace(e.find("TOOL"), 4, tool.string());
      e.replace(e.find("FOLDER"), 6, tool.parent_path().string());
      expected.push_back(e);
    }
    EXPECT_EQ(log, expected) << r.what;
    EXPECT_EQ(out.lines(), r.lines) << r.what;
    EXPECT_EQ(fs::current_path(), here) << r.what << ": later actions work in the program's folder";
  }
}
