#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "core/console_log.h"
#include "support/files.h"

using namespace testing_support;

TEST(ConsoleLog, KeepsBothStreamsInOrderOnceItsFolderExistsAndSetsAnOverlongLogAside) {
  write_file("logs-later/placeholder", "");
  fs::remove_all("logs-later");
  core::log_console_to("logs-later/launcher.log", 64);
  testing::internal::CaptureStdout();
  std::cout << "before the folder" << std::endl;
  fs::create_directory("logs-later");
  write_file("logs-later/launcher.log", std::string(100, 'o'));  // past the limit: set aside
  std::cout << "online 2024.12.03.14.05.09" << std::endl;
  std::cerr << "a failure" << std::endl;
  std::cout << "installed Sectorfile 000000-0000" << std::endl;
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(console, "before the folder\nonline 2024.12.03.14.05.09\ninstalled Sectorfile 000000-0000\n");
  EXPECT_EQ(read_file("logs-later/launcher.log"),
            "online 2024.12.03.14.05.09\na failure\ninstalled Sectorfile 000000-0000\n");
  EXPECT_EQ(read_file("logs-later/launcher.log.old"), std::string(100, 'o'));
}
