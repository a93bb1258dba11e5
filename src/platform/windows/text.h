// UTF-8 <-> UTF-16 for the wide Win32 calls.
#pragma once

#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace platform::win {

inline std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (n <= 0) throw std::runtime_error("text is not valid UTF-8");
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

inline std::string narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// Fills the inserts ("%1", "%2!s!") that a system text keeps when worded without its arguments:
// with `subject` (the file or program the failure is about, UTF-8) in quotes where it is known, else
// with words that stand for it. "Bad EXE format for %1." never reaches anyone with "%1" in it.
inline std::string fill_inserts(std::string text, std::string_view subject) {
  const std::string filler = subject.empty() ? std::string("the file") : "\"" + std::string(subject) + "\"";
  for (std::size_t at = text.find('%'); at != std::string::npos; at = text.find('%', at)) {
    std::size_t end = at + 1;
    if (end < text.size() && text[end] >= '1' && text[end] <= '9') {
      while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
      if (end < text.size() && text[end] == '!') {
        const std::size_t close = text.find('!', end + 1);  // the insert's printf format
        if (close != std::string::npos) end = close + 1;
      }
      text.replace(at, end - at, filler);
      at += filler.size();
    } else {
      at = end < text.size() && text[end] == '%' ? end + 1 : end;  // "%%" is a percent sign
    }
  }
  return text;
}

// The system's text for `code`, with its inserts filled as fill_inserts does.
inline std::string last_error_text(DWORD code = GetLastError(), std::string_view subject = {}) {
  wchar_t* buf = nullptr;
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::string text = n ? narrow(std::wstring_view(buf, n)) : "error " + std::to_string(code);
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return fill_inserts(std::move(text), subject);
}

}  // namespace platform::win
