// The user's own folders that the program looks into.
#pragma once

#include <filesystem>

namespace platform {

// The folder the user's web browser saves downloads to. Windows: the known folder
// FOLDERID_Downloads, wherever the user has moved it. Linux stand-in: XDG_DOWNLOAD_DIR from
// user-dirs.dirs in $XDG_CONFIG_HOME (~/.config when unset), else ~/Downloads. Empty when there is
// none to name (no home folder). Whether the folder exists is not looked at.
std::filesystem::path downloads_folder();

}  // namespace platform
