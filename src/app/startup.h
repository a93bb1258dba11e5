// Start-up: everything from the program's entry up to the window loop.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

class QWidget;

namespace app {

// The program's name: the executable's file name up to its first ".".
std::string fir_fullname_from(const std::filesystem::path& executable);

// The main window with its logo and four buttons, labelled in the chosen language; not shown.
std::unique_ptr<QWidget> create_main_window();

// Runs the start-up sequence for the program at `executable` and gives the main window, ready
// to be shown when the window loop starts. Throws on any failure; nothing has been shown then.
std::unique_ptr<QWidget> startup(const std::filesystem::path& executable);

}  // namespace app
