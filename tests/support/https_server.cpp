#include "support/https_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>

#include "core/constants.h"
#include "core/state.h"
#include "remote/endpoints.h"

namespace testing_support {

HttpsServer::HttpsServer(bool trusted)
    : server_(cert_file(trusted ? "server.pem" : "rogue.pem").c_str(),
              cert_file(trusted ? "server.key" : "rogue.key").c_str()) {
  if (!server_.is_valid()) throw std::runtime_error("test HTTPS server: bad certificate files");
  // The launcher keeps its connection to a server for the next request; stopping waits for an idle
  // one to time out, so a short wait keeps every test's end short.
  server_.set_keep_alive_timeout(1);
  server_.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    {
      const std::lock_guard<std::mutex> lock(arrivals_mutex_);
      arrivals_.push_back({req.path, req.remote_port, std::chrono::steady_clock::now()});
    }
    ++requests;
    return httplib::Server::HandlerResponse::Unhandled;
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("test HTTPS server: cannot bind");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

HttpsServer::~HttpsServer() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::vector<HttpsServer::arrival> HttpsServer::arrivals() const {
  const std::lock_guard<std::mutex> lock(arrivals_mutex_);
  return arrivals_;
}

std::size_t HttpsServer::connections() const {
  std::set<int> ports;
  for (const arrival& a : arrivals()) ports.insert(a.remote_port);
  return ports.size();
}

std::string HttpsServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsServer::serve(const std::string& path, int status, const std::string& body, const httplib::Headers& headers,
                        const std::string& content_type) {
  server_.Get(path, [=](const httplib::Request&, httplib::Response& res) {
    res.status = status;
    for (const auto& [k, v] : headers) res.set_header(k, v);
    res.set_content(body, content_type.c_str());
  });
}

void HttpsServer::redirect(const std::string& path, const std::string& target, int status) {
  server_.Get(path, [=](const httplib::Request&, httplib::Response& res) { res.set_redirect(target, status); });
}

void HttpsServer::cut_short(const std::string& path, std::size_t announced, std::size_t sent) {
  server_.Get(path, [=](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(announced, "application/zip",
                             [sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset < sent) {
                                 std::string chunk(sent - offset, 'x');
                                 sink.write(chunk.data(), chunk.size());
                                 return true;
                               }
                               return false;  // hang up before the announced end
                             });
  });
}

void HttpsServer::use_as_endpoints() const {
  remote::endpoints() = {url("/Installer/"), url("/provider/"), url("/"), cert_text("ca.pem")};
}

SilentServer::SilentServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("silent server: cannot listen");
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) > 0) {
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) accepted_.push_back(fd);
      }
    }
  });
}

SilentServer::~SilentServer() {
  stop_ = true;
  thread_.join();
  for (int fd : accepted_) ::close(fd);
  ::close(listener_);
}

std::string SilentServer::url(const std::string& path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + path;
}

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);  // bound, never listened: connections are refused
  return ntohs(addr.sin_port);
}

}  // namespace testing_support
