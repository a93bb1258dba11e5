// The font folders and the font list, where the client's font is installed.
#pragma once

#include <filesystem>

namespace platform {

// Windows: "C:\Windows\Fonts", fixed, wherever Windows really lives. Linux stand-in: the Wine
// prefix's drive_c/windows/Fonts ($WINEPREFIX, else ~/.wine).
std::filesystem::path system_font_folder();

// The user's own font folder, where a user without administrator rights installs a font (Windows 10
// 1809 and later): %LOCALAPPDATA%\Microsoft\Windows\Fonts. Linux stand-in: the same folder of the
// Wine prefix's user. Throws std::runtime_error when it cannot be found.
std::filesystem::path user_font_folder();

// Adds a font file that lies in the system or the user's font folder to the font list, for the
// running session and for later ones (Windows: AddFontResourceW, the Fonts registry entry of the
// machine for the system folder and of the user for the user's folder, WM_FONTCHANGE). Throws
// std::runtime_error when the platform refuses.
void add_font_to_font_list(const std::filesystem::path& font_file);

}  // namespace platform
