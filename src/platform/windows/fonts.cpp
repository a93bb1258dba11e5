// Windows: the fixed system font folder, AddFontResourceW for this session and the Fonts registry
// entry so that the font is still there after the next logon.
#include "platform/fonts.h"

#include <windows.h>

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

}  // namespace

std::filesystem::path system_font_folder() { return L"C:\\Windows\\Fonts"; }

void add_font_to_font_list(const std::filesystem::path& font_file) {
  if (AddFontResourceW(font_file.c_str()) == 0)
    throw std::runtime_error("cannot add the font " + win::narrow(font_file.native()) + " to the font list");
  // The machine-wide entry names the file inside the Fonts folder; without the right to write it,
  // the user's own entry, which takes a full path, keeps the font for this user.
  const std::wstring name = font_file.stem().native() + L" (TrueType)";
  if (!set_font_entry(HKEY_LOCAL_MACHINE, name, font_file.filename().native()) &&
      !set_font_entry(HKEY_CURRENT_USER, name, font_file.native()))
    throw std::runtime_error("cannot record the font " + win::narrow(font_file.native()) + " in the registry");
  SendNotifyMessageW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0);
}

}  // namespace platform
