// The contract of the user's folders, run against the posix layer natively and against the
// Windows layer under Wine.
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "contract/platform_fixture.h"

namespace {

namespace fs = std::filesystem;

TEST(FoldersContract, DownloadsIsTheFolderTheSystemNamesForTheUser) {
  const fs::path expected = contract::downloads_folder_as_the_system_names_it();
  const fs::path found = platform::downloads_folder();
  EXPECT_TRUE(found.is_absolute()) << found;
  EXPECT_EQ(found, expected);
}

}  // namespace
