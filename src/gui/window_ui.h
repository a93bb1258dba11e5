// The windows behind the UI seam, and the main window that owns them. Only the application (and
// its tests) reach in here; the logic shows boxes, notices and progress through core::ui().
#pragma once

#include <memory>

#include "core/ui.h"

class QWidget;

namespace gui {

// The main window while it exists; the owner of boxes, notices and progress windows.
extern QWidget* root;

// The UI seam with real windows (Qt).
std::unique_ptr<core::Ui> make_window_ui();

}  // namespace gui
