// The contract of a download's new file, run against the posix layer natively and the Windows
// layer under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "contract/platform_fixture.h"
#include "platform/error.h"
#include "platform/files.h"
#include "support/files.h"

namespace {

using namespace testing_support;

TEST(NewFileContract, IsMadeAnewBesideItsTargetAndRenamedOverItOnlyWhenCommitted) {
  write_file("outside.txt", "the user's file");
  fs::create_directories("temp");
  fs::create_hard_link("outside.txt", "temp/Euroscope.zip");
  {
    platform::new_file dropped("temp/Euroscope.zip");
    dropped.write("half", 4);
    EXPECT_EQ(dropped.path().parent_path(), fs::path("temp"));
    EXPECT_EQ(platform::temporary_target(dropped.path().filename()), fs::path("Euroscope.zip"));
  }
  EXPECT_EQ(files_below("temp"), std::vector<std::string>{"Euroscope.zip"});  // dropped: gone
  EXPECT_EQ(read_file("temp/Euroscope.zip"), "the user's file");

  platform::new_file kept("temp/Euroscope.zip");
  kept.write("new ", 4);
  kept.write("archive", 7);
  kept.commit();
  EXPECT_EQ(read_file("temp/Euroscope.zip"), "new archive");
  EXPECT_EQ(read_file("outside.txt"), "the user's file");  // the other name of the old file
  EXPECT_EQ(files_below("temp"), std::vector<std::string>{"Euroscope.zip"});
}

TEST(NewFileContract, AMissingFolderFailsNamingIt) {
  try {
    platform::new_file file("missing/Euroscope.zip");
    ADD_FAILURE() << "no error";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("Euroscope.zip"), std::string::npos) << e.what();
  }
}

// An extracted file: made at its own name, never over anything that stands there, a link to a
// folder of the user's among it.
TEST(CreatedFileContract, IsMadeAtItsNameAndNeverOpensWhatStandsThere) {
  fs::create_directories("out");
  {
    platform::created_file file("out/EuroScope.exe");
    file.write("new ", 4);
    file.write("client", 6);
    file.close();
  }
  EXPECT_EQ(read_file("out/EuroScope.exe"), "new client");

  write_file("mine/keep.txt", "the user's");
  contract::make_link("out/linked", "mine");
  for (const fs::path& taken : {fs::path("out/EuroScope.exe"), fs::path("out/linked")}) {
    try {
      platform::created_file file(taken);
      ADD_FAILURE() << "opened " << taken;
    } catch (const fs::filesystem_error& e) {
      EXPECT_NE(std::string(e.what()).find(taken.filename().string()), std::string::npos) << e.what();
      EXPECT_FALSE(platform::is_disk_full(e.code())) << e.what();
    }
  }
  EXPECT_EQ(read_file("out/EuroScope.exe"), "new client");
  EXPECT_EQ(files_below("mine"), std::vector<std::string>{"keep.txt"});
}

}  // namespace
