#include "app/globals.h"

#include "build_config.h"

namespace app {

Endpoints& endpoints() {
  static Endpoints e{build_config::url, build_config::provider_url, build_config::probe_url, build_config::ca_file};
  return e;
}

std::string FIR_fullname;
std::string selected_language = "English";
int internet = 0;
QWidget* root = nullptr;

std::string exe_path() {
#ifdef _WIN32
  return FIR_fullname + ".exe";
#else
  return FIR_fullname;
#endif
}

}  // namespace app
