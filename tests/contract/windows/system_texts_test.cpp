// The Windows side alone: the system's own texts as they reach a box or the log.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/error.h"
#include "platform/shell.h"
#include "support/files.h"

namespace {

using namespace testing_support;

std::string utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Windows words some failures with an insert for the file ("%1 is not a valid Win32 application.",
// Wine: "Bad EXE format for %1."): the file's name stands there, never the bare insert.
TEST(SystemTexts, AnInsertIsFilledWithTheFileItIsAbout) {
  write_file("damaged.exe", "MZ but nothing more");
  const fs::path damaged = fs::absolute("damaged.exe");
  std::string started;
  try {
    platform::make_system_shell()->run_and_wait(utf8(damaged));
  } catch (const std::exception& e) {
    started = platform::error_text(e);
  }
  EXPECT_NE(started.find("\"" + utf8(damaged) + "\""), std::string::npos) << started;

  // The same failure reported for a path, by the platform and by the C++ library.
  std::string thrown;
  try {
    platform::throw_os_error("cannot start", damaged, {}, ERROR_BAD_EXE_FORMAT);
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).find("%1"), std::string::npos) << e.what();
    thrown = platform::error_text(e);
  }
  const std::string by_library = platform::error_text(
      fs::filesystem_error("cannot start", damaged, std::error_code(ERROR_BAD_EXE_FORMAT, std::system_category())));
  for (const std::string& text : {started, thrown, by_library}) {
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    EXPECT_NE(text.find("\"" + utf8(damaged) + "\""), std::string::npos) << text;
  }
}

}  // namespace
