// The user's own versions of package files: the overlay of "Customfiles" over "Sectorfile", and
// the Custom Files button.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace install {

struct copy_failure {
  std::filesystem::path source;
  std::filesystem::path target;
  std::string reason;
};

// Everything that went wrong while one folder's tree was merged, raised once the rest of that
// tree is copied.
struct copy_failures : std::runtime_error {
  copy_failures(const std::filesystem::path& source, const std::filesystem::path& target,
                std::vector<copy_failure> failures);
  std::vector<copy_failure> failures;
};

// Lays the tree `src` over `dst`: files replace their namesakes (a file meeting a folder goes
// inside it), folders merge, nothing in `dst` is deleted. A failure on an entry directly under
// `src` ends the copy at once; inside a folder's tree failures are collected and thrown together
// as copy_failures when that tree is done.
void copy_ownfolder(const std::filesystem::path& src, const std::filesystem::path& dst);

// The Custom Files button: shows Customfiles/{FIR} in the file manager and waits for it, or prints
// that the folder does not exist.
void custom_files();

}  // namespace install
