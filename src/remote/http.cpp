#include "remote/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "core/utf8_path.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/proxy.h"
#include "remote/endpoints.h"

namespace remote {

namespace {

struct easy_deleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
using easy_handle = std::unique_ptr<CURL, easy_deleter>;

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// State shared with curl's callbacks for one exchange.
struct exchange {
  CURL* curl = nullptr;
  response result;
  bool headers_only = false;
  bool headers_done = false;  // the final response's header block is complete
  bool download = false;
  std::unique_ptr<platform::new_file> sink;  // made at the first byte of a success
  std::filesystem::path sink_path;
  bool status_refused = false;  // download met a non-success status
  std::string write_failure;    // why the download could not be written
  std::uint64_t max_body = 0;   // 0: no limit
  bool too_large = false;
  const std::function<bool(std::string_view)>* enough = nullptr;
  bool had_enough = false;
  std::uint64_t written = 0;
  const progress_fn* progress = nullptr;
  std::vector<platform::proxy_setting> routes;  // in the order they are tried
  platform::proxy_setting proxy;                // the route of the current try
};

long current_status(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* x = static_cast<exchange*>(user);
  std::string_view line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {  // a new response (after a redirect or a 1xx): start over
    x->result.headers.clear();
    return line.size();
  }
  if (trim(line).empty()) {
    const long code = current_status(x->curl);
    const bool interim = code < 200;
    const bool followed = code >= 300 && code < 400 && x->result.header("Location").has_value();
    if (!interim && !followed) x->headers_done = true;
    return line.size();
  }
  if (auto colon = line.find(':'); colon != std::string_view::npos)
    x->result.headers.emplace_back(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
  return line.size();
}

bool open_sink(exchange* x) {
  const long code = current_status(x->curl);
  if (code < 200 || code > 299) {
    x->status_refused = true;
    return false;
  }
  try {
    x->sink = std::make_unique<platform::new_file>(x->sink_path);
  } catch (const std::exception& e) {
    x->write_failure = platform::error_text(e);
  }
  return x->sink != nullptr;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* x = static_cast<exchange*>(user);
  const std::size_t n = size * count;
  if (x->headers_only) return x->headers_done ? 0 : n;  // 0 ends the transfer right here
  if (x->download) {
    if (!x->sink && !open_sink(x)) return 0;
    if (x->max_body && x->written + n > x->max_body) {
      x->too_large = true;
      return 0;
    }
    try {
      x->sink->write(data, n);
    } catch (const std::exception& e) {
      x->write_failure = platform::error_text(e);
      return 0;
    }
    x->written += n;
    return n;
  }
  if (x->max_body && x->result.body.size() + n > x->max_body) {
    // What is enough may stand in the part of this block that is still within the limit.
    x->result.body.append(data, static_cast<std::size_t>(x->max_body - x->result.body.size()));
    if (x->enough && (*x->enough)(x->result.body))
      x->had_enough = true;
    else
      x->too_large = true;
    return 0;
  }
  x->result.body.append(data, n);
  if (x->enough && (*x->enough)(x->result.body)) {
    x->had_enough = true;
    return 0;  // ends the transfer right here
  }
  return n;
}

int on_progress(void* user, curl_off_t total, curl_off_t done, curl_off_t, curl_off_t) {
  auto* x = static_cast<exchange*>(user);
  if (x->progress && *x->progress)
    (*x->progress)(static_cast<std::uint64_t>(done),
                   total > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt);
  return 0;
}

constexpr long max_redirects = 5;

easy_handle make_handle(const std::string& url, const limits& limit, exchange& x) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  easy_handle curl(curl_easy_init());
  if (!curl) throw transfer_error("cannot start an HTTP transfer");
  CURL* c = curl.get();
  x.curl = c;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, max_redirects);
  // Everything the launcher fetches is code or what decides about code: never over plain HTTP,
  // neither asked for nor reached through a redirect.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  // The system's proxies for this address where it has its own settings (Windows); otherwise
  // libcurl's own reading of the environment variables. The first is tried first (see try_routes).
  x.routes = platform::proxy_for(url);
  const char* backend = curl_version_info(CURLVERSION_NOW)->ssl_version;
  curl_easy_setopt(c, CURLOPT_SSL_OPTIONS, ssl_options_for(backend ? backend : ""));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, "QKVT-Launcher");
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, limit.connect_seconds);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, limit.lowest_speed);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, limit.stall_seconds);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, limit.total_seconds);
  curl_easy_setopt(c, CURLOPT_BUFFERSIZE, 256L * 1024);
  // The built-in CA, from memory: the same with OpenSSL and Schannel, and no file to lose.
  if (const std::string& ca = endpoints().ca_pem; !ca.empty()) {
    curl_blob blob{const_cast<char*>(ca.data()), ca.size(), CURL_BLOB_COPY};
    curl_easy_setopt(c, CURLOPT_CAINFO_BLOB, &blob);
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &x);
  return curl;
}

