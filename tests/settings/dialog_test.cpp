// The settings dialog on the offscreen platform: real widgets, a real settings file in the test's folder.
#include "settings/dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/startup.h"
#include "core/state.h"
#include "gui/window_ui.h"
#include "settings/store.h"

namespace fs = std::filesystem;

namespace {

using settings::config;

std::vector<std::string> keys_of(const config& record) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : record) keys.push_back(key);
  return keys;
}

std::string file_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Runs the deletions that closing a window leaves queued.
void settle() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

QLineEdit* field(QWidget* dialog, const char* name) { return dialog->findChild<QLineEdit*>(name); }
QPushButton* button(QWidget* dialog, const char* name) { return dialog->findChild<QPushButton*>(name); }

// Picks `entry` from an option menu as the user does: the button drops its menu down, the entry is
// highlighted and Return chooses it.
void pick(QWidget* dialog, const char* menu_name, const QString& entry) {
  QPushButton* menu_button = button(dialog, menu_name);
  ASSERT_NE(menu_button, nullptr) << menu_name;
  bool chosen = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_EQ(menu, menu_button->menu()) << menu_name << " did not drop down";
    for (QAction* action : menu->actions())
      if (action->text() == entry) menu->setActiveAction(action);
    ASSERT_NE(menu->activeAction(), nullptr) << menu_name << " offers no " << entry.toStdString();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(menu, &enter);
    chosen = true;
  });
  menu_button->click();
  EXPECT_TRUE(chosen);
}

QStringList entries_of(QWidget* dialog, const char* menu_name) {
  QStringList texts;
  for (QAction* action : button(dialog, menu_name)->menu()->actions()) texts << action->text();
  return texts;
}

std::vector<QWidget*> restart_notices() {
  std::vector<QWidget*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "restart_notice" && w->isVisible()) found.push_back(w);
  return found;
}

class SettingsDialog : public testing::Test {
 protected:
  void SetUp() override {
    // The widget file dialog, so the test can answer it; the platform's own has no handle here.
    QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    fs::create_directory("temp");
    std::ofstream(core::exe_path()) << "the launcher";  // the dialog's icon is taken from this file
    main_window = app::create_main_window();
    gui::root = main_window.get();
    main_window->show();
  }

  void TearDown() override {
    for (QWidget* notice : restart_notices()) notice->close();
    main_window.reset();
    gui::root = nullptr;
    settle();
  }

  // Presses the main window's Setting button and gives the dialog it opened.
  QWidget* open_dialog() {
    const auto before = dialogs();
    button(main_window.get(), "setting")->click();
    const auto after = dialogs();
    EXPECT_EQ(after.size(), before.size() + 1);
    return after.empty() ? nullptr : after.back();
  }

  QList<QWidget*> dialogs() {
    settle();
    return main_window->findChildren<QWidget*>("settings_dialog", Qt::FindDirectChildrenOnly);
  }

  std::unique_ptr<QWidget> main_window;
};

config user_record() {
  config r;
  r["name"] = "Jana Novak";
  r["vatsim_id"] = "1234567";
  r["vatsim_password"] = "pa ss";
  r["rating"] = "S2";
  r["hoppie_code"] = "hop123";
  r["afv_path"] = "C:/AFV/AFV.exe";
  r["euroscope_version"] = "2024.1.2.3.4.5";
  r["selected_language"] = "English";
  return r;
}

