// The program's fixed names, known when it is built.
#pragma once

#include <string_view>

namespace core {

inline constexpr std::string_view FIR = "QKVT";
inline constexpr std::string_view Packagename = "Installer";
// The logo ships inside the program; it is never looked up in the working folder.
inline constexpr const char* logo_path = ":/qkvt/Logo.png";

}  // namespace core
