// bench_server <archive> <certificate> <key>: serves the archive as Installer/Euroscope.zip over
// HTTPS on 127.0.0.1, read from disk block by block, and prints the port it listens on.
#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: bench_server <archive> <certificate> <key>\n";
    return 2;
  }
  const std::string archive = argv[1];
  const auto size = static_cast<std::size_t>(std::filesystem::file_size(archive));
  httplib::SSLServer server(argv[2], argv[3]);
  if (!server.is_valid()) return 1;
  server.Get("/Installer/Euroscope.zip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Last-Modified", "Tue, 03 Dec 2024 14:05:09 GMT");
    auto in = std::make_shared<std::ifstream>(archive, std::ios::binary);
    res.set_content_provider(size, "application/zip",
                             [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                               static thread_local std::vector<char> block(256 * 1024);
                               in->seekg(static_cast<std::streamoff>(offset));
                               in->read(block.data(), static_cast<std::streamsize>(std::min(length, block.size())));
                               return sink.write(block.data(), static_cast<std::size_t>(in->gcount()));
                             });
  });
  server.Get("/Installer/EuroScope.ttf",
             [](const httplib::Request&, httplib::Response& res) { res.set_content("font", "font/ttf"); });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::cout << port << std::endl;
  return server.listen_after_bind() ? 0 : 1;
}
