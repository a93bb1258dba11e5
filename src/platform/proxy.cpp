// Windows' manual proxy rules, kept free of Win32 so that the Linux build tests them too.
#include "platform/proxy.h"

#include <cctype>
#include <string_view>
#include <vector>

namespace platform {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> entries(const std::string& list) {
  std::vector<std::string> out;
  std::string current;
  for (char c : list) {
    if (c == ';' || c == ',' || std::isspace(static_cast<unsigned char>(c))) {
      if (!current.empty()) out.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) out.push_back(current);
  return out;
}

// "*" stands for any run of characters; the rest is compared without regard to case.
bool matches(std::string_view pattern, std::string_view text) {
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    for (std::size_t skip = 0; skip <= text.size(); ++skip)
      if (matches(pattern.substr(1), text.substr(skip))) return true;
    return false;
  }
  return !text.empty() &&
         std::tolower(static_cast<unsigned char>(pattern.front())) ==
             std::tolower(static_cast<unsigned char>(text.front())) &&
         matches(pattern.substr(1), text.substr(1));
}

struct address {
  std::string scheme, host, port;
};

address parse(const std::string& url) {
  address a;
  std::string_view rest(url);
  if (const std::size_t at = rest.find("://"); at != std::string_view::npos) {
    a.scheme = lower(rest.substr(0, at));
    rest.remove_prefix(at + 3);
  }
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  std::size_t host_end = rest.size();
  if (rest.starts_with('[')) {
    host_end = rest.find(']');
    host_end = host_end == std::string_view::npos ? rest.size() : host_end + 1;
  } else {
    host_end = rest.find(':');
    if (host_end == std::string_view::npos) host_end = rest.size();
  }
  a.host = lower(rest.substr(0, host_end));
  if (host_end < rest.size() && rest[host_end] == ':') a.port = std::string(rest.substr(host_end + 1));
  if (a.port.empty()) a.port = a.scheme == "http" ? "80" : "443";
  return a;
}

bool bypassed(const address& to, const std::string& bypass) {
  for (std::string entry : entries(bypass)) {
    if (lower(entry) == "<local>") {
      if (to.host.find('.') == std::string::npos && !to.host.starts_with('[')) return true;
      continue;
    }
    if (const std::size_t at = entry.find("://"); at != std::string::npos) {
      if (lower(entry.substr(0, at)) != to.scheme) continue;
      entry.erase(0, at + 3);
    }
    std::string port;
    const std::size_t colon = entry.rfind(':');
    if (colon != std::string::npos && entry.find(']', colon) == std::string::npos &&
        (entry.front() == '[' || entry.find(':') == colon)) {
      port = entry.substr(colon + 1);
      entry.erase(colon);
    }
    if (!port.empty() && port != "*" && port != to.port) continue;
    if (matches(entry, to.host)) return true;
  }
  return false;
}

}  // namespace

proxy_setting manual_proxy_for(const std::string& url, const std::string& proxies, const std::string& bypass) {
  const address to = parse(url);
  if (bypassed(to, bypass)) return {proxy_route::direct, {}};
  std::string for_all;
  for (const std::string& entry : entries(proxies)) {
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos) {
      if (for_all.empty()) for_all = entry;
    } else if (lower(entry.substr(0, equals)) == to.scheme && equals + 1 < entry.size()) {
      return {proxy_route::server, entry.substr(equals + 1)};
    }
  }
  if (for_all.empty()) return {proxy_route::direct, {}};
  return {proxy_route::server, for_all};
}

std::vector<proxy_setting> script_proxies_for(const std::string& url, const std::string& answer) {
  const std::string scheme = parse(url).scheme;
  std::vector<proxy_setting> routes;
  for (const std::string& entry : entries(answer)) {
    const std::string word = lower(entry);
    // Nothing after DIRECT is ever tried: a direct connection that fails is no proxy's failure.
    if (word == "direct") {
      routes.push_back({proxy_route::direct, {}});
      return routes;
    }
    if (word == "proxy") continue;  // the script's own wording, "PROXY host:port"
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos)
      routes.push_back({proxy_route::server, entry});
    else if (lower(entry.substr(0, equals)) == scheme && equals + 1 < entry.size())
      routes.push_back({proxy_route::server, entry.substr(equals + 1)});
  }
  if (routes.empty()) routes.push_back({proxy_route::direct, {}});
  return routes;
}

}  // namespace platform
