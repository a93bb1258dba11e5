// A small HTTPS proxy on loopback (HTTP CONNECT), logging the address of every tunnel asked of it.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

class ConnectProxy {
 public:
  // `login_required`: every request is answered 407, as a proxy that wants credentials does.
  explicit ConnectProxy(bool login_required = false);
  ~ConnectProxy();
  ConnectProxy(const ConnectProxy&) = delete;
  ConnectProxy& operator=(const ConnectProxy&) = delete;

  int port() const { return port_; }
  std::string address() const;               // "http://127.0.0.1:port"
  std::vector<std::string> tunnels() const;  // "host:port" of each CONNECT, in order

 private:
  void serve(int client);

  bool login_required_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex lock_;
  std::vector<std::string> tunnels_;
  std::vector<std::thread> workers_;
  std::thread thread_;
};

}  // namespace testing_support
