// Linux stand-in: the XDG user directory for downloads, as xdg-user-dir reads it.
#include "platform/folders.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// The value of XDG_DOWNLOAD_DIR in user-dirs.dirs: a quoted "$HOME/..." or absolute path. Empty
// when the file or the line is missing or of another form; "$HOME" alone means the entry is
// switched off.
fs::path configured_downloads(const fs::path& home) {
  std::string config = environment("XDG_CONFIG_HOME");
  const fs::path file =
      (config.empty() || config.front() != '/' ? home / ".config" : fs::path(config)) / "user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    const std::string prefix = "XDG_DOWNLOAD_DIR=\"";
    if (line.rfind(prefix, 0) != 0) continue;
    const std::size_t end = line.find('"', prefix.size());
    if (end == std::string::npos) return {};
    std::string value = line.substr(prefix.size(), end - prefix.size());
    if (value.rfind("$HOME", 0) == 0) {
      std::string rest = value.substr(5);
      while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
      if (rest.empty()) return {};
      return home / rest;
    }
    if (!value.empty() && value.front() == '/') return value;
    return {};
  }
  return {};
}

}  // namespace

fs::path downloads_folder() {
  const std::string home = environment("HOME");
  if (home.empty()) return {};
  if (fs::path configured = configured_downloads(home); !configured.empty()) return configured;
  return fs::path(home) / "Downloads";
}

}  // namespace platform
