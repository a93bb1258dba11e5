// Start-up: everything from the program's entry up to the window loop.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace app {

// The program's name: the executable's file name up to its first ".".
std::string fir_fullname_from(const std::filesystem::path& executable);

// The main window with its logo and four buttons, labelled in the chosen language; not shown.
std::unique_ptr<QWidget> create_main_window();

// The two requests of start-up: the connectivity probe and the published launcher version.
// Offline they wait up to the probe's 3 s, so the program starts them first, and Qt, the
// settings and the window come up meanwhile.
struct StartupRequests {
  std::future<bool> online;
  std::future<std::optional<std::string>> published_version;
};
StartupRequests start_requests();

// Runs the start-up sequence for the program at `executable` and gives the main window, ready
// to be shown when the window loop starts, waiting for `requests` where their answers are needed.
// Throws on any failure; nothing has been shown then.
std::unique_ptr<QWidget> startup(const std::filesystem::path& executable, StartupRequests requests);
std::unique_ptr<QWidget> startup(const std::filesystem::path& executable);

}  // namespace app
