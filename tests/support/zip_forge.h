// Real ZIP archives written by libzip, and the ways a damaged or hostile one differs.
#pragma once

#include <unistd.h>
#include <zip.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/files.h"

namespace testing_support {

struct zip_entry {
  std::string name;
  std::string data;
  bool folder = false;
  zip_flags_t encoding = ZIP_FL_ENC_UTF_8;  // how `name` is given; CP437 names are stored unflagged
  bool stored = false;                      // no compression, so the bytes can be found and damaged
  std::time_t mtime = 0;                    // stored time; 0: the time of writing
  std::uint32_t unix_mode = 0;              // stored Unix type and permissions; 0: none
};

// A real ZIP archive written by libzip, as bytes.
inline std::string make_zip(const std::vector<zip_entry>& entries) {
  const fs::path file = fs::temp_directory_path() / ("qkvt-zip-" + std::to_string(::getpid()) + ".zip");
  fs::remove(file);
  int code = 0;
  zip_t* archive = zip_open(file.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
  if (!archive) throw std::runtime_error("cannot create a test archive");
  for (const zip_entry& e : entries) {
    zip_int64_t index;
    if (e.folder) {
      index = zip_dir_add(archive, e.name.c_str(), e.encoding);
    } else {
      zip_source_t* source = zip_source_buffer(archive, e.data.data(), e.data.size(), 0);
      index = zip_file_add(archive, e.name.c_str(), source, e.encoding);
      if (index < 0) zip_source_free(source);
    }
    if (index < 0) throw std::runtime_error("cannot add " + e.name + ": " + zip_strerror(archive));
    const auto at = static_cast<zip_uint64_t>(index);
    if (e.stored) zip_set_file_compression(archive, at, ZIP_CM_STORE, 0);
    if (e.mtime) zip_file_set_mtime(archive, at, e.mtime, 0);
    if (e.unix_mode) zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, e.unix_mode << 16);
  }
  if (zip_close(archive) != 0) throw std::runtime_error("cannot write a test archive");
  std::string bytes = read_file(file);
  fs::remove(file);
  return bytes;
}

inline std::uint16_t get16(const std::string& b, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
inline std::uint32_t get32(const std::string& b, std::size_t at) {
  return get16(b, at) | std::uint32_t(get16(b, at + 2)) << 16;
}
inline void put16(std::string& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<char>(v & 0xff);
  b[at + 1] = static_cast<char>(v >> 8);
}

// Offsets of an entry's central directory record and local header in an archive.
struct entry_headers {
  std::size_t central, local;
};
inline entry_headers find_entry(const std::string& zip, const std::string& name) {
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    const std::size_t length = get16(zip, at + 28);
    if (zip.compare(at + 46, length, name) == 0) return {at, get32(zip, at + 42)};
  }
  throw std::runtime_error("no entry " + name);
}

// Marks an entry as enciphered (general purpose bit 0), as an encrypting tool would.
inline void mark_enciphered(std::string& zip, const std::string& name) {
  const entry_headers h = find_entry(zip, name);
  put16(zip, h.central + 8, get16(zip, h.central + 8) | 1);
  put16(zip, h.local + 6, get16(zip, h.local + 6) | 1);
}

// Gives an entry a compression method that libzip cannot decompress (6: imploded).
inline void set_method(std::string& zip, const std::string& name, std::uint16_t method) {
  const entry_headers h = find_entry(zip, name);
  put16(zip, h.central + 10, method);
  put16(zip, h.local + 8, method);
}

// Gives an entry other raw name bytes of the same length, without touching its flags: how a tool
// that knows nothing of encodings writes names.
inline void rename_raw(std::string& zip, const std::string& name, const std::string& raw) {
  if (raw.size() != name.size()) throw std::invalid_argument("rename_raw keeps the length");
  const entry_headers h = find_entry(zip, name);
  zip.replace(h.central + 46, raw.size(), raw);
  zip.replace(h.local + 30, raw.size(), raw);
}

inline void put32(std::string& b, std::size_t at, std::uint32_t v) {
  put16(b, at, static_cast<std::uint16_t>(v & 0xffff));
  put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}

// Gives an entry another uncompressed size in both its headers, as a hostile archive would.
inline void set_declared_size(std::string& zip, const std::string& name, std::uint32_t size) {
  const entry_headers h = find_entry(zip, name);
  put32(zip, h.central + 24, size);
  put32(zip, h.local + 22, size);
}

// Changes one byte of a stored entry's data, so its checksum no longer matches.
inline void damage_data(std::string& zip, const std::string& name) {
  const entry_headers h = find_entry(zip, name);
  const std::size_t data = h.local + 30 + get16(zip, h.local + 26) + get16(zip, h.local + 28);
  zip[data] = static_cast<char>(zip[data] ^ 0x20);
}

}  // namespace testing_support
