// Start-up: everything from the program's entry up to the window loop.
#pragma once

#include <exception>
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

// Start-up as the program runs it: the main window shown (owned by Qt from then on, deleted when
// closed), or the failure said as below; false then, and nothing else shows.
bool show_main_window(const std::filesystem::path& executable, StartupRequests requests);

// Says why start-up failed: on the error stream, and in an error box, as a program started from
// Explorer has no console to read it in. A write the system refused (a folder the user may not
// write to) gets the advice to move the program to a folder of the user's own; no other cause does.
void report_startup_failure(const std::exception& failure);

}  // namespace app
