// Program-wide constants and the few values that start-up fixes for the whole run.
#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace app {

inline constexpr std::string_view FIR = "QKVT";
inline constexpr std::string_view Packagename = "Installer";
// The logo ships inside the program; it is never looked up in the working folder.
inline constexpr const char* logo_path = ":/qkvt/Logo.png";

// Where the launcher's servers are. Filled from the build-time constants; tests point it at
// their own loopback servers.
struct Endpoints {
  std::string URL;           // distribution server base, ends in "Installer/"
  std::string PROVIDER_URL;  // provider package pages base, ends in "/"
  std::string probe_url;     // connectivity probe
  std::string ca_file;       // PEM of the only CA to trust; empty: the system's trust store
};
Endpoints& endpoints();

// Set by start-up from the program's own file name: the text before its first ".".
extern std::string FIR_fullname;
// The launcher's own executable relative to the working folder (FIR_fullname + ".exe" on Windows).
std::string exe_path();

extern std::string selected_language;
extern int internet;
extern QWidget* root;

}  // namespace app
