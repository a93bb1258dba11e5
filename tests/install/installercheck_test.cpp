#include "install/installercheck.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <filesystem>

#include "core/state.h"
#include "gui/window_ui.h"
#include "remote/endpoints.h"
#include "support/files.h"
#include "support/https_server.h"

namespace fs = std::filesystem;
using testing_support::HttpsServer;

namespace {

void place_own_executable(const std::string& fixture) {
  fs::copy_file(fs::path(TEST_FIXTURE_BIN_DIR) / fixture, core::exe_path(), fs::copy_options::overwrite_existing);
}

// Runs the check under a fresh main window; gives the notice it opened, or nullptr.
QWidget* run_check(QWidget& root) {
  gui::root = &root;
  install::installercheck();
  return root.findChild<QWidget*>("notice", Qt::FindDirectChildrenOnly);
}

}  // namespace

TEST(InstallerCheck, ReadsTheOwnVersionFromTheExecutable) {
  place_own_executable("version_fixture_2_3_4_5");
  EXPECT_EQ(install::own_version(), "2.3.4.5");
  place_own_executable("no_version_fixture");
  EXPECT_EQ(install::own_version(), std::nullopt);
  fs::remove(core::exe_path());
  EXPECT_EQ(install::own_version(), std::nullopt);
}

TEST(InstallerCheck, DecidesByDottedVersionOrder) {
  struct row {
    const char *own, *published;
    bool outdated;
  };
  for (const row& r :
       {row{"1.2.0.0", "1.2.1", true}, row{"1.2.1.0", "1.2.1", false}, row{"1.2.1.0", "1.2.1.0.1", true},
        row{"1.2.1.0", "1.2.1.0", false}, row{"2.3.4.5", "1.9.9.9", false}, row{"1.9.0.0", "1.10", true}})
    EXPECT_EQ(install::installer_outdated(r.own, r.published), r.outdated) << r.own << " vs " << r.published;
  for (const char* bad : {"", "9.x", "9,9",
                          "\xEF\xBB\xBF"
                          "9.9"})
    EXPECT_THROW(install::installer_outdated("1.2.0.0", bad), std::invalid_argument) << bad;
}

TEST(InstallerCheck, ShowsTheNoticeExactlyWhenTheOwnVersionIsOlder) {
  struct row {
    const char* own;
    std::string published;
    bool notice;
  };
  for (const row& r : {
           row{"version_fixture_1_2_0_0", "1.2.1", true},
           row{"version_fixture_1_2_1_0", "1.2.1", false},
           row{"version_fixture_1_2_1_0", "1.2.1.0.1", true},
           row{"version_fixture_1_2_1_0", "1.2.1.0", false},
           row{"version_fixture_2_3_4_5", "1.9.9.9", false},
           row{"version_fixture_1_2_0_0", "  1.2.1 \t\r\n0.1\r\n", true},
           row{"version_fixture_1_2_0_0", "1.2.1\nwhatever comes next", true},
           row{"version_fixture_1_2_1_0", " 1.2.0 \n9.9.9", false},
           // failures: silent, no notice
           row{"version_fixture_1_2_0_0", "", false},
           row{"version_fixture_1_2_0_0",
               "\xEF\xBB\xBF"
               "9.9",
               false},
           row{"version_fixture_1_2_0_0", "9.x", false},
           row{"version_fixture_1_2_0_0", "9,9", false},
           row{"version_fixture_1_2_0_0",
               "\xFF"
               "9.9",
               false},
           row{"version_fixture_1_2_0_0", "\n9.9", false},
           row{"no_version_fixture", "9.9", false},
       }) {
    HttpsServer server;
    server.use_as_endpoints();
    server.serve("/Installer/installerversion.txt", 200, r.published);
    place_own_executable(r.own);
    QWidget root;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    QWidget* notice = run_check(root);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(notice != nullptr, r.notice) << r.own << " vs \"" << r.published << "\"";
  }
}

