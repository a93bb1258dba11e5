// The settings dialog: the controller's details, the interface language and the voice tool's path.
#pragma once

class QLineEdit;
class QPushButton;
class QWidget;

namespace settings {

// The widgets one settings dialog was built with, as its builder made them; the dialog's actions
// read the user's values back from here. A row the builder did not reach stays null.
struct settings_dialog {
  QWidget* window = nullptr;
  QPushButton* language_menu = nullptr;
  QLineEdit* name = nullptr;
  QLineEdit* vatsim_id = nullptr;
  QLineEdit* vatsim_password = nullptr;
  QPushButton* rating_menu = nullptr;
  QLineEdit* hoppie_code = nullptr;
  QLineEdit* afv_path = nullptr;
};

// The Setting button: opens a new, non-modal settings dialog owned by `owner`, the main window, and
// returns while it stays open. Throws when the settings cannot be read (no window then), or when the record
// lacks "name", "vatsim_id", "vatsim_password" or "hoppie_code": the dialog then stays on screen as
// far as it was built, without its Save button.
void button_setting(QWidget* owner);

// Save: re-reads the settings, sets the seven keys from the dialog's widgets exactly as they stand,
// writes the file and closes the dialog. On a failure the dialog stays open and nothing is stored.
void save_settings(const settings_dialog& dialog);

// Runs after every language the user picks, the one already shown included: saves like Save does,
// then shows the restart notice.
void on_language_change(const settings_dialog& dialog);

// Browse: lets the user pick the voice tool's executable; the path entry changes only when a file
// is picked. The settings dialog has the keyboard focus again afterwards.
void browse_afv_path(const settings_dialog& dialog);

// Opens the restart notice: a window of its own, not owned by the main window, that keeps the
// program running until the user closes it. Gives the window (deleted when closed).
QWidget* show_restart();

}  // namespace settings
