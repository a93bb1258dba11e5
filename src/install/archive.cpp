#include "install/archive.h"

#include <zip.h>

#include <QChar>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/quote.h"
#include "core/utf8_path.h"

namespace install {

namespace fs = std::filesystem;
using core::path_from_utf8;
using core::utf8;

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
// The port names take the digits 0 to 9 and the superscripts 1, 2 and 3 (given here in UTF-8),
// which Windows counts as digits.
bool is_device_name(std::string_view part) {
  std::string base(part.substr(0, part.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  static const std::unordered_set<std::string> devices = [] {
    std::unordered_set<std::string> names = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* port : {"COM", "LPT"}) {
      for (char digit = '0'; digit <= '9'; ++digit) names.insert(std::string(port) + digit);
      for (const char* superscript : {"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"})
        names.insert(std::string(port) + superscript);
    }
    return names;
  }();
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

// The archive read through one large window: libzip's own file reader seeks three times
// per entry and re-reads its 4 KB buffer, some 20,000 system calls for 5,000 small files.
class window_reader {
 public:
  static constexpr std::size_t window_size = 1024 * 1024;

  // Null when the file cannot be opened; libzip's own reader then says why.
  static zip_source_t* open(const fs::path& file) {
    std::error_code failed;
    const std::uintmax_t size = fs::file_size(file, failed);
    if (failed) return nullptr;
    auto* reader = new window_reader(file, static_cast<std::uint64_t>(size));
    if (!reader->in_.is_open()) {
      delete reader;
      return nullptr;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_function_create(&window_reader::command, reader, &error);
    zip_error_fini(&error);
    if (!source) delete reader;
    return source;
  }

 private:
  window_reader(const fs::path& file, std::uint64_t size) : size_(size) {
    zip_error_init(&error_);
    in_.rdbuf()->pubsetbuf(nullptr, 0);  // the window is the buffer
    in_.open(file, std::ios::binary);
  }
  ~window_reader() { zip_error_fini(&error_); }

  static zip_int64_t command(void* user, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
    auto* self = static_cast<window_reader*>(user);
    switch (cmd) {
      case ZIP_SOURCE_OPEN:
        self->offset_ = 0;
        return 0;
      case ZIP_SOURCE_READ:
        return self->read(static_cast<char*>(data), length);
      case ZIP_SOURCE_CLOSE:
        return 0;
      case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &self->error_);
        if (!st) return -1;
        zip_stat_init(st);
        st->size = self->size_;
        st->valid |= ZIP_STAT_SIZE;
        return sizeof(zip_stat_t);
      }
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&self->error_, data, length);
      case ZIP_SOURCE_FREE:
        delete self;
        return 0;
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t to = zip_source_seek_compute_offset(self->offset_, self->size_, data, length, &self->error_);
        if (to < 0) return -1;
        self->offset_ = static_cast<std::uint64_t>(to);
        return 0;
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(self->offset_);
      case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_SEEKABLE;
      default:
        zip_error_set(&self->error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t read(char* out, zip_uint64_t length) {
    zip_uint64_t given = 0;
    while (given < length && offset_ < size_) {
      if (offset_ < window_start_ || offset_ >= window_start_ + window_.size()) {
        window_.resize(window_size);
        window_start_ = offset_;
        in_.clear();
        in_.seekg(static_cast<std::streamoff>(window_start_));
        in_.read(window_.data(), static_cast<std::streamsize>(window_.size()));
        const auto have = static_cast<std::size_t>(in_.gcount());
        if (have == 0 && in_.bad()) {
          window_.clear();
          zip_error_set(&error_, ZIP_ER_READ, 0);
          return -1;
        }
        window_.resize(have);
        if (have == 0) break;
      }
      const std::uint64_t at = offset_ - window_start_;
      const std::uint64_t n = std::min<std::uint64_t>(length - given, window_.size() - at);
      std::memcpy(out + given, window_.data() + at, static_cast<std::size_t>(n));
      given += n;
      offset_ += n;
    }
    return static_cast<zip_int64_t>(given);
  }

  std::ifstream in_;
  std::uint64_t size_;
  std::uint64_t offset_ = 0;
  std::vector<char> window_;
  std::uint64_t window_start_ = 0;
  zip_error_t error_;
};

// The archive opened for reading; the error code when it cannot be.
zip_t* open_archive(const fs::path& file, const std::string& name, int& code) {
  if (zip_source_t* source = window_reader::open(file)) {
    zip_error_t error;
    zip_error_init(&error);
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    code = zip_error_code_zip(&error);
    zip_error_fini(&error);
    if (!zip) zip_source_free(source);
    return zip;
  }
  return zip_open(name.c_str(), ZIP_RDONLY, &code);
}

// A program stored with a Unix execute bit stays one where the system keeps such a bit (the
// Linux stand-in starts the client directly); Windows has no such bit and ignores this. Every
// other stored permission, type and time is left out on purpose.
void keep_executable(zip_t* zip, zip_uint64_t index, const fs::path& file) {
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(zip, index, 0, &system, &attributes) != 0 || system != ZIP_OPSYS_UNIX) return;
  const std::uint32_t mode = attributes >> 16;
  if ((mode & 0170000) != 0100000 || (mode & 0111) == 0) return;  // a regular file with an execute bit
  std::error_code ignored;
  fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add,
                  ignored);
}

// Saturating: a forged archive may declare sizes near 2^64.
std::uint64_t plus(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
std::uint64_t times(std::uint64_t a, std::uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

// The name's own cost besides its data.
std::uint64_t record_of(const fs::path& path) {
  return plus(entry_record_bytes, times(2, path.filename().native().size()));
}

// The nearest existing folder at or above `target`, and the way down from there to `target`.
std::pair<fs::path, fs::path> existing_base(const fs::path& target) {
  fs::path base = fs::absolute(target), below;
  while (!fs::exists(base) && base.has_relative_path()) {
    if (!base.filename().empty()) below = below.empty() ? base.filename() : base.filename() / below;
    base = base.parent_path();
  }
  return {base, below};
}

std::string generic_utf8(const fs::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// The path as Windows compares names: each character in its simple upper case, as NTFS's table
// gives it, so "Alias.txt" and "ALIAS.TXT" are one file there.
std::u32string windows_name_key(const fs::path& path) {
  std::u32string key;
  for (const char32_t c : QString::fromStdString(generic_utf8(path)).toUcs4()) key += QChar::toUpper(c);
  return key;
}

}  // namespace

std::string lacking_space(const std::vector<planned_entry>& entries, const platform::free_space& space) {
  const std::uint64_t block = std::max<std::uint64_t>(space.block_size, 1);
  std::uint64_t bytes = 0, files = 0;
  std::unordered_set<fs::path::string_type> folders;
  auto count_folders = [&](fs::path folder) {
    for (; !folder.empty() && folders.insert(folder.native()).second; folder = folder.parent_path()) {
      bytes = plus(bytes, plus(block, record_of(folder)));
      ++files;
    }
  };
  for (const planned_entry& entry : entries) {
    if (entry.folder) {
      count_folders(entry.path);
      continue;
    }
    count_folders(entry.path.parent_path());
    const std::uint64_t blocks = std::max<std::uint64_t>(entry.size / block + (entry.size % block != 0), 1);
    bytes = plus(bytes, plus(times(blocks, block), record_of(entry.path)));
    ++files;
  }
  std::string why;
  if (bytes > space.bytes)
    why = "needs " + std::to_string(bytes) + " bytes on the drive in blocks of " + std::to_string(block) +
          " bytes, but only " + std::to_string(space.bytes) + " are free";
  if (files > space.files)
    why += (why.empty() ? "needs " : "; it needs ") + std::to_string(files) +
           " files and folders, but the drive has room for only " + std::to_string(space.files) + " more";
  return why;
}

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
      // Windows refuses these in a name, the control characters 1 to 31 among them.
      for (char& c : part)
        if (c == ':' || c == '<' || c == '>' || c == '|' || c == '"' || c == '?' || c == '*' || (c >= 1 && c <= 31))
          c = '_';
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

namespace {

// The archive opened for reading, with its number of entries; an archive that cannot be read
// that far fails with its name.
std::pair<archive_handle, zip_int64_t> open_entries(const fs::path& archive, const std::string& archive_name) {
  int code = 0;
  archive_handle zip(open_archive(archive, archive_name, code));
  if (!zip) throw std::runtime_error("cannot open " + archive_name + " as a ZIP archive: " + open_error_text(code));
  const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
  if (count < 0) throw std::runtime_error("cannot read the entries of " + archive_name);
  return {std::move(zip), count};
}

}  // namespace

std::vector<std::string> archive_entry_names(const fs::path& archive) {
  const auto [zip, count] = open_entries(archive, utf8(archive));
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (zip_int64_t i = 0; i < count; ++i)
    if (const char* name = zip_get_name(zip.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_STRICT))
      names.push_back(name);
  return names;
}

void extract_archive(const fs::path& archive, const fs::path& target, const extract_progress& progress) {
  const std::string archive_name = utf8(archive);
  const auto [zip, count] = open_entries(archive, archive_name);

  // An archive that would fill the drive, with its bytes or with its number of files, says so
  // before anything is written; the target is measured from the nearest folder that exists.
  const auto [base, below] = existing_base(target);
  std::vector<planned_entry> plan;
  plan.reserve(static_cast<std::size_t>(count));
  std::uint64_t total = 0;
  std::unordered_set<std::u32string> file_names;
  for (zip_int64_t i = 0; i < count; ++i) {
    const auto index = static_cast<zip_uint64_t>(i);
    zip_stat_t st;
    const char* raw_name = zip_get_name(zip.get(), index, ZIP_FL_ENC_STRICT);
    if (!raw_name || zip_stat_index(zip.get(), index, 0, &st) != 0) continue;  // the extraction says why
    const std::uint64_t size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    total = plus(total, size);
    const std::string_view name = raw_name;
    const fs::path relative = entry_path(name);
    const bool folder = !name.empty() && name.back() == '/';
    // Two files of one name: which copy the user got would depend on the order in the archive.
    if (!folder && !relative.empty() && !file_names.insert(windows_name_key(relative)).second)
      throw std::runtime_error(archive_name + " names the file " + core::quoted(generic_utf8(relative)) +
                               " twice (letters' case ignored, as Windows ignores it); nothing was extracted");
    plan.push_back({below / relative, size, folder});
  }
  if (const std::string why = lacking_space(plan, platform::free_space_of(base)); !why.empty())
    throw std::runtime_error(archive_name + " cannot be extracted into " + utf8(target) + ": it " + why);
  plan = {};
  file_names = {};

  fs::create_directories(target);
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
      return std::runtime_error(archive_name + ": entry " + core::quoted(name) + ": " + why);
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
    // Opened by its name, which is safe only because the name is new: both callers extract into a
    // folder they have just deleted ("Euroscope", "Sectorfile.new"), names are unique (refused
    // twice above) and the extraction makes no links, so nothing can stand here to write through.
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
    keep_executable(zip.get(), index, file);
  }
}

}  // namespace install
