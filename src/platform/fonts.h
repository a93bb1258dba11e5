// The system font folder and the font list, where the client's font is installed.
#pragma once

#include <filesystem>

namespace platform {

// Windows: "C:\Windows\Fonts", fixed, wherever Windows really lives. Linux stand-in: the Wine
// prefix's drive_c/windows/Fonts ($WINEPREFIX, else ~/.wine).
std::filesystem::path system_font_folder();

// Adds a font file that lies in the system font folder to the font list, for the running session
// and for later ones. Throws std::runtime_error when the platform refuses.
void add_font_to_font_list(const std::filesystem::path& font_file);

}  // namespace platform