// Whether the environment's no_proxy names the host of `url`, as libcurl reads it: "*", or
// comma-separated names that match the host or a domain it lies in.
bool environment_bypasses(const std::string& url) {
  const char* list = std::getenv("no_proxy");
  if (!list || !*list) list = std::getenv("NO_PROXY");
  if (!list || !*list) return false;
  std::string_view host(url);
  if (const std::size_t at = host.find("://"); at != std::string_view::npos) host.remove_prefix(at + 3);
  host = host.substr(0, host.find_first_of(":/?#"));
  const std::string_view names(list);
  for (std::size_t start = 0; start <= names.size();) {
    const std::size_t end = std::min(names.find(',', start), names.size());
    std::string_view entry = trim(names.substr(start, end - start));
    start = end + 1;
    if (entry.starts_with('.')) entry.remove_prefix(1);
    if (entry == "*") return true;
    if (entry.empty() || entry.size() > host.size()) continue;
    if (iequals(host.substr(host.size() - entry.size()), entry) &&
        (entry.size() == host.size() || host[host.size() - entry.size() - 1] == '.'))
      return true;
  }
  return false;
}

// The proxy a transfer went through, as the controller set it, without any login in it; empty when
// it went direct.
std::string proxy_name(const exchange& x, const std::string& url) {
  std::string name;
  if (x.proxy.how == platform::proxy_route::server) {
    name = x.proxy.server;
  } else if (x.proxy.how == platform::proxy_route::environment && !environment_bypasses(url)) {
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      if (const char* value = std::getenv(variable); value && *value) {
        name = value;
        break;
      }
  }
  const std::size_t scheme = name.find("://");
  const std::size_t host = scheme == std::string::npos ? 0 : scheme + 3;
  if (const std::size_t at = name.find('@', host); at != std::string::npos) name.erase(host, at + 1 - host);
  return name;
}

void use_route(exchange& x, const platform::proxy_setting& route) {
  x.proxy = route;
  if (route.how != platform::proxy_route::environment)
    curl_easy_setopt(x.curl, CURLOPT_PROXY, route.how == platform::proxy_route::direct ? "" : route.server.c_str());
}

// Runs the transfer through each route in turn while the proxy of the one before cannot be
// reached, as browsers go down a configuration script's list ("PROXY a:3128; DIRECT"). A proxy
// that answered (a refusal, a login asked for) ends it there: its network has said no.
CURLcode try_routes(exchange& x) {
  for (std::size_t i = 0;; ++i) {
    use_route(x, x.routes.at(i));
    const CURLcode rc = curl_easy_perform(x.curl);
    if (i + 1 == x.routes.size() || x.proxy.how != platform::proxy_route::server) return rc;
    long proxy_status = 0;
    curl_easy_getinfo(x.curl, CURLINFO_HTTP_CONNECTCODE, &proxy_status);
    curl_off_t connected = 0;
    curl_easy_getinfo(x.curl, CURLINFO_CONNECT_TIME_T, &connected);
    const bool unreached = rc == CURLE_COULDNT_CONNECT || rc == CURLE_COULDNT_RESOLVE_PROXY ||
                           (rc == CURLE_OPERATION_TIMEDOUT && connected == 0);
    if (!unreached || proxy_status != 0) return rc;
  }
}

[[noreturn]] void fail(const std::string& url, CURLcode rc, const char* detail, const exchange& x) {
  long connect_status = 0;
  curl_easy_getinfo(x.curl, CURLINFO_HTTP_CONNECTCODE, &connect_status);
  throw transfer_error(plain_cause(rc, connect_status, proxy_name(x, url)) + " (GET " + url + ": " +
                       (*detail ? detail : curl_easy_strerror(rc)) + ")");
}

response perform(const std::string& url, const limits& limit, bool headers_only,
                 const std::function<bool(std::string_view)>* enough = nullptr) {
  exchange x;
  x.headers_only = headers_only;
  x.enough = enough;
  easy_handle curl = make_handle(url, limit, x);
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, detail);
  if (enough) {
    // Announced length or not, what is enough may come long before the limit.
    x.max_body = limit.max_body_bytes;
  } else if (!headers_only && limit.max_body_bytes) {
    // An announced length past the limit ends the exchange before the body; without one, the
    // count in on_body does.
    x.max_body = limit.max_body_bytes;
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit.max_body_bytes));
  }
  CURLcode rc = try_routes(x);
  if (x.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    throw body_too_large(url, current_status(curl.get()), limit.max_body_bytes);
  // Ending a GET early (at the first body byte of a header-only one, or once enough of the body is
  // in) shows up as a write error; it is our doing.
  const bool ended_by_us = rc == CURLE_WRITE_ERROR && ((headers_only && x.headers_done) || x.had_enough);
  if (rc != CURLE_OK && !ended_by_us) fail(url, rc, detail, x);
  x.result.status = current_status(curl.get());
  return std::move(x.result);
}

}  // namespace

