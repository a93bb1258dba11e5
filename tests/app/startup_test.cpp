#include "app/startup.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <set>
#include <system_error>
#include <tuple>

#include "core/constants.h"
#include "core/state.h"
#include "gui/window_ui.h"
#include "remote/endpoints.h"
#include "support/captured_output.h"
#include "support/endless_redirect.h"
#include "support/files.h"
#include "support/https_server.h"
#include "support/recording_ui.h"

namespace fs = std::filesystem;
using testing_support::HttpsServer;
using testing_support::read_file;
using testing_support::write_file;

namespace {

std::set<std::string> tree() {
  std::set<std::string> entries;
  for (const auto& e : fs::recursive_directory_iterator(".")) entries.insert(e.path().lexically_relative(".").string());
  return entries;
}

const std::set<std::string> skeleton = {"temp",
                                        "Customfiles",
                                        "Customfiles/QKVT",
                                        "Customfiles/QKVT/Alias",
                                        "Customfiles/QKVT/ASR",
                                        "Customfiles/QKVT/Plugins",
                                        "Customfiles/QKVT/Settings",
                                        "Customfiles/QKVT/Sounds"};

std::vector<QString> button_labels(QWidget& window) {
  std::vector<QString> labels;
  for (const char* name : {"setting", "custom_files", "fresh_install", "start"}) {
    auto* b = window.findChild<QPushButton*>(name);
    labels.push_back(b ? b->text() : QString("<missing>"));
  }
  return labels;
}

// Starts offline (nothing listens at the probe) with the launcher's own file in place.
class Startup : public testing::Test {
 protected:
  void SetUp() override {
    remote::endpoints().probe_url = remote::endpoints().URL =
        "https://127.0.0.1:" + std::to_string(testing_support::closed_port()) + "/";
    fs::copy_file(fs::path(TEST_FIXTURE_BIN_DIR) / "version_fixture_1_2_0_0", "QKVT-Launcher");
  }
  const fs::path executable = fs::current_path() / "QKVT-Launcher";
};

}  // namespace

TEST_F(Startup, InAnEmptyFolderStartsInEnglishWithTheSkeletonAndNoSettingsFile) {
  auto window = app::startup(executable);
  EXPECT_EQ(core::selected_language, "English");
  EXPECT_EQ(core::internet, 0);
  EXPECT_EQ(gui::root, window.get());
  std::set<std::string> expected = skeleton;
  expected.insert("QKVT-Launcher");
  EXPECT_EQ(tree(), expected);

  EXPECT_EQ(window->windowTitle(), "QKVT-Launcher");
  EXPECT_EQ(window->size(), QSize(550, 300));
  EXPECT_EQ(button_labels(*window), (std::vector<QString>{"Setting", "Custom Files", "Fresh install", "Start"}));
  auto* logo = window->findChild<QLabel*>("logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_FALSE(logo->pixmap().isNull());
  EXPECT_FALSE(window->windowIcon().isNull());
  EXPECT_FALSE(window->isVisible());  // nothing shows before the window loop

  window->show();
  QApplication::processEvents();
  // Logo at the top, buttons in one row at the bottom, left to right.
  auto* setting = window->findChild<QPushButton*>("setting");
  auto* start = window->findChild<QPushButton*>("start");
  EXPECT_EQ(logo->mapTo(window.get(), QPoint(0, 0)).y(), 50);
  EXPECT_EQ(setting->mapTo(window.get(), QPoint(0, 0)).y(), start->mapTo(window.get(), QPoint(0, 0)).y());
  EXPECT_LT(setting->mapTo(window.get(), QPoint(0, 0)).x(), start->mapTo(window.get(), QPoint(0, 0)).x());
  EXPECT_GT(setting->mapTo(window.get(), QPoint(0, 0)).y(), 150);
}

TEST_F(Startup, TakesTheLanguageFromTheSettingsAndLeavesTheFileAlone) {
  struct row {
    std::string file;
    std::string language;
    std::vector<QString> labels;
  };
  for (const row& r : {row{R"({"selected_language": "Slovak"})",
                           "Slovak",
                           {"Nastavenie", "lastné súbory", "Nová inštalácia", "Štart"}},
                       row{R"({"name": "Ján"})", "English", {"Setting", "Custom Files", "Fresh install", "Start"}}}) {
    write_file("temp/config.json", r.file);
    auto window = app::startup(executable);
    EXPECT_EQ(core::selected_language, r.language);
    EXPECT_EQ(button_labels(*window), r.labels);
    EXPECT_EQ(read_file("temp/config.json"), r.file);
  }
}

// Qt's own texts follow the chosen language too: a question box's buttons, as the program shows it.
TEST_F(Startup, QtsOwnTextsAreInTheChosenLanguage) {
  for (const auto& [language, yes, no] : {std::tuple{"Slovak", "Áno", "Nie"}, std::tuple{"English", "Yes", "No"}}) {
    write_file("temp/config.json", std::string(R"({"selected_language": ")") + language + "\"}");
    auto window = app::startup(executable);
    QString yes_text, no_text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = window->findChild<QMessageBox*>();
      if (!box || !box->isVisible()) return;
      poll.stop();
      // Without the marker of the shortcut letter, as the button reads.
      yes_text = box->button(QMessageBox::Yes)->text().remove(QLatin1Char('&'));
      no_text = box->button(QMessageBox::No)->text().remove(QLatin1Char('&'));
      box->button(QMessageBox::No)->click();
    });
    poll.start(10);
    EXPECT_FALSE(gui::make_window_ui()->question("Sector file found", "Install it now?"));
    EXPECT_EQ(yes_text, QString::fromUtf8(yes)) << language;
    EXPECT_EQ(no_text, QString::fromUtf8(no)) << language;
  }
}