TEST_F(SettingsDialog, WithoutSettingsFileShowsDefaultsAndSaveWritesEightKeys) {
  QWidget* dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->isWindow());
  EXPECT_EQ(dialog->parentWidget(), main_window.get());
  EXPECT_EQ(dialog->windowModality(), Qt::NonModal);
  EXPECT_EQ(dialog->windowTitle(), "Setting");
  EXPECT_FALSE(dialog->windowIcon().isNull());
  EXPECT_FALSE(fs::exists(settings::config_path)) << "opening stores nothing";

  // Where everything stands: row, column, and the text a label or button shows.
  struct cell {
    const char* name;
    int row, column;
    const char* text;
  };
  auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
  ASSERT_NE(grid, nullptr);
  for (const cell& c :
       {cell{"language_label", 0, 0, "Language"}, cell{"language_menu", 0, 1, "English"},
        cell{"name_label", 1, 0, "Name:"}, cell{"name_entry", 1, 1, ""}, cell{"vatsim_id_label", 2, 0, "Vatsim ID:"},
        cell{"vatsim_id_entry", 2, 1, ""}, cell{"vatsim_password_label", 3, 0, "Vatsim password:"},
        cell{"vatsim_password_entry", 3, 1, ""}, cell{"rating_label", 4, 0, "Rating:"}, cell{"rating_menu", 4, 1, ""},
        cell{"hoppie_code_label", 5, 0, "Hoppie code:"}, cell{"hoppie_code_entry", 5, 1, ""},
        cell{"afv_path_label", 6, 0, "Path for the audio tool from Vatsim:"}, cell{"afv_path_entry", 6, 1, ""},
        cell{"browse_button", 6, 2, "Browse"}, cell{"save_button", 8, 1, "Save"}}) {
    SCOPED_TRACE(c.name);
    QWidget* w = dialog->findChild<QWidget*>(c.name);
    ASSERT_NE(w, nullptr);
    int row, column, rows, columns;
    grid->getItemPosition(grid->indexOf(w), &row, &column, &rows, &columns);
    EXPECT_EQ(row, c.row);
    EXPECT_EQ(column, c.column);
    EXPECT_EQ(grid->itemAt(grid->indexOf(w))->alignment(), Qt::AlignCenter);
    // 10 pixels clear of the window's edges on every side.
    const QRect r = w->geometry();
    EXPECT_GE(r.left(), 10);
    EXPECT_GE(r.top(), 10);
    EXPECT_LE(r.right(), dialog->width() - 11);
    EXPECT_LE(r.bottom(), dialog->height() - 11);
    QString shown;
    if (auto* l = qobject_cast<QLabel*>(w)) shown = l->text();
    if (auto* b = qobject_cast<QPushButton*>(w)) shown = b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) shown = e->text();
    EXPECT_EQ(shown.toStdString(), c.text);
  }
  EXPECT_EQ(entries_of(dialog, "language_menu"), (QStringList{"English", "Slovak"}));
  EXPECT_EQ(entries_of(dialog, "rating_menu"), (QStringList{"OBS", "S1", "S2", "S3", "C1", "C3", "SUP"}));
  EXPECT_EQ(field(dialog, "vatsim_password_entry")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field(dialog, "hoppie_code_entry")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(field(dialog, "name_entry")->echoMode(), QLineEdit::Normal);

  // Blanks typed around a value are part of it.
  field(dialog, "name_entry")->setText(QString::fromUtf8(" Jana Nov\xC3\xA1kov\xC3\xA1 "));
  field(dialog, "vatsim_id_entry")->setText("1234567 ");
  field(dialog, "vatsim_password_entry")->setText("  secret");
  field(dialog, "hoppie_code_entry")->setText(" ");
  button(dialog, "save_button")->click();
  settle();

  EXPECT_TRUE(dialogs().isEmpty()) << "Save closes the dialog";
  ASSERT_TRUE(fs::exists(settings::config_path));
  const config stored = settings::load_config();
  EXPECT_EQ(keys_of(stored), keys_of(settings::default_config()));
  EXPECT_EQ(stored.at("name"), " Jana Nov\xC3\xA1kov\xC3\xA1 ");
  EXPECT_EQ(stored.at("vatsim_id"), "1234567 ");
  EXPECT_EQ(stored.at("vatsim_password"), "  secret");
  EXPECT_EQ(stored.at("rating"), "");
  EXPECT_EQ(stored.at("hoppie_code"), " ");
  EXPECT_EQ(stored.at("afv_path"), "");
  EXPECT_EQ(stored.at("euroscope_version"), "0.0.0.0.0.0");
  EXPECT_EQ(stored.at("selected_language"), "English");
  EXPECT_TRUE(restart_notices().empty());
}

