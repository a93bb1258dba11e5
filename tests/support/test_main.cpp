// Test entry: a Qt application on the offscreen platform, and a fresh temporary working folder
// (plus a private data folder for the secret key and a Downloads folder of its own) around every
// test.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/state.h"
#include "core/ui.h"
#include "gui/window_ui.h"
#include "platform/shell.h"
#include "remote/endpoints.h"

namespace {

namespace fs = std::filesystem;

class FreshFolderPerTest : public testing::EmptyTestEventListener {
 public:
  void OnTestStart(const testing::TestInfo&) override {
    home_ = fs::temp_directory_path() / ("qkvt-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
    fs::remove_all(home_);
    fs::create_directories(home_ / "work");
    fs::create_directories(home_ / "data");
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    // The user's Downloads folder is this test's own, and missing until a test makes it.
    fs::create_directories(home_ / "config");
    std::ofstream(home_ / "config" / "user-dirs.dirs")
        << "XDG_DOWNLOAD_DIR=\"" << (home_ / "Downloads").string() << "\"\n";
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    fs::current_path(home_ / "work");
    remote::endpoints() = remote::built_in_endpoints();
    core::FIR_fullname = "QKVT-Launcher";
    core::selected_language = "English";
    core::internet = 0;
    gui::root = nullptr;
    platform::set_shell(nullptr);
    core::set_ui(gui::make_window_ui());
  }
  void OnTestEnd(const testing::TestInfo&) override {
    fs::current_path(fs::temp_directory_path());
    std::error_code ignored;
    // Tests make files read-only on purpose; give write access back so they can be removed.
    for (auto it = fs::recursive_directory_iterator(home_, ignored); it != fs::recursive_directory_iterator(); ++it)
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(home_, ignored);
  }

 private:
  fs::path home_;
  int counter_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new FreshFolderPerTest);
  return RUN_ALL_TESTS();
}
