#include "platform/version_info.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/files.h"

namespace fs = std::filesystem;

TEST(VersionInfo, ReadsTheBuildsNoteAndNothingElse) {
  EXPECT_EQ(platform::read_file_version(fs::path(TEST_FIXTURE_BIN_DIR) / "version_fixture_2_3_4_5"),
            (platform::file_version{2, 3, 4, 5}));
  EXPECT_EQ(platform::read_file_version(fs::path(TEST_FIXTURE_BIN_DIR) / "no_version_fixture"), std::nullopt);
  EXPECT_EQ(platform::read_file_version("missing"), std::nullopt);
}

TEST(VersionInfo, DamagedFilesReadAsNoVersion) {
  const std::string elf = testing_support::read_file(fs::path(TEST_FIXTURE_BIN_DIR) / "version_fixture_2_3_4_5");
  ASSERT_GT(elf.size(), 4096u);
  std::string huge_offsets = elf;
  for (std::size_t i = 0x28; i < 0x30; ++i) huge_offsets[i] = '\xff';  // section table far beyond the end
  for (const std::string& bytes :
       {std::string(),
        std::string("\x7f"
                    "ELF"),
        elf.substr(0, 64), elf.substr(0, 1000), huge_offsets, std::string("MZ\x90\x00", 4)}) {
    testing_support::write_file("bad", bytes);
    EXPECT_EQ(platform::read_file_version("bad"), std::nullopt) << bytes.size();
  }
}
