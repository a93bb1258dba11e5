// Window icons taken from an executable, as the shell shows them.
#pragma once

#include <QIcon>
#include <string>

namespace platform {

// The icon the shell shows for the executable at `path` (for the launcher: its program icon).
// Throws when there is no file there, as when the working folder is not the program's own.
QIcon icon_from_exe(const std::string& path);

}  // namespace platform
