// bench_server <archive> <certificate> <key> [<answer wait ms> <connection wait ms> <Mbit/s>]:
// serves the archive as Installer/Euroscope.zip over HTTPS on 127.0.0.1, read from disk block by
// block, with the font beside it and the FIR's provider page at provider/QKVT, and prints the port
// it listens on. With the three numbers it stands in for a far server: each answer waits before
// its first byte (a round trip), the first answer on a connection waits once more (the TCP and
// TLS handshakes' round trips, which loopback makes free), and bodies go no faster than the line.
// Each request's arrival goes to stderr: "arrival <path> <monotonic seconds>".
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using clock_type = std::chrono::steady_clock;

struct line {
  std::chrono::milliseconds answer_wait{0};
  std::chrono::milliseconds connection_wait{0};
  double bytes_per_second = 0;  // 0: as fast as loopback goes
};

// Sends `size` bytes that `read(offset, buffer, length)` fills, no faster than the line.
using reader = std::function<std::size_t(std::size_t offset, char* buffer, std::size_t length)>;
void serve_body(httplib::Response& res, std::size_t size, const char* type, const line& net, reader read) {
  auto started = std::make_shared<std::optional<clock_type::time_point>>();
  res.set_content_provider(size, type, [=](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
    // Paced in small blocks, so that the first bytes follow the headers at once, as on a line.
    static thread_local std::vector<char> block(net.bytes_per_second > 0 ? 16 * 1024 : 256 * 1024);
    if (!*started) *started = clock_type::now();
    const std::size_t n = read(offset, block.data(), std::min(length, block.size()));
    if (net.bytes_per_second > 0) {
      // Due when the line has carried everything up to the end of this block.
      const auto due = **started + std::chrono::duration_cast<clock_type::duration>(
                                       std::chrono::duration<double>((offset + n) / net.bytes_per_second));
      std::this_thread::sleep_until(due);
    }
    return sink.write(block.data(), n);
  });
}

std::string provider_page() {
  // About the size of the real page: a table of packages, most of them other FIRs'.
  std::string rows;
  for (int i = 0; rows.size() < 40000; ++i)
    rows += "<tr><td>FIR" + std::to_string(i) + "</td><td>Other package " + std::to_string(i) +
            "</td><td>2025 / 01</td><td>1</td></tr>\n";
  return "<html><body><table class=\"table table-striped table-hover table-bordered\">"
         "<tr><th>FIR</th><th>Package</th><th>AIRAC</th><th>Version</th></tr>\n" +
         rows + "<tr><td>QKVT</td><td>QKVT Installer</td><td>2025 / 01</td><td>3</td></tr></table></body></html>";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 7) {
    std::cerr << "usage: bench_server <archive> <certificate> <key> [<answer wait ms> <connection wait ms> <Mbit/s>]\n";
    return 2;
  }
  line net;
  if (argc == 7) {
    net.answer_wait = std::chrono::milliseconds(std::stol(argv[4]));
    net.connection_wait = std::chrono::milliseconds(std::stol(argv[5]));
    net.bytes_per_second = std::stod(argv[6]) * 1e6 / 8;
  }
  const std::string archive = argv[1];
  const auto size = static_cast<std::size_t>(std::filesystem::file_size(archive));
  httplib::SSLServer server(argv[2], argv[3]);
  if (!server.is_valid()) return 1;
  // Web servers send small writes at once (TCP_NODELAY). Without it the answer's headers, written
  // after the TLS session tickets, wait for the client's delayed ACK: 40 ms on Linux, at every
  // request, which no real server costs. Accepted connections inherit it from the listener.
  server.set_socket_options([](socket_t sock) {
    const int on = 1;
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  });

  std::mutex seen_mutex;
  std::set<std::pair<std::string, int>> seen;  // connections that have had their handshake
  server.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response&) {
    const auto arrived = std::chrono::duration<double>(clock_type::now().time_since_epoch()).count();
    bool fresh = false;
    {
      const std::lock_guard<std::mutex> lock(seen_mutex);
      fresh = seen.insert({req.remote_addr, req.remote_port}).second;
      std::fprintf(stderr, "arrival %s %.6f\n", req.path.c_str(), arrived);
    }
    std::this_thread::sleep_for(net.answer_wait + (fresh ? net.connection_wait : std::chrono::milliseconds(0)));
    return httplib::Server::HandlerResponse::Unhandled;
  });

  server.Get("/Installer/Euroscope.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Last-Modified", "Tue, 03 Dec 2024 14:05:09 GMT");
    auto in = std::make_shared<std::ifstream>(archive, std::ios::binary);
    serve_body(res, size, "application/zip", net, [in](std::size_t offset, char* buffer, std::size_t length) {
      in->seekg(static_cast<std::streamoff>(offset));
      in->read(buffer, static_cast<std::streamsize>(length));
      return static_cast<std::size_t>(in->gcount());
    });
  });
  const auto text = [&](const std::string& path, std::string body, const char* type) {
    auto shared = std::make_shared<const std::string>(std::move(body));
    server.Get(path, [&net, shared, type](const httplib::Request&, httplib::Response& res) {
      serve_body(res, shared->size(), type, net, [shared](std::size_t offset, char* buffer, std::size_t length) {
        const std::size_t n = std::min(length, shared->size() - offset);
        std::copy_n(shared->data() + offset, n, buffer);
        return n;
      });
    });
  };
  text("/Installer/EuroScope.ttf", std::string(60 * 1024, 'f'), "font/ttf");  // a font's size
  text("/provider/QKVT", provider_page(), "text/html; charset=utf-8");
  const int port = server.bind_to_any_port("127.0.0.1");
  std::cout << port << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}
