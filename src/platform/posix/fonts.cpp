// Linux stand-in: the client runs through Wine, whose system font folder lies in its prefix.
#include "platform/fonts.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace platform {

namespace {

std::filesystem::path wine_prefix() {
  const char* prefix = std::getenv("WINEPREFIX");
  std::filesystem::path base;
  if (prefix && *prefix) {
    base = prefix;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* user = ::getpwuid(::getuid());
      if (!user) throw std::runtime_error("cannot find the home folder for the Wine prefix");
      home = user->pw_dir;
    }
    base = std::filesystem::path(home) / ".wine";
  }
  return base;
}

}  // namespace

std::filesystem::path system_font_folder() { return wine_prefix() / "drive_c" / "windows" / "Fonts"; }

// Wine names the user's folder after the Unix user.
std::filesystem::path user_font_folder() {
  const char* name = std::getenv("USER");
  if (!name || !*name) {
    const passwd* user = ::getpwuid(::getuid());
    if (!user) throw std::runtime_error("cannot find the user's name for the Wine prefix");
    name = user->pw_name;
  }
  return wine_prefix() / "drive_c" / "users" / name / "AppData" / "Local" / "Microsoft" / "Windows" / "Fonts";
}

void add_font_to_font_list(const std::filesystem::path& font_file) {
  // Wine loads every font of its Fonts folder when it starts; being there is being listed.
  if (!std::filesystem::is_regular_file(font_file))
    throw std::runtime_error("cannot add the font " + font_file.string() + ": no such file");
}

}  // namespace platform
