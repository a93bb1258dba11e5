// The locale variables that pick the Linux stand-in's ANSI code page, set for one test.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace testing_support {

// Sets LC_ALL, LC_CTYPE and LANG (an empty value unsets the variable) and puts the old values back
// when it goes.
class LocaleVariables {
 public:
  LocaleVariables(const std::string& lc_all, const std::string& lc_ctype, const std::string& lang) {
    set("LC_ALL", lc_all, saved_[0]);
    set("LC_CTYPE", lc_ctype, saved_[1]);
    set("LANG", lang, saved_[2]);
  }
  // The usual case: the language alone, as most desktops set it.
  explicit LocaleVariables(const std::string& lang) : LocaleVariables("", "", lang) {}
  ~LocaleVariables() {
    const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (int i = 0; i < 3; ++i) {
      if (saved_[i])
        ::setenv(names[i], saved_[i]->c_str(), 1);
      else
        ::unsetenv(names[i]);
    }
  }
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

 private:
  static void set(const char* name, const std::string& value, std::optional<std::string>& saved) {
    if (const char* old = std::getenv(name)) saved = old;
    if (value.empty())
      ::unsetenv(name);
    else
      ::setenv(name, value.c_str(), 1);
  }
  std::optional<std::string> saved_[3];
};

}  // namespace testing_support
