#include "remote/provider.h"

#include <QByteArray>
#include <QStringDecoder>

#include <regex>
#include <stdexcept>

#include "core/constants.h"
#include "remote/endpoints.h"
#include "remote/http.h"

namespace remote {

namespace {

// The charset parameter of a Content-Type value, without quotes; empty when there is none.
std::string charset_of(const std::string& content_type) {
  static const std::regex param(R"re(;\s*charset\s*=\s*"?([^";\s]+)"?)re", std::regex::icase);
  std::smatch m;
  return std::regex_search(content_type, m, param) ? m[1].str() : std::string();
}

}  // namespace

std::string fetch_provider_page() {
  const std::string url = endpoints().PROVIDER_URL + std::string(core::FIR);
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

}  // namespace remote