// The user closes the notice with Escape as with its close control, as on every Windows dialog.
TEST(InstallerCheck, EscapeClosesTheNotice) {
  place_own_executable("version_fixture_1_2_0_0");
  HttpsServer server;
  server.use_as_endpoints();
  server.serve("/Installer/installerversion.txt", 200, "1.3");
  QWidget root;
  root.show();
  QWidget* notice = run_check(root);
  ASSERT_NE(notice, nullptr);
  QApplication::processEvents();  // the notice shows once the window loop runs
  ASSERT_TRUE(notice->isVisible());
  notice->activateWindow();
  QTest::keyClick(notice, Qt::Key_Escape);
  EXPECT_FALSE(notice->isVisible());
}

TEST(InstallerCheck, FailuresOfTheServerShowNothing) {
  place_own_executable("version_fixture_1_2_0_0");
  HttpsServer server;
  server.use_as_endpoints();
  server.serve("/Installer/installerversion.txt", 404, "9.9");
  QWidget root;
  EXPECT_EQ(run_check(root), nullptr);

  testing_support::SilentServer silent;  // start-up must not hang on it
  remote::endpoints().URL = silent.url("/Installer/");
  EXPECT_EQ(run_check(root), nullptr);

  remote::endpoints().URL = "https://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/Installer/";
  EXPECT_EQ(run_check(root), nullptr);
}

TEST(InstallerCheck, ReadsTheFirstLineOfTheVersionNoteAndNothingAfterIt) {
  // A note without end after its first line (alone in the first block or not), and one whose first
  // line never ends: the first is read up to its line break, the second refused at its bound. The
  // server stops at 256 MiB.
  struct row {
    std::string first;
    bool notice;
  };
  for (const row& r : {row{"1.3\r\n", true}, row{"1.3\n" + std::string(64 << 10, '9'), true}, row{"1.3", false}}) {
    place_own_executable("version_fixture_1_2_0_0");
    HttpsServer server;
    server.use_as_endpoints();
    std::atomic<std::size_t> sent{0};
    server.http().Get("/Installer/installerversion.txt", [&](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("text/plain", [&](std::size_t offset, httplib::DataSink& sink) {
        static const std::string block(64 << 10, '9');
        if (offset >= (std::size_t(256) << 20)) {
          sink.done();
          return true;
        }
        const std::string& piece = offset == 0 ? r.first : block;
        if (!sink.write(piece.data(), piece.size())) return false;
        sent += piece.size();
        return true;
      });
    });
    QWidget root;
    EXPECT_EQ(run_check(root) != nullptr, r.notice) << r.first;
    EXPECT_LT(sent.load(), std::size_t(16) << 20) << r.first;
  }
}

TEST(InstallerCheck, TheNoticeIsASmallOwnedWindowInTheChosenLanguage) {
  place_own_executable("version_fixture_1_2_0_0");
  HttpsServer server;
  server.use_as_endpoints();
  server.serve("/Installer/installerversion.txt", 200, "1.3");
  core::selected_language = "Slovak";
  QWidget root;
  QWidget* notice = run_check(root);
  ASSERT_NE(notice, nullptr);
  EXPECT_TRUE(notice->isWindow());
  EXPECT_EQ(notice->parentWidget(), &root);
  EXPECT_EQ(notice->windowTitle(), "K dispozícii je aktualizácia");
  EXPECT_EQ(notice->size(), QSize(300, 100));
  const auto labels = notice->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text(), "Je dostupná novšia verzia inštalátora.\nStlačením tlačidla OK sa spustí sťahovanie");
  EXPECT_FALSE(labels[0]->wordWrap());
  EXPECT_TRUE(notice->findChildren<QAbstractButton*>().isEmpty());
  EXPECT_FALSE(notice->isVisible());  // it appears with the main window, when the loop runs
  QApplication::processEvents();
  EXPECT_TRUE(notice->isVisible());
}
