#include "install/sectorfile.h"

#include <QMessageBox>
#include <QString>

#include <filesystem>
#include <iostream>
#include <string>

#include "app/catalogue.h"
#include "app/globals.h"
#include "app/helpers.h"
#include "install/euroscope.h"
#include "platform/shell.h"

namespace install {

namespace fs = std::filesystem;

void installation_sectorfile() {
  std::cout << "Start installing Sectorfile" << std::endl;
  if (fs::exists(fs::symlink_status("Sectorfile"))) fs::remove_all("Sectorfile");
  app::ensure_skeleton();
  if (!fs::is_directory("Sectorfile")) fs::create_directory("Sectorfile");

  // The page and the folder open only once the user has read what to do with them.
  QMessageBox::information(app::root, QStringLiteral("Hinweis"),
                           QString::fromStdString(app::translate("sectorfile_version")));
  platform::shell().open_url(app::endpoints().PROVIDER_URL + std::string(app::FIR));
  if (fs::is_directory("Sectorfile"))
    platform::shell().open_folder_and_wait("Sectorfile");
  else
    std::cout << "Der Ordner Sectorfile existiert nicht." << std::endl;
  std::cout << "Finished Installation Sectorfile." << std::endl;
}

void button_fresh_install() {
  if (app::internet != 1) return;
  installation_euroscope();
  installation_sectorfile();
}

}  // namespace install