TEST_F(SettingsDialog, RatingIsShownAndStoredBackAsTheRecordHoldsIt) {
  struct row {
    const char* stored;  // nullptr: the record has no "rating"
    const char* shown;
    const char* picked;  // nullptr: the user leaves the menu alone
    const char* saved;
  };
  for (const row& r :
       {row{"I1", "I1", nullptr, "I1"}, row{"I3", "I3", nullptr, "I3"}, row{"", "", nullptr, ""},
        row{nullptr, "S1", nullptr, "S1"}, row{"C1&2", "C1&&2", nullptr, "C1&2"}, row{"I1", "I1", "C3", "C3"}}) {
    SCOPED_TRACE(r.stored ? r.stored : "(no rating)");
    config record = user_record();
    if (r.stored)
      record["rating"] = r.stored;
    else
      record.erase("rating");
    settings::write_config(record);

    QWidget* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(button(dialog, "rating_menu")->text().toStdString(), r.shown);
    if (r.picked) {
      pick(dialog, "rating_menu", r.picked);
      EXPECT_EQ(button(dialog, "rating_menu")->text().toStdString(), r.picked);
    }
    button(dialog, "save_button")->click();
    EXPECT_EQ(settings::load_config().at("rating"), r.saved);
    EXPECT_TRUE(restart_notices().empty()) << "a rating is no language change";
  }
}

TEST_F(SettingsDialog, EntriesHoldTheRecordExactlyAndSaveKeepsItSo) {
  config record = user_record();
  record["name"] = "  Jana  ";
  record["vatsim_id"] = " 1234567";
  record["vatsim_password"] = "pw with blanks " + std::string(40000, '#');  // beyond an entry's default limit
  record["hoppie_code"] = "\tcode\nline";
  record["afv_path"] = "C:\\Program Files\\AFV\\AFV.exe ";
  settings::write_config(record);

  QWidget* dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  for (const char* key : {"name", "vatsim_id", "vatsim_password", "hoppie_code", "afv_path"})
    EXPECT_EQ(field(dialog, (std::string(key) + "_entry").c_str())->text().toStdString(), record.at(key)) << key;
  button(dialog, "save_button")->click();
  EXPECT_EQ(settings::load_config(), record);
}

