// The controller's own changes to the package's settings files, carried into each new package:
// a copy of the settings files as the FIR made them is kept beside the installed package, and at
// the next package each file the controller changed is merged into the FIR's new version of it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace install {

// The files a controller changes from EuroScope: profiles, radar-screen layouts and text
// settings, by name ending with letters' case ignored; the sector files themselves never.
bool is_settings_file(const std::filesystem::path& name);
inline constexpr std::uintmax_t max_settings_file_bytes = 4u << 20;

// The lines of a profile that the Start action writes itself (the logon entries).
bool is_logon_line(std::string_view line);

// Makes each of the launcher's own folders under "temp" a plain folder of its own: a link standing
// at one of the names is removed (never followed) and a folder made there. Throws, changing
// nothing behind the link, when something else (a file) stands there.
void ensure_own_folders();

// The key of the package that the FIR's copy kept is of; none when no copy is kept.
std::optional<std::string> fir_copy_key();

// The settings files below `package_root` as they are now, copied into a new folder that takes the
// place of the kept copy only on commit(); dropped without commit(), it is removed. Files too large,
// links and anything below a link are left out.
class fir_copy {
 public:
  fir_copy(const std::filesystem::path& package_root, const std::string& key);
  void commit();

 private:
  std::string key_;
  platform::new_folder folder_;
};

// Forgets the kept copy, so that nothing of the installed package is carried into the next one.
void drop_fir_copy();

// Carries the controller's changes into the new package at `new_root` (the staged package, or
// "Sectorfile" itself for a package extracted by hand), before the parked files are restored and
// the custom files laid over it. The controller's files are those of the package the kept copy is
// of, in "Sectorfile" or, once that was moved aside, in the previous package's folder. Each file
// is written whole through a temporary file. Says in one line per file what became of it, and
// gives the files where the FIR's lines stand over the controller's, whose own versions wait in
// the conflicts folder.
std::vector<std::filesystem::path> carry_settings(const std::filesystem::path& new_root, const std::string& new_key);

// One box naming the files of a conflict (a few, then how many more) and where the controller's
// versions wait; nothing without a conflict.
void tell_conflicts(const std::vector<std::filesystem::path>& files, const std::string& new_key);

}  // namespace install
