// Loopback servers for tests: a real HTTPS server with routes, and one that accepts and says nothing.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

inline std::string cert_file(const std::string& name) { return std::string(TEST_CERT_DIR) + "/" + name; }

// The PEM text of one of the test certificates, as the launcher carries its CA.
inline std::string cert_text(const std::string& name) {
  std::ifstream in(cert_file(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// HTTPS on 127.0.0.1 with a certificate from the test CA (or from an untrusted one when `trusted`
// is false). Add routes through http() before the first request.
class HttpsServer {
 public:
  explicit HttpsServer(bool trusted = true);
  ~HttpsServer();
  HttpsServer(const HttpsServer&) = delete;
  HttpsServer& operator=(const HttpsServer&) = delete;

  httplib::SSLServer& http() { return server_; }
  int port() const { return port_; }
  std::string url(const std::string& path) const;  // path starts with "/"

  // Serves `body` at `path` with `status` and extra headers.
  void serve(const std::string& path, int status, const std::string& body, const httplib::Headers& headers = {},
             const std::string& content_type = "text/plain");
  // Answers `path` with a redirect to `target` (a path on this server or a full address).
  void redirect(const std::string& path, const std::string& target, int status = 302);
  // Announces `announced` bytes at `path` but sends only `sent` of them, then hangs up.
  void cut_short(const std::string& path, std::size_t announced, std::size_t sent);

  // Makes remote::endpoints() point at this server: URL "/Installer/", provider "/provider/", probe "/".
  void use_as_endpoints() const;

  std::atomic<int> requests{0};

  // Each request as it arrived, before its route ran.
  struct arrival {
    std::string path;
    int remote_port;  // one per connection
    std::chrono::steady_clock::time_point at;
  };
  std::vector<arrival> arrivals() const;
  // The connections that requests came on.
  std::size_t connections() const;

 private:
  mutable std::mutex arrivals_mutex_;
  std::vector<arrival> arrivals_;
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
};

// Accepts TCP connections on 127.0.0.1 and never sends a byte.
class SilentServer {
 public:
  SilentServer();
  ~SilentServer();
  int port() const { return port_; }
  std::string url(const std::string& path = "/") const;

 private:
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::vector<int> accepted_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int closed_port();

}  // namespace testing_support
