// Any bytes in the settings file: load_config either refuses them with an error or gives a record
// that survives a write and a second read unchanged.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "settings/store.h"

namespace fs = std::filesystem;

// The settings live in the working folder: give the run a private one (and a private key).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const fs::path dir = fs::temp_directory_path() / ("qkvt-fuzz-" + std::to_string(::getpid()));
  fs::create_directories(dir / "work" / "temp");
  ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  fs::current_path(dir / "work");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(settings::config_path, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  settings::config first;
  try {
    first = settings::load_config();
  } catch (const std::runtime_error&) {
    return 0;
  }
  settings::write_config(first);
  if (settings::load_config() != first) std::abort();
  return 0;
}
