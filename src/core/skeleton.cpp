#include "core/skeleton.h"

#include <filesystem>
#include <string>

#include "core/constants.h"

namespace core {

namespace fs = std::filesystem;

void ensure_skeleton() {
  const fs::path own = fs::path("Customfiles") / std::string(FIR);
  for (const fs::path& folder : {fs::path("temp"), fs::path("Customfiles"), own, own / "Alias", own / "ASR",
                                 own / "Plugins", own / "Settings", own / "Sounds"}) {
    // create_directory, not create_directories: the order above already makes every parent first,
    // and an existing file in the way must fail rather than be mistaken for a folder.
    if (!fs::is_directory(folder)) fs::create_directory(folder);
  }
}

}  // namespace core
