// The guided installation of the sector-file package, the package found where the controller
// saved it, and the Fresh install button.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace install {

// Replaces "Sectorfile" by an empty folder, tells the user to download the package by hand, then
// opens the provider's page and the folder. Returns without waiting for the user's download.
// The installed package is moved aside whole, never deleted (replace_package), and the local files
// are parked for the next check to restore.
void installation_sectorfile();

// The Fresh install button: the client, then the sector files; nothing at all when start-up found
// no network. Nothing of the package replaced is carried into the next one: it waits in the
// previous package's folder.
void button_fresh_install();

// The AIRAC-version key a ".ese" file name carries: the last 11 characters of the name without
// ".ese" (the whole of it when shorter). None when the name does not end in ".ese" (case-sensitive).
std::optional<std::string> ese_key(const std::string& utf8_name);

// The AIRAC-version key of the package in `folder`: the greatest key of the ".ese" names directly in
// it; empty when there is none.
std::string package_key_of(const std::filesystem::path& folder);

// What a Start that ends because "Sectorfile" holds no package yet (after the notice) says.
inline constexpr const char* package_not_there_yet =
    "the sector-file package is not in the folder Sectorfile yet: download it from the AeroNav GNG page that opened, "
    "extract its contents into Sectorfile, then press Start again";

// A user-local file of the package and where it waits while the package is replaced.
struct parked_file {
  std::filesystem::path in_package;
  std::filesystem::path parked;
};
// Always handled in this order.
const std::vector<parked_file>& parked_files();

// Moves each local file found in the package to "temp", unless a copy of the user's waits there
// already from a check that ended before its restore.
void park_local_files();

// Moves each parked file back into the package, replacing the package's copy. A file whose folder
// the package lacks stays parked, and so do the ones after it: throws, saying so.
void restore_local_files();

// A downloaded package of the published key, found where the controller left it.
enum class found_in { sectorfile, set_aside, downloads };
struct found_package {
  std::filesystem::path source;  // the archive, or the folder
  bool archive = false;
  found_in place = found_in::sectorfile;
  std::filesystem::path root;  // below `source`: where the ".ese" files lie (empty, or one folder)
};

// The newest package whose ".ese" names carry exactly `key`: first in "Sectorfile" (an archive, or
// a folder directly in it holding the package, or holding it in one folder of its own), then among
// the downloads the launcher set aside, then in the user's Downloads folder (the same). Only an
// archive's directory is read, of the newest `max_archives` archives in each folder that are at
// most `max_package_archive_bytes` big; at most `max_archives` folders are looked into, each no
// further than `max_listed_entries` entries. The working folder, and any folder in it, is never
// taken for a download. A Downloads folder that cannot be read holds no package, with a line.
inline constexpr int max_archives = 30;
inline constexpr std::uintmax_t max_package_archive_bytes = 512u << 20;
inline constexpr std::size_t max_listed_entries = 100000;
std::optional<found_package> find_package(const std::string& key);

// Whether to install it: one found in Downloads is asked about in a question box; one the
// controller put into "Sectorfile", or one the launcher set aside, is installed without asking,
// with a line saying so.
bool install_confirmed(const found_package& package);

// Extracts the archive (or copies the package's own folder) with the client archive's safe
// extraction into a new folder beside "Sectorfile", and gives the folder that holds the package. On
// failure nothing is left of it, "Sectorfile" and the source are untouched, and the error says why.
std::filesystem::path stage_package(const found_package& package, const std::string& key);

// Replaces the installed package by the staged one, or by an empty "Sectorfile" when `staged` is
// empty. Before anything is moved: the launcher's own folders are made sure of, a running EuroScope
// or a package file that a program holds ends the action with a box. Then the archives and package
// folders the controller put into "Sectorfile" are set aside, the local files parked, and
// "Sectorfile" renamed whole: an installed package to the previous package's folder (the one kept
// there before goes), anything else deleted. A failure from the park on puts the parked files
// back. Gives whether an installed package was moved aside.
bool replace_package(const std::filesystem::path& staged);

// The sector-file step of the update check, for an installed package older than `key`: a package
// of `key` that the controller downloaded is installed from where it lies, with their changes to
// the settings files carried into it; without one, the guided installation runs.
void update_package(const std::string& key);

// At the first check that finds a package the controller extracted by hand after the notice: keeps
// the FIR's copy of its settings files and carries the controller's changes into it.
void adopt_extracted_package(const std::string& key);

// Moves every archive (".zip") and every folder holding a package (".ese" files, directly or in one
// folder of its own) directly in "Sectorfile" to temp/Sectorfile-downloads, with a line naming
// where; of what waits there, the newest few are kept.
inline constexpr std::size_t kept_downloads = 3;
void set_aside_downloads();

}  // namespace install