TEST_F(SettingsDialog, ChoosingALanguageSavesClosesAndShowsTheRestartNotice) {
  // The language already shown counts as a choice too.
  for (const char* language : {"English", "Slovak"}) {
    SCOPED_TRACE(language);
    settings::write_config(user_record());
    QWidget* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    field(dialog, "name_entry")->setText("Changed Name");
    pick(dialog, "language_menu", language);
    settle();

    EXPECT_TRUE(dialogs().isEmpty());
    config expected = user_record();
    expected["name"] = "Changed Name";
    expected["selected_language"] = language;
    EXPECT_EQ(settings::load_config(), expected);

    const auto notices = restart_notices();
    ASSERT_EQ(notices.size(), 1u);
    QWidget* notice = notices.front();
    EXPECT_EQ(notice->parentWidget(), nullptr) << "not owned by the main window";
    EXPECT_EQ(notice->windowModality(), Qt::NonModal);
    EXPECT_EQ(notice->windowTitle(), "Restart required");
    EXPECT_TRUE(notice->findChildren<QPushButton*>().isEmpty());
    auto* label = notice->findChild<QLabel*>("restart_label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "Language is changed after Restarting the program ");
    // 300 by 100, or wider where this font needs more for the whole text.
    EXPECT_EQ(notice->height(), 100);
    EXPECT_EQ(notice->width(), std::max(300, label->sizeHint().width() + 20));
    EXPECT_GE(label->width(), label->sizeHint().width()) << "no word cut off";
    EXPECT_EQ(label->y(), 20);
    EXPECT_EQ(label->x() * 2 + label->width(), notice->width()) << "centred";
    notice->close();
    settle();
  }
}

TEST_F(SettingsDialog, LaterSaveOfTwoDialogsWinsForAllSevenKeysAndOtherKeysSurvive) {
  config record;
  record["name"] = "Old";
  record["extra_before"] = "kept 1";
  record["vatsim_id"] = "1";
  record["vatsim_password"] = "old pw";
  record["rating"] = "S1";
  record["hoppie_code"] = "old code";
  record["afv_path"] = "old path";
  record["euroscope_version"] = "2024.1.2.3.4.5";
  record["selected_language"] = "English";
  record["extra_after"] = "kept 2";
  settings::write_config(record);

  QWidget* first = open_dialog();
  QWidget* second = open_dialog();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  ASSERT_NE(first, second);

  const auto fill = [](QWidget* dialog, const std::string& tag) {
    for (const char* key : {"name", "vatsim_id", "vatsim_password", "hoppie_code", "afv_path"})
      field(dialog, (std::string(key) + "_entry").c_str())->setText(QString::fromStdString(tag + key));
  };
  fill(first, "first ");
  fill(second, "second ");
  pick(first, "rating_menu", "C3");
  pick(second, "rating_menu", "S2");
  // The first dialog saves by a language choice, the second by Save afterwards.
  pick(first, "language_menu", "Slovak");
  button(second, "save_button")->click();
  settle();
  EXPECT_TRUE(dialogs().isEmpty());

  config expected = record;
  for (const char* key : {"name", "vatsim_id", "vatsim_password", "hoppie_code", "afv_path"})
    expected[key] = std::string("second ") + key;
  expected["rating"] = "S2";
  expected["selected_language"] = "English";
  EXPECT_EQ(settings::load_config(), expected);
}

TEST_F(SettingsDialog, ClosingWithTheCloseControlStoresNothing) {
  const auto close_edited = [this] {
    QWidget* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    field(dialog, "name_entry")->setText("Not Saved");
    pick(dialog, "rating_menu", "C1");
    dialog->close();
    settle();
    EXPECT_TRUE(dialogs().isEmpty()) << "a closed dialog goes away";
  };
  close_edited();
  EXPECT_FALSE(fs::exists(settings::config_path));

  settings::write_config(user_record());
  const std::string before = file_bytes(settings::config_path);
  close_edited();
  EXPECT_EQ(file_bytes(settings::config_path), before);
}

// Escape, pressed where the user types, closes it as the close control does, as on every Windows
// dialog.
TEST_F(SettingsDialog, EscapeClosesItAndStoresNothing) {
  settings::write_config(user_record());
  const std::string before = file_bytes(settings::config_path);
  QWidget* dialog = open_dialog();
  ASSERT_NE(dialog, nullptr);
  QLineEdit* name = field(dialog, "name_entry");
  name->setText("Not Saved");
  dialog->activateWindow();
  name->setFocus();
  QTest::keyClick(name, Qt::Key_Escape);
  EXPECT_TRUE(dialogs().isEmpty()) << "Escape closes the dialog";
  EXPECT_EQ(file_bytes(settings::config_path), before);
}

TEST_F(SettingsDialog, BrowseReplacesThePathOnlyWhenAFileIsPickedAndGivesTheFocusBack) {
  settings::write_config(user_record());
  std::ofstream("AFV.exe") << "voice tool";
  const std::string picked = fs::absolute("AFV.exe").string();

  for (const bool pick_file : {false, true}) {
    SCOPED_TRACE(pick_file ? "picked" : "cancelled");
    QWidget* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    main_window->activateWindow();
    settle();
    ASSERT_EQ(QApplication::activeWindow(), main_window.get());

    bool answered = false;
    QTimer::singleShot(0, [&] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr) << "no file dialog open";
      answered = true;
      EXPECT_EQ(chooser->windowTitle(), "select AFV.exe");
      EXPECT_EQ(chooser->nameFilters(), QStringList{"Executable Files (*.exe)"});
      EXPECT_EQ(chooser->parentWidget(), main_window.get());
      if (pick_file) {
        chooser->selectFile(QString::fromStdString(picked));
        static_cast<QDialog*>(chooser)->accept();  // runs the file dialog's own check of the pick
      } else {
        chooser->reject();
      }
    });
    button(dialog, "browse_button")->click();
    settle();
    EXPECT_TRUE(answered);

    EXPECT_EQ(field(dialog, "afv_path_entry")->text().toStdString(), pick_file ? picked : "C:/AFV/AFV.exe");
    EXPECT_EQ(QApplication::activeWindow(), dialog);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(settings::load_config(), user_record()) << "browsing stores nothing";
    dialog->close();
  }
}

