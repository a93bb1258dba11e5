// Any bytes as the client archive: extraction either fails with an error or succeeds, and in both
// cases writes nothing outside its target folder and makes no link.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "install/archive.h"

namespace fs = std::filesystem;

namespace {
fs::path base;
}

// Extraction runs in a private folder: the archive beside the target, nothing else.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  base = fs::temp_directory_path() / ("qkvt-fuzz-archive-" + std::to_string(::getpid())) / "sandbox";
  fs::remove_all(base);
  fs::create_directories(base);
  fs::current_path(base);
  // A small archive may claim gigabytes; a file-size limit keeps the fuzzer's disk use small, and
  // an extraction that meets it fails like one that meets a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{16u << 20, 16u << 20};
  setrlimit(RLIMIT_FSIZE, &limit);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::ofstream(base / "in.zip", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  try {
    install::extract_archive(base / "in.zip", base / "out");
  } catch (const std::exception&) {
    // Refusing is fine; what it left behind is checked all the same.
  }
  for (const auto& entry : fs::recursive_directory_iterator(base.parent_path())) {
    const fs::path relative = entry.path().lexically_relative(base);
    const std::string text = relative.generic_string();
    const bool inside = text == "." || text == "in.zip" || text == "out" || text.rfind("out/", 0) == 0;
    if (!inside || entry.is_symlink()) std::abort();
  }
  fs::remove_all(base / "out");
  return 0;
}
