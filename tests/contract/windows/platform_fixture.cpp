#include "contract/platform_fixture.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <stdexcept>
#include <string>

#include "platform/console.h"
#include "platform/fonts.h"

namespace contract {

namespace fs = std::filesystem;

namespace {

bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

fs::path own_folder() {
  wchar_t buffer[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
  return fs::path(std::wstring(buffer, n)).parent_path();
}

std::string utf8(const std::wstring& wide) {
  const fs::path p(wide);
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

void check(HRESULT hr, const char* what) {
  if (FAILED(hr)) throw std::runtime_error(std::string("reading the shortcut: ") + what + " failed");
}

}  // namespace

std::string expected_secret_scheme() { return "dpapi"; }

bool folder_read_only_is_carried() { return true; }

std::string folder_read_only_unsupported() {
  return under_wine() ? "Wine 8 keeps no read-only attribute on folders" : "";
}

// A folder opens only with backup semantics.
void age_folder(const fs::path& folder) {
  HANDLE handle = CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open a folder to age it");
  FILETIME written{};
  bool done = GetFileTime(handle, nullptr, nullptr, &written);
  ULARGE_INTEGER value{};
  value.LowPart = written.dwLowDateTime;
  value.HighPart = written.dwHighDateTime;
  value.QuadPart -= 36'000'000'000ULL;  // an hour in 100-ns steps
  written.dwLowDateTime = value.LowPart;
  written.dwHighDateTime = value.HighPart;
  done = done && SetFileTime(handle, nullptr, nullptr, &written);
  CloseHandle(handle);
  if (!done) throw std::runtime_error("cannot age a folder");
}

fs::path executable_with_version() { return own_folder() / "versioned.exe"; }

fs::path helper_program() { return own_folder() / "qkvt-helper.exe"; }

// Wine shows the Linux file system as drive Z:.
fs::path real_font_file() { return L"Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf"; }

// The lane's Wine prefix is its own already.
void use_own_font_folder() { fs::create_directories(platform::system_font_folder()); }

// The recording explorer.exe is built beside the test program, and a start by command line looks
// there before the system folder.
void install_recording_file_manager() {}

std::pair<std::string, std::string> shortcut_target_and_folder(const fs::path& link) {
  check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), "CoInitializeEx");
  IShellLinkW* shortcut = nullptr;
  IPersistFile* file = nullptr;
  std::pair<std::string, std::string> out;
  try {
    check(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                           reinterpret_cast<void**>(&shortcut)),
          "CoCreateInstance");
    check(shortcut->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)), "QueryInterface");
    check(file->Load(link.c_str(), STGM_READ), "Load");
    wchar_t buffer[MAX_PATH] = {};
    check(shortcut->GetPath(buffer, MAX_PATH, nullptr, SLGP_RAWPATH), "GetPath");
    out.first = utf8(buffer);
    check(shortcut->GetWorkingDirectory(buffer, MAX_PATH), "GetWorkingDirectory");
    out.second = utf8(buffer);
  } catch (...) {
    if (file) file->Release();
    if (shortcut) shortcut->Release();
    CoUninitialize();
    throw;
  }
  file->Release();
  shortcut->Release();
  CoUninitialize();
  return out;
}

std::optional<std::string> console_line_after(const std::vector<std::string>& pieces) {
  FreeConsole();
  if (!AllocConsole()) throw std::runtime_error("cannot open a console");
  const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (screen == INVALID_HANDLE_VALUE || !GetConsoleMode(screen, &mode)) {
    // Wine without a display opens a console that has no screen to read back.
    if (screen != INVALID_HANDLE_VALUE) CloseHandle(screen);
    FreeConsole();
    return std::nullopt;
  }
  const HANDLE before = GetStdHandle(STD_OUTPUT_HANDLE);
  SetStdHandle(STD_OUTPUT_HANDLE, screen);
  for (const std::string& piece : pieces) platform::write_console(platform::console_stream::output, piece);
  SetStdHandle(STD_OUTPUT_HANDLE, before);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(screen, &info);
  // Everything from the top of the buffer to the cursor, as the console keeps it.
  const DWORD cells = static_cast<DWORD>(info.dwCursorPosition.Y) * info.dwSize.X + info.dwCursorPosition.X;
  std::wstring text(cells, L' ');
  DWORD read = 0;
  if (cells) ReadConsoleOutputCharacterW(screen, text.data(), cells, COORD{0, 0}, &read);
  CloseHandle(screen);
  FreeConsole();
  text.resize(read);
  while (!text.empty() && text.back() == L' ') text.pop_back();
  return utf8(text);
}

}  // namespace contract
