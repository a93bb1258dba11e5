#include "install/update_check.h"

#include <array>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

#include "core/catalogue.h"
#include "core/constants.h"
#include "core/quote.h"
#include "core/ui.h"
#include "core/utf8_path.h"
#include "core/versions.h"
#include "install/custom_files.h"
#include "install/euroscope.h"
#include "install/sectorfile.h"
#include "platform/copy.h"
#include "platform/files.h"
#include "remote/distribution.h"
#include "remote/http.h"
#include "remote/provider.h"
#include "settings/store.h"

namespace install {

namespace fs = std::filesystem;
using core::utf8;

namespace {

constexpr const char* no_package = "000000-0000";

// A user-local file of the package and where it waits while the package is replaced.
struct parked_file {
  fs::path in_package;
  fs::path parked;
};

// Always handled in this order.
std::array<parked_file, 3> parked_files() {
  const fs::path fir = fs::path("Sectorfile") / std::string(core::FIR);
  const fs::path temp = "temp";
  return {{{fir / "Plugins" / "Groundradar" / "GRpluginSettingsLocal.txt", temp / "GRpluginSettingsLocal.txt"},
           {fir / "Plugins" / "Topsky" / "TopSkySettingsLocal.txt", temp / "TopSkySettingsLocal.txt"},
           {fir / "Alias" / "alias.txt", temp / "alias.txt"}}};
}

struct published {
  std::optional<std::string> client;
  std::optional<std::string> airac_key;
};

// Only a failed exchange is forgiven here, with one box; the check then goes on with what it has
// learned and fails at the first step that needs the missing value. Anything else (a missing
// date, a page of another shape) ends the check at once, before anything is changed.
published learn_published(const settings::config& record) {
  published found;
  try {
    found.client = remote::published_client_version();
    std::cout << "online " << *found.client << std::endl;
    // Looked up before the line starts, so a missing one prints no half line.
    const std::string& stored = settings::setting(record, "euroscope_version");
    std::cout << "Local " << stored << std::endl;
    const std::string page = remote::fetch_provider_page();
    found.airac_key = remote::airac_key_from_page(page);
    // The key is the page's text: cut and escaped, it stays one line of the console and the log.
    if (found.airac_key) std::cout << "online Sectorfile " << core::escaped(*found.airac_key) << std::endl;
  } catch (const remote::transfer_error& e) {
    std::cerr << e.what() << std::endl;  // the box keeps its text; the log says why
    core::ui().warning(core::translate("error_title"), core::translate("error installercheck"));
  } catch (const remote::date_ahead&) {
    // Not believed, as a version that could not be fetched: the same box, and the check ends here
    // with the reason, before anything is changed.
    core::ui().warning(core::translate("error_title"), core::translate("error installercheck"));
    throw;
  }
  return found;
}

bool client_outdated(const settings::config& record, const published& online) {
  if (!online.client)
    throw std::runtime_error("the published client version is unknown, so the installed client cannot be checked");
  const std::string& stored = settings::setting(record, "euroscope_version");
  try {
    return core::version_less(stored, *online.client);
  } catch (const std::invalid_argument&) {
    throw std::runtime_error("the stored client version " + core::quoted(stored) + " in " + settings::config_path +
                             " is not a dotted version");
  }
}

std::string installed_airac_key() {
  std::optional<std::string> greatest;
  if (fs::exists("Sectorfile")) {
    for (const fs::directory_entry& entry : fs::directory_iterator("Sectorfile")) {
      std::optional<std::string> key = ese_key(utf8(entry.path().filename()));
      if (key && (!greatest || core::airac_key_less(*greatest, *key))) greatest = std::move(key);
    }
  }
  return greatest.value_or(no_package);
}

// Replaces a file of that name at `to`. Windows refuses to replace a read-only file (a read-only
// custom file leaves its copies read-only); Linux never minds, so the attribute is cleared only
// when a first attempt fails.
void move_replacing(const fs::path& from, const fs::path& to) {
  std::error_code failed;
  fs::rename(from, to, failed);
  if (!failed) return;
  if (!fs::is_regular_file(to) || !platform::is_read_only(to))
    throw fs::filesystem_error("cannot move", from, to, failed);
  platform::set_read_only(to, false);
  fs::rename(from, to);
}

void park() {
  for (const parked_file& file : parked_files()) {
    if (!fs::is_regular_file(file.in_package)) continue;
    // Already parked: an earlier check moved the user's copy here and ended before putting it
    // back, so what the package holds now came with a package extracted since. The parked copy
    // is the user's and the restore would let it win anyway; moving the package's copy over it
    // would destroy the only copy of the user's file. The package's copy goes with the package.
    if (fs::is_regular_file(file.parked)) continue;
    move_replacing(file.in_package, file.parked);
  }
}

// A file whose folder the package lacks stays parked, and so do the ones after it: the check
// ends here until the folder exists, and never deletes a parked file.
void restore() {
  for (const parked_file& file : parked_files()) {
    if (!fs::is_regular_file(file.parked)) continue;
    const fs::path folder = file.in_package.parent_path();
    if (!fs::is_directory(folder))
      throw std::runtime_error(utf8(file.parked) + " stays parked until the folder " + utf8(folder) + " exists");
    move_replacing(file.parked, file.in_package);
  }
}

}  // namespace

void check_installed_versions() {
  const settings::config record = settings::load_config();
  // Everything below parks, restores and overlays inside "Sectorfile": through a link it would
  // move and overwrite files of a folder outside this installation.
  if (platform::is_link("Sectorfile"))
    throw std::runtime_error("Sectorfile is a link; the update check changes files only inside Sectorfile");
  const published online = learn_published(record);

  if (client_outdated(record, online)) {
    platform::remove_tree("Euroscope");
    installation_euroscope();
  }

  const std::string installed = installed_airac_key();
  std::cout << "installed Sectorfile " << core::escaped(installed) << std::endl;

  if (!online.airac_key)
    throw std::runtime_error(
        "the published sector-file version is unknown (no provider page, or no package row on it), so the installed "
        "package cannot be checked");
  if (core::airac_key_less(installed, *online.airac_key)) {
    if (!fs::is_directory("temp")) fs::create_directory("temp");
    // A package the controller downloaded is installed from where it lies; it is extracted in
    // full before anything is parked, so a damaged one changes nothing.
    std::optional<found_package> found = find_package(*online.airac_key);
    if (found && !install_confirmed(*found)) found.reset();
    if (found) {
      const fs::path staged = stage_package(*found, *online.airac_key);
      park();
      put_package_in_place(staged);
    } else {
      park();
      set_aside_downloads();
      platform::remove_tree("Sectorfile");
      installation_sectorfile();
    }
  }

  restore();
  if (fs::exists("Customfiles")) copy_ownfolder("Customfiles", "Sectorfile");
}

}  // namespace install
