#include "remote/endpoints.h"

#include <QByteArray>
#include <QStringDecoder>

#include <array>
#include <charconv>
#include <cstdio>
#include <regex>
#include <stdexcept>

#include "app/globals.h"
#include "remote/http.h"

namespace remote {

namespace {

int number(const std::string& digits) {
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The charset parameter of a Content-Type value, without quotes; empty when there is none.
std::string charset_of(const std::string& content_type) {
  static const std::regex param(R"re(;\s*charset\s*=\s*"?([^";\s]+)"?)re", std::regex::icase);
  std::smatch m;
  return std::regex_search(content_type, m, param) ? m[1].str() : std::string();
}

}  // namespace

std::string client_version_from_last_modified(std::string_view value) {
  static const std::regex form(
      R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\d{1,2}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\d{4}) (\d{1,2}):(\d{1,2}):(\d{1,2}) (GMT|UTC)$)",
      std::regex::icase);
  static constexpr std::array<const char*, 12> months{"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string text(value);
  std::smatch m;
  auto bad = [&] { return std::runtime_error("\"Last-Modified\" is not an HTTP date: \"" + text + "\""); };
  if (!std::regex_match(text, m, form)) throw bad();
  int month = 0;
  for (std::size_t i = 0; i < months.size(); ++i) {
    std::string name = m[3].str();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == months[i]) month = static_cast<int>(i) + 1;
  }
  const int day = number(m[2]), year = number(m[4]), hour = number(m[5]), minute = number(m[6]),
            second = number(m[7]);
  static constexpr int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int last_day = days_in[month - 1] + (month == 2 && leap(year) ? 1 : 0);
  if (day < 1 || day > last_day || hour > 23 || minute > 59 || second > 61) throw bad();
  char out[80];
  std::snprintf(out, sizeof out, "%04d.%02d.%02d.%02d.%02d.%02d", year, month, day, hour, minute, second);
  return out;
}

std::string published_client_version() {
  const std::string url = app::endpoints().URL + "Euroscope.zip";
  const response answer = get_headers(url);
  const auto stamp = answer.header("Last-Modified");
  if (!stamp) throw std::runtime_error("GET " + url + ": the answer has no \"Last-Modified\" header");
  return client_version_from_last_modified(*stamp);
}

std::string fetch_provider_page() {
  const std::string url = app::endpoints().PROVIDER_URL + std::string(app::FIR);
  const response page = get(url);
  if (page.status >= 400 && page.status <= 599)
    throw transfer_error("GET " + url + " answered with status " + std::to_string(page.status));
  std::string charset = charset_of(page.header("Content-Type").value_or(""));
  if (charset.empty()) charset = "UTF-8";
  QStringDecoder decoder(charset.c_str());
  if (!decoder.isValid()) throw std::runtime_error("GET " + url + ": unknown character set \"" + charset + "\"");
  const QString text = decoder(QByteArrayView(page.body.data(), static_cast<qsizetype>(page.body.size())));
  return text.toStdString();
}

bool check_internet(const std::string& url, long timeout) {
  try {
    get_headers(url, limits{timeout, timeout, 0});
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace remote
