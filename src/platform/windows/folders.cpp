// Windows: the user's Downloads known folder, wherever the user has moved it.
#include "platform/folders.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

std::filesystem::path downloads_folder() {
  wchar_t* folder = nullptr;
  // KF_FLAG_DONT_VERIFY: the folder is only looked into, never created for this.
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_Downloads, KF_FLAG_DONT_VERIFY, nullptr, &folder);
  std::filesystem::path found;
  if (SUCCEEDED(hr) && folder) found = folder;
  CoTaskMemFree(folder);
  return found;
}

}  // namespace platform