status_error::status_error(const std::string& url, long code)
    : std::runtime_error("GET " + url + " answered with status " + std::to_string(code)), status(code) {}

body_too_large::body_too_large(const std::string& url, long code, std::uint64_t limit)
    : std::runtime_error("GET " + url + ": the answer is longer than " + std::to_string(limit) + " bytes"),
      status(code) {}

std::optional<std::string> response::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (iequals(key, name)) return value;
  return std::nullopt;
}

response get(const std::string& url, const limits& limit) { return perform(url, limit, false); }

response get_headers(const std::string& url, const limits& limit) { return perform(url, limit, true); }

response get_until(const std::string& url, const std::function<bool(std::string_view body)>& enough,
                   const limits& limit) {
  return perform(url, limit, false, &enough);
}

long download(const std::string& url, const std::filesystem::path& file, const progress_fn& progress,
              const limits& limit) {
  platform::remove_stale_temporaries(file);  // what a download killed half-way left
  exchange x;
  x.download = true;
  x.sink_path = file;
  x.progress = &progress;
  easy_handle curl = make_handle(url, limit, x);
  char detail[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, detail);
  if (limit.max_body_bytes) {
    x.max_body = limit.max_body_bytes;
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limit.max_body_bytes));
  }
  if (progress) {
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &x);
  }
  CURLcode rc = try_routes(x);
  const long code = current_status(curl.get());
  // An error page announced as too long is still an error status, not a failed transfer.
  if (x.status_refused || (rc == CURLE_FILESIZE_EXCEEDED && (code < 200 || code > 299))) throw status_error(url, code);
  if (!x.write_failure.empty()) throw std::runtime_error(x.write_failure);
  if (x.too_large || rc == CURLE_FILESIZE_EXCEEDED)
    throw transfer_error("The server sent more than expected (GET " + url + ": the answer is longer than " +
                         std::to_string(limit.max_body_bytes) + " bytes)");
  if (rc != CURLE_OK) fail(url, rc, detail, x);
  if (code < 200 || code > 299) throw status_error(url, code);
  // An empty body never made the file; the download still replaces it.
  if (!x.sink && !open_sink(&x)) throw std::runtime_error(x.write_failure);
  curl_off_t announced = -1;
  curl_easy_getinfo(curl.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
  if (announced >= 0 && static_cast<std::uint64_t>(announced) != x.written)
    throw transfer_error("The connection broke off (GET " + url + ": body of " + std::to_string(x.written) +
                         " bytes, " + std::to_string(announced) + " announced)");
  // Not flushed: a download is extracted or copied at once, and one that a power cut takes is
  // fetched again, as its installation is recorded only when complete. A flush of an archive of
  // hundreds of megabytes would cost more than its whole transfer on loopback.
  x.sink->commit(platform::flush::no);
  return code;
}

std::string plain_cause(int curl_code, long proxy_status, const std::string& proxy) {
  const std::string named = proxy.empty() ? std::string("The proxy") : "The proxy " + proxy;
  if (proxy_status == 407) return named + " asked for a login, which the launcher does not give";
  if (proxy_status >= 300) return named + " refused the connection (status " + std::to_string(proxy_status) + ")";
  switch (static_cast<CURLcode>(curl_code)) {
    case CURLE_COULDNT_RESOLVE_PROXY:
      return named + " could not be found by its name";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "The server's name could not be found: no network, or no name server answers";
    case CURLE_COULDNT_CONNECT:
      return proxy.empty() ? "No network, or the server does not answer"
                           : "No connection to the proxy " + proxy + ": no network, or the proxy does not answer";
    case CURLE_PROXY:
      return named + " refused the connection";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CACERT_BADFILE:
      return "The server's certificate is not trusted (security software that inspects HTTPS connections, "
             "an antivirus or a company firewall, may cause this)";
    case CURLE_SSL_CONNECT_ERROR:
      return "The secure connection to the server failed (security software that inspects HTTPS connections, "
             "an antivirus or a company firewall, may cause this)";
    case CURLE_OPERATION_TIMEDOUT:
      return "The connection timed out or was too slow";
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return "The connection broke off";
    case CURLE_TOO_MANY_REDIRECTS:
      return "The server redirected too often";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "The address, or one the server redirected to, is not HTTPS";
    case CURLE_URL_MALFORMAT:
      return "The server's address is not valid";
    default:
      return "The transfer failed";
  }
}

long ssl_options_for(std::string_view ssl_backend) {
  // A revoked certificate is still refused; a revocation server out of reach (a network that
  // blocks it) is no failure, as with the browsers. Only Schannel checks revocation at all.
  return ssl_backend.find("Schannel") != std::string_view::npos ? CURLSSLOPT_REVOKE_BEST_EFFORT : 0L;
}

}  // namespace remote
