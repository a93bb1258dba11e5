#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "install/archive.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/zip_forge.h"

using namespace testing_support;

TEST(Extraction, AnEntryThatInflatesBeyondItsDeclaredSizeFailsAndLeavesNothing) {
  for (const bool stored : {false, true}) {
    std::string zip = make_zip({{"first.txt", "fine"}, {"bomb.bin", std::string(1 << 20, '\0'), false, ZIP_FL_ENC_UTF_8, stored}});
    set_declared_size(zip, "bomb.bin", 1000);
    write_file("client.zip", zip);
    const std::string failure = failure_of([] { install::extract_archive("client.zip", "out"); });
    EXPECT_NE(failure.find("bomb.bin"), std::string::npos) << failure;
    EXPECT_EQ(files_below("out"), std::vector<std::string>{"first.txt"}) << stored;
    fs::remove_all("out");
  }
}

TEST(Extraction, DeclaredSizesBeyondTheFreeSpaceFailBeforeAnythingIsWritten) {
  constexpr std::uint32_t claimed = 0xFFFFFF00u;
  const std::uintmax_t free_bytes = fs::space(".").available;
  std::vector<zip_entry> entries{{"first.txt", "fine"}};
  const std::uintmax_t count = free_bytes / claimed + 2;
  for (std::uintmax_t i = 0; i < count; ++i) entries.push_back({"big" + std::to_string(i) + ".bin", "x"});
  std::string zip = make_zip(entries);
  for (std::uintmax_t i = 0; i < count; ++i) set_declared_size(zip, "big" + std::to_string(i) + ".bin", claimed);
  write_file("client.zip", zip);
  const std::string failure = failure_of([] { install::extract_archive("client.zip", "out"); });
  EXPECT_NE(failure.find("free"), std::string::npos) << failure;
  EXPECT_TRUE(files_below("out").empty());
}
