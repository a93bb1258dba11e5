// Linux stand-in for DPAPI: XSalsa20-Poly1305 with a random key that only this user can read.
#include "platform/secrets.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/files.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::path key_file() {
  fs::path base;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    base = fs::path(home) / ".local" / "share";
  } else {
    throw std::runtime_error("secret protection: neither XDG_DATA_HOME nor HOME is set");
  }
  return base / "qkvt-launcher" / "secret.key";
}

void init_sodium() {
  if (sodium_init() < 0) throw std::runtime_error("secret protection: libsodium failed to start");
}

bool read_key(const fs::path& file, unsigned char (&key)[crypto_secretbox_KEYBYTES]) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, key, sizeof key);
  ::close(fd);
  return n == static_cast<ssize_t>(sizeof key);
}

// Creates the key on first use. The new key is written under a unique name and linked into
// place, so two launchers starting at once agree on one key instead of overwriting each other.
void load_or_create_key(unsigned char (&key)[crypto_secretbox_KEYBYTES]) {
  const fs::path file = key_file();
  if (read_key(file, key)) return;
  fs::create_directories(file.parent_path());
  ::chmod(file.parent_path().c_str(), 0700);
  // Named by the one rule for temporaries and locked while written, so that what a kill leaves
  // here goes at the next creation.
  remove_stale_temporaries(file);
  std::string tmp = file.string() + temporary_marker + std::string(temporary_unique_length, 'X');
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "secret protection: " + tmp);
  ::flock(fd, LOCK_EX);
  ::fchmod(fd, 0600);
  randombytes_buf(key, sizeof key);
  bool written = ::write(fd, key, sizeof key) == static_cast<ssize_t>(sizeof key) && ::fsync(fd) == 0;
  ::close(fd);
  int linked = written ? ::link(tmp.c_str(), file.c_str()) : -1;
  int link_errno = errno;
  ::unlink(tmp.c_str());
  if (!written) throw std::runtime_error("secret protection: cannot write " + file.string());
  if (linked != 0 && link_errno != EEXIST)
    throw std::system_error(link_errno, std::generic_category(), "secret protection: " + file.string());
  if (!read_key(file, key)) throw std::runtime_error("secret protection: cannot read " + file.string());
}

}  // namespace

std::string_view secret_scheme() { return "sodium"; }

std::string protect_secret(std::string_view clear) {
  init_sodium();
  unsigned char key[crypto_secretbox_KEYBYTES];
  load_or_create_key(key);
  std::string blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size(), '\0');
  auto* out = reinterpret_cast<unsigned char*>(blob.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(clear.data()),
                        clear.size(), out, key);
  sodium_memzero(key, sizeof key);
  return blob;
}

std::optional<std::string> unprotect_secret(std::string_view blob) {
  if (blob.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) return std::nullopt;
  init_sodium();
  unsigned char key[crypto_secretbox_KEYBYTES];
  if (!read_key(key_file(), key)) return std::nullopt;
  const auto* in = reinterpret_cast<const unsigned char*>(blob.data());
  std::string clear(blob.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()), in + crypto_secretbox_NONCEBYTES,
                                      blob.size() - crypto_secretbox_NONCEBYTES, in, key);
  sodium_memzero(key, sizeof key);
  if (rc != 0) return std::nullopt;
  return clear;
}

}  // namespace platform
