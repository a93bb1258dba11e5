// The few values that start-up fixes for the whole run.
#pragma once

#include <string>

namespace core {

// Set by start-up from the program's own file name: the text before its first ".".
extern std::string FIR_fullname;
// The launcher's own executable relative to the working folder.
std::string exe_path();

extern std::string selected_language;
extern int internet;

}  // namespace core
