#include "install/sectorfile.h"

#include <filesystem>
#include <iostream>
#include <string>

#include "core/catalogue.h"
#include "core/constants.h"
#include "core/skeleton.h"
#include "core/state.h"
#include "core/ui.h"
#include "install/euroscope.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "remote/endpoints.h"

namespace install {

namespace fs = std::filesystem;

void installation_sectorfile() {
  std::cout << "Start installing Sectorfile" << std::endl;
  platform::remove_tree("Sectorfile");
  core::ensure_skeleton();
  if (!fs::is_directory("Sectorfile")) fs::create_directory("Sectorfile");

  // The page and the folder open only once the user has read what to do with them.
  core::ui().information("Hinweis", core::translate("sectorfile_version"));
  platform::shell().open_url(remote::endpoints().PROVIDER_URL + std::string(core::FIR));
  if (fs::is_directory("Sectorfile"))
    platform::shell().open_folder_and_wait("Sectorfile");
  else
    std::cout << "Der Ordner Sectorfile existiert nicht." << std::endl;
  std::cout << "Finished Installation Sectorfile." << std::endl;
}

void button_fresh_install() {
  if (core::internet != 1) return;
  installation_euroscope();
  installation_sectorfile();
}

}  // namespace install
