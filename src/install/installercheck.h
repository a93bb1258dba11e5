// At start-up: tell the user, in a small notice, when a newer launcher is published.
#pragma once

#include <future>
#include <optional>
#include <string>

class QWidget;

namespace install {

// The launcher's own four-part version from the executable at app::exe_path(); nullopt when the
// file is missing or carries no version.
std::optional<std::string> own_version();

// The first line, trimmed, of "installerversion.txt" on the distribution server. Throws for a
// failed exchange, a status other than success, a body that is not UTF-8, or an empty body.
std::string published_installer_version();

// Opens the notice as a window owned by `parent`; it shows once the window loop runs.
QWidget* open_installer_notice(QWidget* parent);

// Compares the two versions and opens the notice under app::root when the own one is older.
// Never fails towards its caller, and says nothing when anything goes wrong.
void installercheck();

// The same check with the published version already fetched (nullopt: fetching it failed).
void installercheck(const std::optional<std::string>& published);

// Fetches the published version on a worker thread, so that start-up can wait for it and for the
// connectivity probe at the same time. Never fails: a failed fetch gives nullopt.
std::future<std::optional<std::string>> prefetch_installer_version();

}  // namespace install
