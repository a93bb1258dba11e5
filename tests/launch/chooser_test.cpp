// The profile chooser on the offscreen platform, with the outside world recorded.
#include "launch/chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/state.h"
#include "gui/window_ui.h"
#include "settings/store.h"
#include "support/captured_output.h"
#include "support/files.h"
#include "support/recording_shell.h"

using namespace testing_support;

namespace {

const std::vector<std::string> profiles = {"QKVA_CTR", "QKVB TWR", "QKVA_APP v2.1"};

settings::config user(const std::string& afv_path = "") {
  settings::config r;
  r["afv_path"] = afv_path;
  return r;
}

QWidget* shown_chooser() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "profile_chooser" && w->isVisible()) return w;
  return nullptr;
}

QListWidget* list_of(QWidget* chooser) { return chooser->findChild<QListWidget*>("profile_list"); }

void click(QListWidget* list, int row) {
  const QPointF at = list->visualItemRect(list->item(row)).center();
  const QPointF global = list->viewport()->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(list->viewport(), &release);
}

class Chooser : public testing::Test {
 protected:
  void SetUp() override { std::ofstream(core::exe_path()) << "the launcher"; }  // the icon comes from it

  // Runs the Start action's choice; `user_does` acts while the chooser is shown. Gives what went to
  // the error stream.
  std::string choose(const settings::config& record, const std::function<void(QWidget*)>& user_does) {
    CapturedErrors errors;
    QTimer::singleShot(0, [&] {
      QWidget* chooser = shown_chooser();
      if (!chooser) return ADD_FAILURE() << "no chooser is shown";
      user_does(chooser);
      // Should the steps leave the chooser open by mistake, end the wait so the test fails, not hangs.
      QTimer::singleShot(0, [] {
        if (QWidget* left = shown_chooser()) {
          ADD_FAILURE() << "the chooser is still open";
          left->close();
        }
      });
    });
    launch::choose_profile(record, profiles);
    return errors.text();
  }

  const std::string link = (fs::current_path() / "Euroscope" / "EuroScope.lnk").string();
  std::vector<std::string> log;
  RecordingShell& shell = record_shell(log);
};

std::string opened(const std::string& link, const std::string& profile) {
  return "open " + link + " \"..\\\\Sectorfile\\\\" + profile + ".prf\"";
}

}  // namespace

TEST_F(Chooser, IsAWindowOfItsOwnWithLabelAndListTenPixelsApartAndNothingSelected) {
  QWidget main_window;
  gui::root = &main_window;
  main_window.show();
  QPointer<QWidget> chooser = launch::show_chooser(user(), profiles);
  QApplication::processEvents();

  EXPECT_EQ(chooser->windowTitle(), "PRF-Dateien");
  EXPECT_FALSE(chooser->windowIcon().isNull());
  EXPECT_TRUE(chooser->isWindow());
  EXPECT_EQ(chooser->parentWidget(), nullptr) << "not owned by the main window";
  auto* label = chooser->findChild<QLabel*>("profile_label");
  QListWidget* list = list_of(chooser);
  ASSERT_TRUE(label && list);
  EXPECT_EQ(label->text(), "Choose a profile");
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
  EXPECT_EQ(names, (QStringList{"QKVA_CTR", "QKVB TWR", "QKVA_APP v2.1"}));
  EXPECT_TRUE(list->selectedItems().isEmpty());

  // Label above list, each at its own size with 10 pixels round it; the window fits them.
  const QRect l = label->geometry(), b = list->geometry();
  EXPECT_EQ(l.size(), label->sizeHint());
  EXPECT_EQ(b.size(), list->sizeHint());
  EXPECT_EQ(l.top(), 10);
  EXPECT_EQ(b.top(), l.bottom() + 1 + 20);
  EXPECT_EQ(chooser->height(), b.bottom() + 1 + 10);
  EXPECT_EQ(b.left(), 10);
  EXPECT_EQ(chooser->width(), b.width() + 20);
  EXPECT_NEAR(l.center().x(), b.center().x(), 1);
  EXPECT_EQ(chooser->size(), chooser->sizeHint());

  main_window.close();
  QApplication::processEvents();
  EXPECT_TRUE(chooser->isVisible()) << "closing the main window leaves the chooser";
  chooser->close();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(chooser.isNull());
}

TEST_F(Chooser, OneClickLaunchesAtOnceAndEndsTheWait) {
  choose(user(), [](QWidget* chooser) { click(list_of(chooser), 2); });
  EXPECT_EQ(log, (std::vector<std::string>{"shortcut " + link + " -> " +
                                               (fs::current_path() / "Euroscope" / "EuroScope.exe").string() + " in " +
                                               (fs::current_path() / "Euroscope").string(),
                                           opened(link, "QKVA_APP v2.1"), "end 0"}));
  EXPECT_EQ(shown_chooser(), nullptr);
}

TEST_F(Chooser, TheKeyboardLaunchesToo) {
  write_file("Euroscope/EuroScope.lnk", "shortcut");
  std::string selected;
  choose(user(), [&](QWidget* chooser) {
    QListWidget* list = list_of(chooser);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(list, &down);
    if (!list->selectedItems().isEmpty()) selected = list->selectedItems().front()->text().toStdString();
  });
  ASSERT_NE(selected, "") << "the key selected nothing";
  EXPECT_EQ(log, (std::vector<std::string>{opened(link, selected), "end 0"}));
}

TEST_F(Chooser, AFailedLaunchOrAClearedSelectionLeavesItOpenForAnotherChoice) {
  write_file("Euroscope/EuroScope.lnk", "shortcut");
  const fs::path tool = fs::current_path() / "AFV" / "AFV.exe";
  write_file(tool, "voice tool");
  shell.admin = true;
  shell.exit_status = 1;
  const std::string errors = choose(user(tool.string()), [&](QWidget* chooser) {
    QListWidget* list = list_of(chooser);
    click(list, 0);
    EXPECT_EQ(shown_chooser(), chooser);
    list->clearSelection();
    EXPECT_EQ(shown_chooser(), chooser);
    EXPECT_EQ(log.size(), 2u) << "nothing more was done for the cleared selection";
    shell.exit_status = 0;
    click(list, 1);
  });
  EXPECT_NE(errors.find("exit status 1"), std::string::npos) << errors;
  EXPECT_NE(errors.find("no profile is selected"), std::string::npos) << errors;
  const std::string run = "run " + tool.string() + " in " + tool.parent_path().string();
  EXPECT_EQ(log, (std::vector<std::string>{opened(link, "QKVA_CTR"), run, opened(link, "QKVB TWR"), run, "end 0"}));
}

TEST_F(Chooser, ClosingItEndsTheActionWithNothingLaunched) {
  const std::string errors = choose(user(), [](QWidget* chooser) { chooser->close(); });
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(errors, "");
}

TEST_F(Chooser, StillLaunchesAfterTheMainWindowClosed) {
  // The main window as the program runs it: Qt deletes it when it is closed.
  QPointer<QWidget> main_window = new QWidget;
  main_window->setAttribute(Qt::WA_DeleteOnClose);
  main_window->show();
  gui::root = main_window;
  choose(user(), [&](QWidget* chooser) {
    main_window->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    click(list_of(chooser), 1);
  });
  EXPECT_TRUE(main_window.isNull());
  EXPECT_EQ(log.back(), "end 0");
  EXPECT_EQ(log[log.size() - 2], opened(link, "QKVB TWR"));
}