TEST_F(Startup, LeavesExistingCustomFoldersAlone) {
  write_file("Customfiles/QKVT/ASR/mine.asr", "keep");
  app::startup(executable);
  EXPECT_EQ(read_file("Customfiles/QKVT/ASR/mine.asr"), "keep");
  EXPECT_TRUE(fs::is_directory("Customfiles/QKVT/Sounds"));
}

TEST_F(Startup, RemovesWhatKilledSettingsWritesLeftAndNothingElse) {
  write_file("temp/config.json", R"({"name": "Ján"})");
  write_file("temp/config.json.qkvt-tmp-abc123", R"({"name": "J)");  // a write killed half-way
  write_file("temp/config.json.qkvt-tmp-HeLd42", "{");               // a write still running
  write_file("temp/config.json.bak", "mine");
  write_file("temp/other.qkvt-tmp-xyz123", "not the store's");
  const int held = ::open("temp/config.json.qkvt-tmp-HeLd42", O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  app::startup(executable);
  ::close(held);
  for (const char* kept :
       {"temp/config.json", "temp/config.json.qkvt-tmp-HeLd42", "temp/config.json.bak", "temp/other.qkvt-tmp-xyz123"})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_FALSE(fs::exists("temp/config.json.qkvt-tmp-abc123"));
}

TEST_F(Startup, AProbeAnsweringWithAnErrorStatusMeansOnline) {
  HttpsServer server;
  server.use_as_endpoints();
  server.serve("/", 500, "");
  app::startup(executable);
  EXPECT_EQ(core::internet, 1);
}

TEST_F(Startup, AProbeAndAVersionNoteAnsweredByAnEndlessRedirectStillShowTheMainWindow) {
  HttpsServer server;
  server.use_as_endpoints();
  testing_support::serve_endless_redirect(server, "/");
  testing_support::serve_endless_redirect(server, "/Installer/installerversion.txt");
  std::vector<std::string> shown;
  testing_support::record_ui(shown);
  const std::unique_ptr<QWidget> window = app::startup(executable);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(core::internet, 0);
  EXPECT_TRUE(shown.empty());  // no notice of a version that never came
}

TEST_F(Startup, TheNameIsTheFileNameUpToItsFirstDot) {
  EXPECT_EQ(app::fir_fullname_from("/opt/x.y/QKVT.Launcher.v2.exe"), "QKVT");
  EXPECT_EQ(app::fir_fullname_from("QKVT-Launcher"), "QKVT-Launcher");
  // The icon is then sought in "QKVT" (plus ".exe" on Windows), which is missing here.
  EXPECT_THROW(app::startup(fs::current_path() / "QKVT.Launcher.v2"), std::runtime_error);
  EXPECT_EQ(core::FIR_fullname, "QKVT");
  fs::copy_file("QKVT-Launcher", "QKVT");
  auto window = app::startup(fs::current_path() / "QKVT.Launcher.v2");
  EXPECT_EQ(window->windowTitle(), "QKVT");
}

TEST_F(Startup, ShowsTheInstallerNoticeWithTheMainWindow) {
  HttpsServer server;
  server.use_as_endpoints();
  server.serve("/Installer/installerversion.txt", 200, "1.2.1\n");
  auto window = app::startup(executable);
  auto* notice = window->findChild<QWidget*>("notice");
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->isVisible());
  window->show();
  QApplication::processEvents();
  EXPECT_TRUE(notice->isVisible());
}

// A failed start-up is said on the error stream and in a box (a program started from Explorer has
// no console), and nothing else shows.
struct failed_start {
  std::string errors;
  std::vector<std::string> boxes;
};
failed_start start_failing(const fs::path& executable) {
  failed_start seen;
  testing_support::record_ui(seen.boxes);
  testing_support::CapturedErrors errors;
  EXPECT_FALSE(app::show_main_window(executable, app::start_requests()));
  seen.errors = errors.text();
  EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
  return seen;
}

