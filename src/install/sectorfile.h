// The guided installation of the sector-file package, the package found where the controller
// saved it, and the Fresh install button.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace install {

// Replaces "Sectorfile" by an empty folder, tells the user to download the package by hand, then
// opens the provider's page and the folder. Returns without waiting for the user's download.
// Archives and package folders the user put into "Sectorfile" are set aside first, never deleted.
void installation_sectorfile();

// The Fresh install button: the client, then the sector files; nothing at all when start-up found
// no network.
void button_fresh_install();

// The AIRAC-version key a ".ese" file name carries: the last 11 characters of the name without
// ".ese" (the whole of it when shorter). None when the name does not end in ".ese" (case-sensitive).
std::optional<std::string> ese_key(const std::string& utf8_name);

// A downloaded package of the published key, found where the controller left it.
struct found_package {
  std::filesystem::path source;  // the archive, or the folder
  bool archive = false;
  bool in_downloads = false;   // else in "Sectorfile"
  std::filesystem::path root;  // below `source`: where the ".ese" files lie (empty, or one folder)
};

// The newest package whose ".ese" names carry exactly `key`: first in "Sectorfile" (an archive, or
// a folder directly in it holding the package, or holding it in one folder of its own), then in the
// user's Downloads folder (the same). Only an archive's directory is read, of the newest
// `max_archives` archives in each folder that are at most `max_package_archive_bytes` big.
inline constexpr int max_archives = 30;
inline constexpr std::uintmax_t max_package_archive_bytes = 512u << 20;
std::optional<found_package> find_package(const std::string& key);

// Whether to install it: one found in Downloads is asked about in a question box; one the
// controller put into "Sectorfile" is installed without asking, with a line saying so.
bool install_confirmed(const found_package& package);

// Extracts the archive (or copies the folder) with the client archive's safe extraction into a new
// folder beside "Sectorfile", and gives the folder that holds the package. On failure nothing is
// left of it, "Sectorfile" and the source are untouched, and the error says why.
std::filesystem::path stage_package(const found_package& package, const std::string& key);

// Puts the staged package in place of "Sectorfile": what the controller put into "Sectorfile" is
// set aside, the old package deleted and the staged one renamed into its place.
void put_package_in_place(const std::filesystem::path& staged);

// Moves every archive (".zip") and every folder holding a package (".ese" files, directly or in one
// folder of its own) directly in "Sectorfile" to temp/Sectorfile-downloads, with a line naming
// where; of what waits there, the newest few are kept.
inline constexpr std::size_t kept_downloads = 3;
void set_aside_downloads();

}  // namespace install
