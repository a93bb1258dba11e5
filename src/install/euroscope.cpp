#include "install/euroscope.h"

#include <QMessageBox>
#include <QString>

#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/catalogue.h"
#include "app/globals.h"
#include "app/helpers.h"
#include "install/archive.h"
#include "install/progress.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "remote/endpoints.h"
#include "remote/http.h"
#include "settings/store.h"

namespace install {

namespace fs = std::filesystem;

namespace {

constexpr const char* no_client = "0.0.0.0.0.0";

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

void install_font() {
  const fs::path folder = platform::system_font_folder();
  const fs::path font = folder / "EuroScope.ttf";
  if (fs::exists(font)) {
    std::cout << "'Euroscope' ist bereits im Systemverzeichnis installiert." << std::endl;
    return;
  }
  const remote::response answer = remote::get(app::endpoints().URL + "EuroScope.ttf");
  if (answer.status != 200) return;  // not published as expected: the next installation tries again
  fs::create_directories(folder);
  platform::write_file_atomically(font, answer.body);
  platform::add_font_to_font_list(font);
  std::cout << "'Euroscope' wurde erfolgreich heruntergeladen und im Systemverzeichnis installiert." << std::endl;
}

}  // namespace

void installation_euroscope() {
  settings::config record = settings::load_config();
  std::cout << "Start installing Euroscope" << std::endl;
  record["euroscope_version"] = no_client;
  settings::write_config(record);

  // Learned before the download and recorded after it: a client replaced on the server meanwhile
  // is recorded as older than it is and installed again next time, never the other way round.
  std::optional<std::string> published;
  try {
    published = remote::published_client_version();
  } catch (const remote::transfer_error&) {
    QMessageBox::warning(app::root, text(app::translate("error_title")), text(app::translate("error installercheck")));
  }

  if (fs::exists(fs::symlink_status("Euroscope"))) fs::remove_all("Euroscope");
  app::ensure_skeleton();

  const fs::path archive = fs::path("temp") / "Euroscope.zip";
  {
    progress_window progress(QStringLiteral("Euroscope.zip: download"));
    remote::download(app::endpoints().URL + "Euroscope.zip", archive,
                     [&](std::uint64_t done, std::optional<std::uint64_t> total) { progress.update(done, total); });
    progress.stage(QStringLiteral("Euroscope.zip: extract"));
    extract_archive(archive, "Euroscope",
                    [&](std::uint64_t done, std::uint64_t total) { progress.update(done, total); });
  }
  if (fs::exists(archive)) fs::remove(archive);

  install_font();

  if (!published)
    throw std::runtime_error("Euroscope is installed, but its published version is unknown; it stays recorded as " +
                             std::string(no_client));
  // Read again: whatever was saved while the installation ran stays, only the version changes.
  settings::config latest = settings::load_config();
  latest["euroscope_version"] = *published;
  settings::write_config(latest);
  std::cout << "Finished Installation Euroscope." << std::endl;
}

}  // namespace install
