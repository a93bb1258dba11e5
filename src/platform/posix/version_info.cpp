// Reads the launcher's version note from an ELF file, checking every offset against the file size:
// the file at exe_path may be anything.
#include "platform/version_info.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace platform {
namespace {

template <typename T>
bool read_at(const std::string& data, std::uint64_t offset, T& out) {
  if (offset > data.size() || data.size() - offset < sizeof(T)) return false;
  std::memcpy(&out, data.data() + offset, sizeof(T));
  return true;
}

std::uint64_t align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

std::optional<file_version> find_note(const std::string& data, std::uint64_t offset, std::uint64_t size) {
  if (offset > data.size() || size > data.size() - offset) return std::nullopt;
  const std::uint64_t end = offset + size;
  const std::size_t name_len = sizeof version_note_name;  // includes the terminating zero
  while (end - offset >= sizeof(Elf64_Nhdr)) {
    Elf64_Nhdr hdr;  // same layout as Elf32_Nhdr
    read_at(data, offset, hdr);
    const std::uint64_t name_at = offset + sizeof hdr;
    const std::uint64_t desc_at = name_at + align4(hdr.n_namesz);
    const std::uint64_t next = desc_at + align4(hdr.n_descsz);
    if (next > end) return std::nullopt;
    if (hdr.n_type == version_note_type && hdr.n_namesz == name_len && hdr.n_descsz == 8 &&
        std::memcmp(data.data() + name_at, version_note_name, name_len) == 0) {
      file_version v;
      std::memcpy(v.data(), data.data() + desc_at, 8);
      return v;
    }
    offset = next;
  }
  return std::nullopt;
}

template <typename Ehdr, typename Shdr>
std::optional<file_version> scan_sections(const std::string& data) {
  Ehdr eh;
  if (!read_at(data, 0, eh) || eh.e_shentsize != sizeof(Shdr)) return std::nullopt;
  for (std::uint64_t i = 0; i < eh.e_shnum; ++i) {
    Shdr sh;
    if (!read_at(data, eh.e_shoff + i * sizeof(Shdr), sh)) return std::nullopt;
    if (sh.sh_type != SHT_NOTE) continue;
    if (auto v = find_note(data, sh.sh_offset, sh.sh_size)) return v;
  }
  return std::nullopt;
}

}  // namespace

std::optional<file_version> read_file_version(const std::filesystem::path& executable) {
  std::ifstream in(executable, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (data.size() < EI_NIDENT || std::memcmp(data.data(), ELFMAG, SELFMAG) != 0) return std::nullopt;
  if (data[EI_DATA] != ELFDATA2LSB) return std::nullopt;  // the launcher is only built little-endian
  if (data[EI_CLASS] == ELFCLASS64) return scan_sections<Elf64_Ehdr, Elf64_Shdr>(data);
  if (data[EI_CLASS] == ELFCLASS32) return scan_sections<Elf32_Ehdr, Elf32_Shdr>(data);
  return std::nullopt;
}

}  // namespace platform
