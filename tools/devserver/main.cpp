// A local stand-in for the distribution server and the provider page, for demos and manual tests:
//   devserver <site folder> <port> <certificate> <key>
// Serves the folder over HTTPS on 127.0.0.1, with a "Last-Modified" header from each file's time.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

static std::string http_date(fs::file_time_type when) {
  const auto since_epoch = std::chrono::file_clock::to_sys(when);
  const std::time_t t = std::chrono::system_clock::to_time_t(since_epoch);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[64];
  std::strftime(out, sizeof out, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return out;
}

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: devserver <site folder> <port> <certificate> <key>\n";
    return 2;
  }
  const fs::path site = fs::canonical(argv[1]);
  httplib::SSLServer server(argv[3], argv[4]);
  if (!server.is_valid()) {
    std::cerr << "devserver: cannot load the certificate\n";
    return 1;
  }
  server.Get(R"(/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    fs::path file = fs::weakly_canonical(site / req.matches[1].str());
    const auto rel = file.lexically_relative(site);
    if (rel.empty() || *rel.begin() == ".." || !fs::is_regular_file(file)) {
      res.status = 404;
      return;
    }
    std::ifstream in(file, std::ios::binary);
    std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    res.set_header("Last-Modified", http_date(fs::last_write_time(file)));
    const std::string ext = file.extension().string();
    res.set_content(body, ext == ".zip"   ? "application/zip"
                          : ext == ".ttf" ? "font/ttf"
                          : ext.empty()   ? "text/html; charset=utf-8"
                                          : "text/plain; charset=utf-8");
  });
  std::cout << "devserver: https://localhost:" << argv[2] << "/ serving " << site << std::endl;
  return server.listen("127.0.0.1", std::stoi(argv[2])) ? 0 : 1;
}
