#include "support/connect_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testing_support {

namespace {

int listen_on_loopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("proxy: cannot listen");
  port = ntohs(addr.sin_port);
  return fd;
}

bool send_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ConnectProxy::ConnectProxy(bool login_required) : login_required_(login_required) {
  listener_ = listen_on_loopback(port_);
  thread_ = std::thread([this] {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client >= 0) workers_.emplace_back([this, client] { serve(client); });
    }
  });
}

ConnectProxy::~ConnectProxy() {
  stop_ = true;
  thread_.join();
  for (std::thread& worker : workers_) worker.join();
  ::close(listener_);
}

std::string ConnectProxy::address() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> ConnectProxy::tunnels() const {
  const std::lock_guard<std::mutex> hold(lock_);
  return tunnels_;
}

void ConnectProxy::serve(int client) {
  // The request head, up to its blank line; every wait is short and the whole stops with the proxy.
  std::string head;
  char buffer[16 * 1024];
  while (!stop_ && head.find("\r\n\r\n") == std::string::npos && head.size() < 16 * 1024) {
    pollfd p{client, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  const std::size_t first_end = head.find("\r\n");
  if (!head.starts_with("CONNECT ") || first_end == std::string::npos) {
    ::close(client);
    return;
  }
  const std::string target = head.substr(8, head.find(' ', 8) - 8);
  {
    const std::lock_guard<std::mutex> hold(lock_);
    tunnels_.push_back(target);
  }
  if (login_required_) {
    send_all(client,
             "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"test\"\r\n"
             "Content-Length: 0\r\n\r\n");
    ::close(client);
    return;
  }
  // Tunnels lead to loopback only: nothing leaves this machine.
  const std::size_t colon = target.rfind(':');
  const int server = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<std::uint16_t>(std::stoi(target.substr(colon + 1))));
  const std::string host = target.substr(0, colon);
  if ((host != "127.0.0.1" && host != "localhost") ||
      ::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    send_all(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    ::close(server);
    ::close(client);
    return;
  }
  send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n");
  bool open = true;
  while (open && !stop_) {
    pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
    if (::poll(p, 2, 50) <= 0) continue;
    for (int i = 0; i < 2 && open; ++i) {
      if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
      open = n > 0 && send_all(p[1 - i].fd, std::string(buffer, static_cast<std::size_t>(n)));
    }
  }
  ::close(server);
  ::close(client);
}

}  // namespace testing_support