TEST_F(SettingsDialog, RecordLackingARequiredKeyBuildsUpToThatRowWithoutSave) {
  const std::vector<std::string> rows = {"name", "vatsim_id", "vatsim_password", "hoppie_code"};
  for (std::size_t missing = 0; missing < rows.size(); ++missing) {
    SCOPED_TRACE(rows[missing]);
    config record = user_record();
    record.erase(rows[missing]);
    settings::write_config(record);
    const std::string before = file_bytes(settings::config_path);

    testing::internal::CaptureStderr();
    QWidget* dialog = open_dialog();
    const std::string error = testing::internal::GetCapturedStderr();
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(error.find(rows[missing]), std::string::npos) << "the action guard reports it: " << error;
    EXPECT_TRUE(dialog->isVisible()) << "what was built stays on screen";
    EXPECT_NE(button(dialog, "language_menu"), nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i)
      EXPECT_EQ(field(dialog, (rows[i] + "_entry").c_str()) != nullptr, i < missing) << rows[i];
    EXPECT_EQ(field(dialog, "afv_path_entry"), nullptr);
    EXPECT_EQ(button(dialog, "save_button"), nullptr);

    // A language chosen here fails as well: nothing stored, no notice, the dialog stays.
    testing::internal::CaptureStderr();
    pick(dialog, "language_menu", "Slovak");
    testing::internal::GetCapturedStderr();
    settle();
    EXPECT_EQ(file_bytes(settings::config_path), before);
    EXPECT_TRUE(restart_notices().empty());
    EXPECT_EQ(dialogs().size(), 1);
    dialog->close();
  }
}

TEST_F(SettingsDialog, FailingSaveKeepsTheDialogAndStoresNothing) {
  struct row {
    const char* what;
    std::function<void()> break_store;
  };
  for (const row& r : {row{"file not valid JSON", [] { std::ofstream(settings::config_path) << "{\"name\": "; }},
                       row{"folder temp missing", [] { fs::remove_all("temp"); }}}) {
    SCOPED_TRACE(r.what);
    fs::create_directory("temp");
    settings::write_config(user_record());
    QWidget* dialog = open_dialog();
    ASSERT_NE(dialog, nullptr);
    field(dialog, "name_entry")->setText("Typed Name");
    r.break_store();
    const bool had_file = fs::exists(settings::config_path);
    const std::string before = had_file ? file_bytes(settings::config_path) : "";

    testing::internal::CaptureStderr();
    button(dialog, "save_button")->click();
    pick(dialog, "language_menu", "Slovak");
    EXPECT_FALSE(testing::internal::GetCapturedStderr().empty());
    settle();

    EXPECT_EQ(fs::exists(settings::config_path), had_file);
    if (had_file) {
      EXPECT_EQ(file_bytes(settings::config_path), before);
    }
    EXPECT_TRUE(restart_notices().empty());
    ASSERT_EQ(dialogs().size(), 1);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(field(dialog, "name_entry")->text(), "Typed Name");
    EXPECT_EQ(button(dialog, "language_menu")->text(), "Slovak") << "the menu shows the new choice";
    dialog->close();
    settle();
  }
}

TEST_F(SettingsDialog, ProgramRunsUntilTheRestartNoticeIsClosedAfterTheMainWindow) {
  settings::write_config(user_record());
  // The main window as the program runs it: Qt deletes it when it is closed.
  QPointer<QWidget> window = main_window.release();
  window->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(window, &QObject::destroyed, [] { gui::root = nullptr; });
  button(window, "setting")->click();
  QWidget* dialog = window->findChild<QWidget*>("settings_dialog");
  ASSERT_NE(dialog, nullptr);
  pick(dialog, "language_menu", "Slovak");
  ASSERT_EQ(restart_notices().size(), 1u);
  QPointer<QWidget> notice = restart_notices().front();

  // Qt reports the last window closed at the moment it decides to end the window loop.
  std::vector<std::string> events;
  auto watch = QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { events.push_back("loop ends"); });
  QTimer::singleShot(0, [&] {
    window->close();
    events.push_back("main window closed");
    QTimer::singleShot(0, [&] {
      events.push_back(notice && notice->isVisible() ? "notice still open" : "notice gone");
      if (notice) notice->close();
      events.push_back("notice closed");
      // Ends the loop should the program fail to end by itself; the events then tell.
      if (std::find(events.begin(), events.end(), "loop ends") == events.end()) QCoreApplication::quit();
    });
  });
  QApplication::exec();
  QObject::disconnect(watch);
  settle();

  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(events,
            (std::vector<std::string>{"main window closed", "notice still open", "loop ends", "notice closed"}));
}

}  // namespace
