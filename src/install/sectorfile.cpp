#include "install/sectorfile.h"

#include <QDateTime>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/catalogue.h"
#include "core/constants.h"
#include "core/quote.h"
#include "core/skeleton.h"
#include "core/state.h"
#include "core/ui.h"
#include "core/utf8_path.h"
#include "install/archive.h"
#include "install/euroscope.h"
#include "platform/copy.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/shell.h"
#include "remote/endpoints.h"

namespace install {

namespace fs = std::filesystem;
using core::utf8;

namespace {

const fs::path staging = "Sectorfile.new";
const fs::path set_aside_folder = fs::path("temp") / "Sectorfile-downloads";

// The last `count` characters (code points) of a UTF-8 text.
std::string last_characters(const std::string& text, std::size_t count) {
  std::size_t start = text.size();
  for (std::size_t seen = 0; start > 0 && seen < count;) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) ++seen;
  }
  return text.substr(start);
}

bool is_zip_name(const fs::path& name) {
  std::string extension = utf8(name.extension());
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".zip";
}

// A link is never followed here: what it points to is not the controller's download. Asked of
// the platform first, as MinGW's std::filesystem takes a junction for the folder behind it.
bool is_plain(const fs::directory_entry& entry, fs::file_type type) {
  if (platform::is_link(entry.path())) return false;
  std::error_code failed;
  return entry.status(failed).type() == type && !failed;
}

// The entries directly in `folder`, none when it cannot be listed.
std::vector<fs::directory_entry> entries_of(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code failed;
  for (fs::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed)) out.push_back(*it);
  return out;
}

fs::file_time_type modified(const fs::path& path) {
  std::error_code failed;
  const fs::file_time_type time = fs::last_write_time(path, failed);
  return failed ? fs::file_time_type::min() : time;
}

// Each time read once: a Downloads folder holds hundreds of files, and a sort asks each many times.
void newest_first(std::vector<fs::directory_entry>& entries) {
  std::vector<std::pair<fs::file_time_type, fs::directory_entry>> timed;
  timed.reserve(entries.size());
  for (fs::directory_entry& entry : entries) timed.emplace_back(modified(entry.path()), std::move(entry));
  std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (std::size_t i = 0; i < timed.size(); ++i) entries[i] = std::move(timed[i].second);
}

// Whether `folder` holds ".ese" files directly: of exactly `key`, or of any key when `key` is empty.
bool holds_ese(const fs::path& folder, const std::string& key) {
  for (const fs::directory_entry& entry : entries_of(folder)) {
    if (!is_plain(entry, fs::file_type::regular)) continue;
    const std::optional<std::string> found = ese_key(utf8(entry.path().filename()));
    if (found && (key.empty() || *found == key)) return true;
  }
  return false;
}

// Where in `folder` the package lies: in the folder itself, or in one folder directly in it.
std::optional<fs::path> package_in_folder(const fs::path& folder, const std::string& key) {
  if (holds_ese(folder, key)) return fs::path();
  for (const fs::directory_entry& entry : entries_of(folder))
    if (is_plain(entry, fs::file_type::directory) && holds_ese(entry.path(), key)) return entry.path().filename();
  return std::nullopt;
}

// Where in the archive the package lies, by its directory alone: at the root or in one top folder.
std::optional<fs::path> package_in_archive(const fs::path& archive, const std::string& key) {
  std::error_code failed;
  const std::uintmax_t size = fs::file_size(archive, failed);
  if (failed || size > max_package_archive_bytes) return std::nullopt;
  std::vector<std::string> names;
  try {
    names = archive_entry_names(archive);
  } catch (const std::exception&) {
    return std::nullopt;  // not an archive that can be read: not a package
  }
  for (const std::string& name : names) {
    if (!name.empty() && name.back() == '/') continue;
    const fs::path relative = entry_path(name);  // where it would land
    const std::optional<std::string> found = ese_key(utf8(relative.filename()));
    if (!found || *found != key) continue;
    const fs::path folder = relative.parent_path();
    if (folder.empty() || folder.parent_path().empty()) return folder;
  }
  return std::nullopt;
}

