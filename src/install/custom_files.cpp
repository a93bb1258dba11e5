#include "install/custom_files.h"

#include <iostream>

#include "core/constants.h"
#include "core/utf8_path.h"
#include "platform/copy.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/shell.h"

namespace install {

namespace fs = std::filesystem;
using core::utf8;

namespace {

std::string describe(const fs::path& source, const fs::path& target, const std::vector<copy_failure>& failures) {
  std::string text = "cannot lay " + utf8(source) + " over " + utf8(target) + ": " + std::to_string(failures.size()) +
                     (failures.size() == 1 ? " entry" : " entries") + " failed";
  for (const copy_failure& f : failures) text += "\n  " + utf8(f.source) + " -> " + utf8(f.target) + ": " + f.reason;
  return text;
}

void copy_file_entry(const fs::path& source, const fs::path& target) {
  try {
    platform::copy_file_with_attributes(source, target);
  } catch (const fs::filesystem_error&) {
    // A link standing there is replaced, never written through. A file that meets a folder of its
    // own name goes into that folder. Asked only now: both are rare, and a look before every copy
    // would cost as much as the copy itself.
    if (platform::is_link(target)) {
      platform::remove_tree(target);
      platform::copy_file_with_attributes(source, target);
      return;
    }
    if (!fs::is_directory(target)) throw;
    platform::copy_file_with_attributes(source, target / source.filename());
  }
}

// A real folder at `dst`. A link standing there is replaced, never followed: the overlay writes
// inside the target tree only. Links are asked of the platform, as MinGW's std::filesystem does
// not see them on Windows.
void make_folder(const fs::path& dst) {
  if (platform::is_link(dst)) platform::remove_tree(dst);
  else if (fs::is_directory(dst)) return;
  fs::create_directory(dst);
}

// A folder of the source, not a link to one elsewhere (which could lead back into itself).
bool is_real_folder(const fs::directory_entry& entry) {
  return !platform::is_link(entry.path()) && entry.is_directory();
}

// Merges one folder's tree. Failures of its entries are noted and the merge goes on; failing to
// make the target folder or to list the source throws, for the caller to note or raise.
void merge_tree(const fs::path& src, const fs::path& dst, std::vector<copy_failure>& failures) {
  make_folder(dst);
  for (const fs::directory_entry& entry : fs::directory_iterator(src)) {
    const fs::path source = entry.path();
    const fs::path target = dst / source.filename();
    try {
      if (is_real_folder(entry))
        merge_tree(source, target, failures);
      else
        copy_file_entry(source, target);
    } catch (const std::exception& e) {
      failures.push_back({source, target, platform::error_text(e)});
    }
  }
  // Last, so that copying into the folder does not change its times again.
  try {
    platform::copy_folder_times_and_read_only(src, dst);
  } catch (const std::exception&) {
    // A folder whose times cannot be set is still a complete copy.
  }
}

}  // namespace

copy_failures::copy_failures(const fs::path& source, const fs::path& target, std::vector<copy_failure> list)
    : std::runtime_error(describe(source, target, list)), failures(std::move(list)) {}

void copy_ownfolder(const fs::path& src, const fs::path& dst) {
  if (!fs::exists(dst)) fs::create_directories(dst);
  for (const fs::directory_entry& entry : fs::directory_iterator(src)) {
    const fs::path source = entry.path();
    const fs::path target = dst / source.filename();
    if (!is_real_folder(entry)) {
      copy_file_entry(source, target);
      continue;
    }
    make_folder(target);
    std::vector<copy_failure> failures;
    merge_tree(source, target, failures);
    if (!failures.empty()) throw copy_failures(source, target, std::move(failures));
  }
}

void custom_files() {
  // Absolute and joined with the platform's separator: explorer gets one unambiguous argument.
  const fs::path folder = fs::current_path() / "Customfiles" / std::string(core::FIR);
  const std::string text = utf8(folder);
  if (fs::is_directory(folder))
    platform::shell().open_folder_and_wait(text);
  else
    std::cout << "Der Ordner " << text << " existiert nicht." << std::endl;
}

}  // namespace install
