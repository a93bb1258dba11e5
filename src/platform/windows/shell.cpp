// The Windows shell: Explorer for folders, the default browser for addresses.
#include "platform/shell.h"

#include <windows.h>
#include <shellapi.h>

#include <stdexcept>

#include "platform/windows/text.h"

namespace platform {
namespace {

// Quotes one argument by the rules CommandLineToArgvW reverses, so a path with blanks or quotes
// stays a single argument.
std::wstring quote_argument(const std::wstring& arg) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
      backslashes = 0;
    } else {
      backslashes = 0;
    }
    out += c;
  }
  out.append(backslashes, L'\\');
  out += L'"';
  return out;
}

class WindowsShell final : public Shell {
 public:
  void open_folder_and_wait(const std::string& folder) override {
    std::wstring command = L"explorer " + quote_argument(win::widen(folder));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
      throw std::runtime_error("cannot start explorer: " + win::last_error_text());
    WaitForSingleObject(pi.hProcess, INFINITE);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  void open_url(const std::string& url) override {
    ShellExecuteW(nullptr, L"open", win::widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  }
};

}  // namespace

std::unique_ptr<Shell> make_system_shell() { return std::make_unique<WindowsShell>(); }

}  // namespace platform