// The newest package of `key` in `place`: archives and folders alike, newest first, at most
// max_archives archives looked into.
std::optional<found_package> package_in(const fs::path& place, const std::string& key, bool downloads) {
  std::vector<fs::directory_entry> entries = entries_of(place);
  newest_first(entries);
  int archives = 0;
  for (const fs::directory_entry& entry : entries) {
    if (is_plain(entry, fs::file_type::regular) && is_zip_name(entry.path().filename())) {
      if (++archives > max_archives) continue;
      if (std::optional<fs::path> root = package_in_archive(entry.path(), key))
        return found_package{entry.path(), true, downloads, *root};
    } else if (is_plain(entry, fs::file_type::directory)) {
      if (std::optional<fs::path> root = package_in_folder(entry.path(), key))
        return found_package{entry.path(), false, downloads, *root};
    }
  }
  return std::nullopt;
}

// The date a file or folder was last changed, local time, as the question shows it.
std::string shown_date(const fs::path& path) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::file_clock::to_sys(modified(path)).time_since_epoch());
  return QDateTime::fromSecsSinceEpoch(since_epoch.count()).toString("yyyy-MM-dd HH:mm").toStdString();
}

// Fills %1 and %2 in one pass, so a name holding "%2" stays as it is.
std::string filled(const std::string& text, const std::string& first, const std::string& second) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? first : second;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A name not yet taken in `folder`: the name itself, else "name (2).zip", "name (3).zip" ...
fs::path free_name(const fs::path& folder, const fs::path& name) {
  fs::path candidate = folder / name;
  // A link counts as taken, dangling or not; the platform sees one where std::filesystem may not.
  for (int n = 2; platform::is_link(candidate) || fs::exists(candidate); ++n)
    candidate = folder / (utf8(name.stem()) + " (" + std::to_string(n) + ")" + utf8(name.extension()));
  return candidate;
}

// Plans the copy of `folder` (at `relative` below the package folder), folder by folder. Every
// entry is asked of the platform whether it is a link before it is entered: MinGW's
// std::filesystem walks into a junction as into a folder.
void plan_package_folder(const fs::path& folder, const fs::path& relative, std::vector<planned_entry>& plan) {
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const fs::path below = relative / entry.path().filename();
    if (platform::is_link(entry.path()))
      throw std::runtime_error(utf8(entry.path()) + " is a link; a package folder is copied without links");
    if (entry.is_directory()) {
      plan.push_back({below, 0, true});
      plan_package_folder(entry.path(), below, plan);
    } else if (entry.is_regular_file()) {
      plan.push_back({below, static_cast<std::uint64_t>(entry.file_size()), false});
    } else {
      throw std::runtime_error(utf8(entry.path()) + " is neither a file nor a folder");
    }
  }
}

// Copies the package folder with what the client archive's extraction promises: no link is
// followed or copied, and the copy must fit on the drive before anything is written.
void copy_package_folder(const fs::path& from, const fs::path& to) {
  std::vector<planned_entry> plan;
  plan_package_folder(from, {}, plan);
  if (const std::string why = lacking_space(plan, platform::free_space_of(".")); !why.empty())
    throw std::runtime_error(utf8(from) + " cannot be copied: it " + why);
  fs::create_directories(to);
  for (const planned_entry& entry : plan) {
    if (entry.folder) {
      fs::create_directories(to / entry.path);
    } else {
      fs::create_directories((to / entry.path).parent_path());
      platform::copy_file_with_attributes(from / entry.path, to / entry.path);
    }
  }
}

}  // namespace

std::optional<std::string> ese_key(const std::string& name) {
  if (!name.ends_with(".ese")) return std::nullopt;
  return last_characters(name.substr(0, name.size() - 4), 11);
}

std::optional<found_package> find_package(const std::string& key) {
  if (fs::is_directory("Sectorfile"))
    if (std::optional<found_package> found = package_in("Sectorfile", key, false)) return found;
  const fs::path downloads = platform::downloads_folder();
  if (!downloads.empty() && fs::is_directory(downloads)) return package_in(downloads, key, true);
  return std::nullopt;
}