TEST_F(Startup, ABrokenSettingsFileEndsTheProgramBeforeAnything) {
  write_file("temp/config.json", "{\"name\": ");
  const failed_start seen = start_failing(executable);
  EXPECT_NE(seen.errors.find("not valid JSON"), std::string::npos) << seen.errors;
  ASSERT_EQ(seen.boxes.size(), 1u);
  EXPECT_EQ(seen.boxes[0].rfind("box warning Error: The launcher cannot start.\n\n", 0), 0u) << seen.boxes[0];
  EXPECT_NE(seen.boxes[0].find("not valid JSON"), std::string::npos);
  EXPECT_EQ(read_file("temp/config.json"), "{\"name\": ");
  EXPECT_FALSE(fs::exists("Customfiles"));
}

TEST_F(Startup, AMissingProgramFileForTheIconEndsTheProgramAfterTheSkeleton) {
  // Named with dots, the program looks for its icon in "QKVT", which does not exist.
  const failed_start seen = start_failing(fs::current_path() / "QKVT.Launcher.copy");
  EXPECT_NE(seen.errors.find("no program file \"QKVT\""), std::string::npos) << seen.errors;
  EXPECT_EQ(seen.boxes.size(), 1u);
  EXPECT_TRUE(fs::is_directory("Customfiles/QKVT/Sounds"));
  EXPECT_FALSE(fs::exists("temp/config.json"));
}

// Something in the way of a folder (a file where it belongs, a dangling link) is said as it is, in
// the language of the settings, without the advice to move the program, which would not mend it.
TEST_F(Startup, SomethingInTheWayOfAFolderIsSaidWithoutTheAdviceToMove) {
  struct row {
    const char* name;
    std::function<void()> arrange;
    std::string named, title;
  };
  for (const row& r : {
           row{"a file where Customfiles belongs",
               [] {
                 write_file("temp/config.json", "{\"selected_language\": \"Slovak\"}");
                 write_file("Customfiles", "a file where the folder goes");
               },
               "Customfiles", "box warning Chyba: Launcher sa nedá spustiť.\n\n"},
           row{"a file where temp belongs", [] { write_file("temp", "a file where the folder goes"); }, "temp",
               "box warning Error: The launcher cannot start.\n\n"},
           row{"a dangling link at Customfiles/QKVT",
               [] {
                 fs::create_directories("Customfiles");
                 fs::create_directory_symlink(fs::current_path() / "gone", "Customfiles/QKVT");
               },
               "Customfiles/QKVT", "box warning Error: The launcher cannot start.\n\n"},
       }) {
    SCOPED_TRACE(r.name);
    for (const char* item : {"temp", "Customfiles", "gone"}) fs::remove_all(item);
    core::selected_language = "English";
    r.arrange();
    const failed_start seen = start_failing(executable);
    ASSERT_EQ(seen.boxes.size(), 1u);
    EXPECT_EQ(seen.boxes[0].rfind(r.title, 0), 0u) << seen.boxes[0];
    EXPECT_NE(seen.boxes[0].find(r.named), std::string::npos) << seen.boxes[0];
    EXPECT_EQ(seen.boxes[0].find("Presuňte priečinok QKVT"), std::string::npos) << seen.boxes[0];
    EXPECT_EQ(seen.boxes[0].find("Move the QKVT folder"), std::string::npos) << seen.boxes[0];
    EXPECT_NE(seen.errors.find(r.named), std::string::npos) << seen.errors;
  }
}

// A write the system refused (the program unzipped under Program Files, a read-only share) gets
// the advice; no other failure does. Said through the failure as the system reports it: the tests
// may run as root, whom no folder refuses.
TEST(StartupFailure, OnlyARefusedWriteGetsTheAdviceToMoveTheProgram) {
  core::selected_language = "English";
  const auto failure_of = [](std::errc code) {
    return fs::filesystem_error("cannot create directory", "Customfiles", std::make_error_code(code));
  };
  struct row {
    const char* name;
    std::function<void()> fail;
    bool advice;
  };
  for (const row& r : {
           row{"access denied", [&] { throw failure_of(std::errc::permission_denied); }, true},
           row{"not permitted", [&] { throw failure_of(std::errc::operation_not_permitted); }, true},
           row{"read-only drive", [&] { throw failure_of(std::errc::read_only_file_system); }, true},
           row{"something in the way", [&] { throw failure_of(std::errc::file_exists); }, false},
           row{"a file on the way", [&] { throw failure_of(std::errc::not_a_directory); }, false},
           row{"a dangling link's target missing", [&] { throw failure_of(std::errc::no_such_file_or_directory); },
               false},
           row{"not a system failure", [] { throw std::runtime_error("settings file is not valid JSON"); }, false},
       }) {
    SCOPED_TRACE(r.name);
    std::vector<std::string> boxes;
    testing_support::record_ui(boxes);
    testing_support::CapturedErrors errors;
    try {
      r.fail();
    } catch (const std::exception& e) {
      app::report_startup_failure(e);
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].find("Move the QKVT folder") != std::string::npos, r.advice) << boxes[0];
  }
}
