// The contract of a download's new file, run against the posix layer natively and the Windows
// layer under Wine.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

}  // namespace