bool install_confirmed(const found_package& package) {
  const std::string name = core::escaped(utf8(package.source.filename()));
  if (!package.in_downloads) {
    // What the notice told the controller to do: no question.
    std::cout << "Sectorfile holds the package " << name << ": installing it without asking." << std::endl;
    return true;
  }
  const bool yes = core::ui().question(core::translate("sectorfile_found_title"),
                                       filled(core::translate("sectorfile_found"), name, shown_date(package.source)));
  if (yes)
    std::cout << "Installing the package " << core::escaped(utf8(package.source)) << " from Downloads." << std::endl;
  else
    std::cout << "The package " << core::escaped(utf8(package.source)) << " in Downloads is not installed."
              << std::endl;
  return yes;
}

fs::path stage_package(const found_package& package, const std::string& key) {
  platform::remove_tree(staging);  // what a start ended half-way left
  try {
    if (package.archive) {
      const std::unique_ptr<core::Progress> progress =
          core::ui().progress(core::program_text("progress_extract_package"));
      extract_archive(package.source, staging,
                      [&](std::uint64_t done, std::uint64_t total) { progress->update(done, total); });
    } else {
      copy_package_folder(package.source, staging);
    }
    const fs::path root = staging / package.root;
    // The names as they landed: made safe, they must still carry the key.
    if (!holds_ese(root, key)) throw std::runtime_error("no \".ese\" file of " + key + " is left once made safe");
    return root;
  } catch (const std::exception& failed) {
    try {
      platform::remove_tree(staging);
    } catch (const std::exception&) {
    }
    throw std::runtime_error("cannot install the sector-file package " + utf8(package.source) + ": " +
                             platform::error_text(failed) + "; Sectorfile is unchanged");
  }
}

void put_package_in_place(const fs::path& staged) {
  set_aside_downloads();
  platform::remove_tree("Sectorfile");
  fs::rename(staged, "Sectorfile");
  if (staged != staging) platform::remove_tree(staging);
  std::cout << "The sector-file package is installed in Sectorfile." << std::endl;
}

void set_aside_downloads() {
  if (!fs::is_directory("Sectorfile") || platform::is_link("Sectorfile")) return;
  std::vector<fs::path> moved;
  for (const fs::directory_entry& entry : entries_of("Sectorfile")) {
    const bool archive = is_plain(entry, fs::file_type::regular) && is_zip_name(entry.path().filename());
    // The folder named after the FIR belongs to the installed package, whatever it holds.
    const bool package = is_plain(entry, fs::file_type::directory) &&
                         entry.path().filename() != fs::path(std::string(core::FIR)) &&
                         package_in_folder(entry.path(), "");
    if (!archive && !package) continue;
    fs::create_directories(set_aside_folder);
    const fs::path to = free_name(set_aside_folder, entry.path().filename());
    fs::rename(entry.path(), to);
    moved.push_back(to);
    std::cout << "Moved " << core::escaped(utf8(entry.path())) << " to " << core::escaped(utf8(to))
              << " instead of deleting it (the newest " << kept_downloads << " there are kept)." << std::endl;
  }
  if (moved.empty()) return;

  // Older downloads go, so the folder does not grow every cycle; what came now always stays.
  std::vector<fs::directory_entry> waiting = entries_of(set_aside_folder);
  newest_first(waiting);
  std::size_t kept = 0;
  for (const fs::directory_entry& entry : waiting) {
    const bool now = std::find(moved.begin(), moved.end(), entry.path()) != moved.end();
    if (now || kept < kept_downloads) {
      ++kept;
      continue;
    }
    platform::remove_tree(entry.path());
    std::cout << "Removed the older download " << core::escaped(utf8(entry.path())) << ": only the newest "
              << kept_downloads << " are kept in " << utf8(set_aside_folder) << "." << std::endl;
  }
}

void installation_sectorfile() {
  std::cout << "Start installing Sectorfile" << std::endl;
  set_aside_downloads();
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
