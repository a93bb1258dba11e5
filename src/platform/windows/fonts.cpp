// Windows: the fixed system font folder or the user's own, AddFontResourceW for this session and
// the Fonts registry entry so that the font is still there after the next logon.
#include "platform/fonts.h"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <stdexcept>
#include <string>

#include "platform/windows/text.h"

namespace platform {
namespace {

constexpr const wchar_t* fonts_key = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

bool set_font_entry(HKEY root, const std::wstring& name, const std::wstring& value) {
  const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
  return RegSetKeyValueW(root, fonts_key, name.c_str(), REG_SZ, value.c_str(), bytes) == ERROR_SUCCESS;
}

bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::filesystem::path system_font_folder() { return L"C:\\Windows\\Fonts"; }

std::filesystem::path user_font_folder() {
  wchar_t* local = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &local);
  if (FAILED(hr)) {
    CoTaskMemFree(local);
    throw std::runtime_error("cannot find the user's local application data folder: " +
                             win::last_error_text(static_cast<DWORD>(hr)));
  }
  std::filesystem::path folder = std::filesystem::path(local) / L"Microsoft" / L"Windows" / L"Fonts";
  CoTaskMemFree(local);
  return folder;
}

void add_font_to_font_list(const std::filesystem::path& font_file) {
  if (AddFontResourceW(font_file.c_str()) == 0)
    throw std::runtime_error("cannot add the font " + win::narrow(font_file.native()) + " to the font list");
  // The machine-wide entry names a file inside the system Fonts folder; the user's own entry takes
  // a full path, and keeps a font of the user's folder (or one the machine's entry refused) for
  // this user.
  const std::wstring name = font_file.stem().native() + L" (TrueType)";
  const bool in_system_folder = same_folder(font_file.parent_path(), system_font_folder());
  if (!(in_system_folder && set_font_entry(HKEY_LOCAL_MACHINE, name, font_file.filename().native())) &&
      !set_font_entry(HKEY_CURRENT_USER, name, font_file.native()))
    throw std::runtime_error("cannot record the font " + win::narrow(font_file.native()) + " in the registry");
  SendNotifyMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

}  // namespace platform
