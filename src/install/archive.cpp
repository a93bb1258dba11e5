#include "install/archive.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <vector>

#include "install/utf8_path.h"

namespace install {

namespace fs = std::filesystem;

namespace {

struct archive_closer {
  void operator()(zip_t* archive) const { zip_discard(archive); }  // read-only: nothing to write back
};
struct entry_closer {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using archive_handle = std::unique_ptr<zip_t, archive_closer>;
using entry_handle = std::unique_ptr<zip_file_t, entry_closer>;

bool is_separator(char c) { return c == '/' || c == '\\'; }

// Windows opens a device, not a file, for these names, whatever the extension: "NUL.txt" too.
bool is_device_name(std::string_view part) {
  std::string base(part.substr(0, part.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static const std::unordered_set<std::string> devices = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6",    "COM7",    "COM8",
      "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9", "CONIN$", "CONOUT$"};
  return devices.count(base) != 0;
}
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string open_error_text(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

}  // namespace

fs::path entry_path(std::string_view name) {
  std::size_t start = 0;
  if (name.size() >= 2 && is_ascii_letter(name[0]) && name[1] == ':') {
    start = 2;  // drive letter
  } else if (name.size() > 2 && is_separator(name[0]) && is_separator(name[1]) && !is_separator(name[2])) {
    // share prefix: two separators, the server, the share
    std::size_t server_end = 2;
    while (server_end < name.size() && !is_separator(name[server_end])) ++server_end;
    std::size_t share_end = server_end < name.size() ? server_end + 1 : server_end;
    while (share_end < name.size() && !is_separator(name[share_end])) ++share_end;
    start = share_end;
  }
  fs::path out;
  std::string part;
  auto finish_part = [&] {
    if (part != "." && part != "..") {
      for (char& c : part)
        if (c == ':' || c == '<' || c == '>' || c == '|' || c == '"' || c == '?' || c == '*') c = '_';
      while (!part.empty() && (part.back() == ' ' || part.back() == '.')) part.pop_back();
      if (is_device_name(part)) part.insert(0, "_");
      if (!part.empty()) out /= path_from_utf8(part);
    }
    part.clear();
  };
  for (std::size_t i = start; i < name.size(); ++i) {
    if (is_separator(name[i]))
      finish_part();
    else
      part += name[i];
  }
  finish_part();
  return out;
}

void extract_archive(const fs::path& archive, const fs::path& target, const extract_progress& progress) {
  const std::string archive_name = utf8(archive);
  int code = 0;
  archive_handle zip(zip_open(archive_name.c_str(), ZIP_RDONLY, &code));
  if (!zip) throw std::runtime_error("cannot open " + archive_name + " as a ZIP archive: " + open_error_text(code));
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) throw std::runtime_error("cannot read the entries of " + archive_name);

  std::uint64_t total = 0;
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(i), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
      total += st.size;
  }

  fs::create_directories(target);
  // An archive that would fill the disk says so before a byte is written.
  if (const fs::space_info space = fs::space(target); total > space.available)
    throw std::runtime_error(archive_name + " needs " + std::to_string(total) + " bytes, but " + utf8(target) +
                             " has only " + std::to_string(space.available) + " free");
  std::unordered_set<fs::path::string_type> made;  // folders known to exist, to spare the checks
  auto make_folder = [&](const fs::path& folder) {
    if (made.insert(folder.native()).second) fs::create_directories(folder);
  };
  std::vector<char> block(256 * 1024);
  std::uint64_t done = 0;

  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    // Strict: UTF-8 only when the entry is flagged so, code page 437 otherwise; given as UTF-8.
    const char* raw_name = zip_get_name(zip.get(), index, ZIP_FL_ENC_STRICT);
    if (!raw_name)
      throw std::runtime_error(archive_name + ": cannot read the name of entry " + std::to_string(i) + ": " +
                               zip_strerror(zip.get()));
    const std::string name = raw_name;
    auto fail = [&](const std::string& why) -> std::runtime_error {
      return std::runtime_error(archive_name + ": entry \"" + name + "\": " + why);
    };
    zip_stat_t st;
    if (zip_stat_index(zip.get(), index, 0, &st) != 0) throw fail(zip_strerror(zip.get()));
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) throw fail("it is enciphered");
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
      throw fail("compression method " + std::to_string(st.comp_method) + " is not supported");

    const fs::path relative = entry_path(name);
    if (!name.empty() && name.back() == '/') {
      make_folder(relative.empty() ? target : target / relative);
      continue;
    }
    if (relative.empty()) throw fail("no file name is left once the path is made safe");
    const fs::path file = target / relative;
    make_folder(file.parent_path());

    entry_handle entry(zip_fopen_index(zip.get(), index, 0));
    if (!entry) throw fail(zip_strerror(zip.get()));
    std::ofstream out;
    out.rdbuf()->pubsetbuf(nullptr, 0);  // blocks are large already
    out.open(file, std::ios::binary | std::ios::trunc);
    if (!out) throw fail("cannot write " + utf8(file));
    // A failing entry leaves no half-written file.
    auto abandon = [&](const std::string& why) {
      out.close();
      std::error_code ignored;
      fs::remove(file, ignored);
      return fail(why);
    };
    const std::uint64_t declared = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    std::uint64_t written = 0;
    for (;;) {
      const zip_int64_t n = zip_fread(entry.get(), block.data(), block.size());
      if (n < 0) throw abandon(zip_file_strerror(entry.get()));
      if (n == 0) break;
      written += static_cast<std::uint64_t>(n);
      if (written > declared) throw abandon("it inflates beyond its declared size of " + std::to_string(declared));
      if (!out.write(block.data(), static_cast<std::streamsize>(n))) throw abandon("cannot write " + utf8(file));
      done += static_cast<std::uint64_t>(n);
      if (progress) progress(done, total);
    }
    out.close();
    if (!out) throw abandon("cannot write " + utf8(file));
  }
}

}  // namespace install
