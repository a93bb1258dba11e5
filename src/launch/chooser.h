// The profile chooser: the one window of the Start action.
#pragma once

#include <string>
#include <vector>

#include "settings/store.h"

class QWidget;

namespace launch {

// Shows the chooser titled "PRF-Dateien" for `profiles`: a window of its own, not owned by the main
// window, that the launcher's icon marks. No name is selected at first; every change of the
// selection launches with the selected name at once (on_select, under the action guard, so a
// failed launch leaves the chooser open). Returns the shown window, which deletes itself when
// closed. Throws, showing nothing, when the window cannot be built.
QWidget* show_chooser(const settings::config& record, const std::vector<std::string>& profiles);

// Shows the chooser and returns once it is closed, by a launch or by the user. Meanwhile every
// window of the program is served.
void choose_profile(const settings::config& record, const std::vector<std::string>& profiles);

}  // namespace launch
