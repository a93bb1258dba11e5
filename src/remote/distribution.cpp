#include "remote/distribution.h"

#include <QByteArray>
#include <QStringDecoder>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <regex>
#include <stdexcept>

#include "core/quote.h"
#include "remote/endpoints.h"
#include "remote/http.h"

namespace remote {

namespace {

int number(const std::string& digits) {
  int value = 0;
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

struct http_date {
  int year, month, day, hour, minute, second;
};

http_date parse_last_modified(std::string_view value) {
  static const std::regex form(
      R"(^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\d{1,2}) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) (\d{4}) (\d{1,2}):(\d{1,2}):(\d{1,2}) (GMT|UTC)$)",
      std::regex::icase);
  static constexpr std::array<const char*, 12> months{"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};
  const std::string text(value);
  std::smatch m;
  auto bad = [&] { return std::runtime_error("\"Last-Modified\" is not an HTTP date: " + core::quoted(text)); };
  if (!std::regex_match(text, m, form)) throw bad();
  int month = 0;
  for (std::size_t i = 0; i < months.size(); ++i) {
    std::string name = m[3].str();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == months[i]) month = static_cast<int>(i) + 1;
  }
  const http_date date{number(m[4]), month, number(m[2]), number(m[5]), number(m[6]), number(m[7])};
  static constexpr int days_in[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int last_day = days_in[month - 1] + (month == 2 && leap(date.year) ? 1 : 0);
  if (date.day < 1 || date.day > last_day || date.hour > 23 || date.minute > 59 || date.second > 61) throw bad();
  return date;
}

std::string client_version(const http_date& d) {
  char out[80];
  std::snprintf(out, sizeof out, "%04d.%02d.%02d.%02d.%02d.%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
  return out;
}

}  // namespace

std::string client_version_from_last_modified(std::string_view value, std::chrono::system_clock::time_point now) {
  const http_date date = parse_last_modified(value);
  namespace chrono = std::chrono;
  const chrono::sys_seconds published = chrono::sys_days(chrono::year(date.year) / date.month / date.day) +
                                        chrono::hours(date.hour) + chrono::minutes(date.minute) +
                                        chrono::seconds(date.second);
  // Recorded, such a date would outrank every client published after it, for ever; a clock a
  // little off, on either side, is forgiven. Compared in seconds: the year 9999 does not fit in
  // the clock's own nanoseconds.
  if (published > chrono::floor<chrono::seconds>(now) + chrono::hours(24))
    throw std::runtime_error("\"Last-Modified\" lies in the future: " + core::quoted(std::string(value)));
  return client_version(date);
}

std::string published_client_version() {
  const std::string url = endpoints().URL + "Euroscope.zip";
  const response answer = get_headers(url);
  const auto stamp = answer.header("Last-Modified");
  if (!stamp) throw std::runtime_error("GET " + url + ": the answer has no \"Last-Modified\" header");
  return client_version_from_last_modified(*stamp, std::chrono::system_clock::now());
}

std::string published_installer_version() {
  const std::string url = endpoints().URL + "installerversion.txt";
  // Start-up waits for this request (beside the probe), so it gets no longer than the probe to
  // connect or between bytes: offline, the window then waits for one limit, not two.
  const response answer = get(url, limits{probe_seconds, probe_seconds, 10});
  if (answer.status < 200 || answer.status > 299) throw status_error(url, answer.status);
  // A byte-order mark is kept, not skipped: it makes the first part no number, as it should.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  const QString text = utf8(QByteArrayView(answer.body.data(), static_cast<qsizetype>(answer.body.size())));
  if (utf8.hasError()) throw std::runtime_error(url + " is not UTF-8 text");
  // Every line break ends a line, as in the published file's editors: CR LF, LF, CR and the rest.
  // A plain search, not QRegularExpression: this runs on a thread of its own at start-up, and the
  // regular expression's per-thread stack crashes the Windows build when such a thread ends.
  if (text.isEmpty()) throw std::runtime_error(url + " is empty");
  static const QString breaks = QStringLiteral("\n\r\v\f\x1c\x1d\x1e\u0085\u2028\u2029");
  qsizetype end = 0;
  while (end < text.size() && !breaks.contains(text[end])) ++end;
  return text.first(end).trimmed().toStdString();
}

}  // namespace remote
