// Linux stand-in for the ANSI code page: the locale's Windows code page, converted with iconv.
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform {

namespace {

// The language of a locale name such as "sk_SK.UTF-8" or "sr_RS@latin", and its modifier.
struct locale_name {
  std::string language;
  std::string modifier;
};

locale_name parse(const std::string& name) {
  const std::size_t end = name.find_first_of("_.@");
  const std::size_t at = name.find('@');
  return {name.substr(0, end), at == std::string::npos ? std::string() : name.substr(at + 1)};
}

std::string locale_in_use() {
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return value;
  }
  return "C";
}

bool one_of(const std::string& language, std::initializer_list<const char*> languages) {
  for (const char* l : languages)
    if (language == l) return true;
  return false;
}

// Converts `in` whole from one character set to another; false when a character has no form in
// the target or the input is not text in the source.
bool convert(const std::string& to, const std::string& from, std::string_view in, std::string& out) {
  iconv_t cd = ::iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw std::runtime_error("cannot convert text between " + from + " and " + to + ": " + std::strerror(errno));
  out.assign(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  std::size_t src_left = in.size();
  char* dst = out.data();
  std::size_t dst_left = out.size();
  // Flushing with null input ends any shift state; harmless for the code pages used here.
  const bool ok = ::iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<std::size_t>(-1) &&
                  ::iconv(cd, nullptr, nullptr, &dst, &dst_left) != static_cast<std::size_t>(-1);
  ::iconv_close(cd);
  out.resize(out.size() - dst_left);
  return ok;
}

}  // namespace

std::string ansi_code_page() {
  const locale_name locale = parse(locale_in_use());
  const std::string& l = locale.language;
  if (l == "sr") return locale.modifier == "latin" ? "CP1250" : "CP1251";
  if (one_of(l, {"cs", "sk", "pl", "hu", "sl", "hr", "ro", "sq", "bs"})) return "CP1250";
  if (one_of(l, {"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "ba", "mn", "tg"})) return "CP1251";
  return "CP1252";
}

std::string to_ansi(std::string_view utf8) {
  const std::string code_page = ansi_code_page();
  std::string out;
  if (!convert(code_page, "UTF-8", utf8, out))
    throw std::runtime_error("the text is not UTF-8 or holds a character that the ANSI code page " + code_page +
                             " cannot represent");
  return out;
}

std::string from_ansi(std::string_view ansi) {
  const std::string code_page = ansi_code_page();
  std::string out;
  if (!convert("UTF-8", code_page, ansi, out))
    throw std::runtime_error("the bytes are not text in the ANSI code page " + code_page);
  return out;
}

}  // namespace platform
