// The settings dialog: the controller's details, the interface language and the voice tool's path.
#pragma once

class QWidget;

namespace settings {

// The Setting button: opens a new, non-modal settings dialog owned by the main window and returns
// while it stays open. Throws when the settings cannot be read (no window then), or when the record
// lacks "name", "vatsim_id", "vatsim_password" or "hoppie_code": the dialog then stays on screen as
// far as it was built, without its Save button.
void button_setting();

// Save: re-reads the settings, sets the seven keys from the dialog's widgets exactly as they stand,
// writes the file and closes the dialog. On a failure the dialog stays open and nothing is stored.
void save_settings(QWidget* dialog);

// Runs after every language the user picks, the one already shown included: saves like Save does,
// then shows the restart notice.
void on_language_change(QWidget* dialog);

// Browse: lets the user pick the voice tool's executable; the path entry changes only when a file
// is picked. The settings dialog has the keyboard focus again afterwards.
void browse_afv_path(QWidget* dialog);

// Opens the restart notice: a window of its own, not owned by the main window, that keeps the
// program running until the user closes it. Gives the window (deleted when closed).
QWidget* show_restart();

}  // namespace settings
