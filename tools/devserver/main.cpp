// A local stand-in for the distribution server and the provider page, for demos and tests:
//   devserver [options] <site folder> <port> <certificate> <key>
// Serves the folder over HTTPS on 127.0.0.1, each file streamed in pieces with a "Last-Modified"
// header from the file's time. The options let a person try each path the launcher can take:
//   --newer-client          "Last-Modified" of Installer/Euroscope.zip is the server's start time
//   --wine-client           Installer/Euroscope.zip holds the stand-in client built for Windows
//   --newer-package         provider/QKVT is answered from provider/newer/QKVT (a later package)
//   --launcher-version=V    Installer/installerversion.txt answers V instead of the file
//   --slow=BYTES            at most BYTES bytes a second for every file
//   --no-last-modified      no "Last-Modified" header at all
//   --missing=PATH          PATH (e.g. Installer/Euroscope.zip) answers 404; may be repeated
//   --cut=PATH              PATH announces its whole length but sends only half; may be repeated
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string http_date(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[64];
  std::strftime(out, sizeof out, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return out;
}

std::string http_date(fs::file_time_type when) {
  return http_date(std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(when)));
}

struct options {
  bool newer_client = false;
  bool wine_client = false;
  bool newer_package = false;
  bool no_last_modified = false;
  std::string launcher_version;      // empty: the file's
  std::size_t bytes_per_second = 0;  // 0: as fast as the line goes
  std::set<std::string> missing, cut;
};

bool take(const std::string& arg, const std::string& name, std::string& value) {
  if (arg.rfind(name + "=", 0) != 0) return false;
  value = arg.substr(name.size() + 1);
  return true;
}

const char* content_type(const fs::path& file) {
  const std::string ext = file.extension().string();
  return ext == ".zip"   ? "application/zip"
         : ext == ".ttf" ? "font/ttf"
         : ext.empty()   ? "text/html; charset=utf-8"
                         : "text/plain; charset=utf-8";
}

int usage() {
  std::cerr
      << "usage: devserver [--newer-client] [--wine-client] [--newer-package] [--launcher-version=V] [--slow=BYTES]\n"
         "                 [--no-last-modified] [--missing=PATH]... [--cut=PATH]...\n"
         "                 <site folder> <port> <certificate> <key>\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  options opt;
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (arg == "--newer-client")
      opt.newer_client = true;
    else if (arg == "--wine-client")
      opt.wine_client = true;
    else if (arg == "--newer-package")
      opt.newer_package = true;
    else if (arg == "--no-last-modified")
      opt.no_last_modified = true;
    else if (take(arg, "--launcher-version", value))
      opt.launcher_version = value;
    else if (take(arg, "--slow", value))
      opt.bytes_per_second = std::stoul(value);
    else if (take(arg, "--missing", value))
      opt.missing.insert(value);
    else if (take(arg, "--cut", value))
      opt.cut.insert(value);
    else if (arg.rfind("--", 0) == 0)
      return usage();
    else
      positional.push_back(arg);
  }
  if (positional.size() != 4) return usage();

  const fs::path site = fs::canonical(positional[0]);
  const std::time_t started = std::time(nullptr);
  httplib::SSLServer server(positional[2].c_str(), positional[3].c_str());
  if (!server.is_valid()) {
    std::cerr << "devserver: cannot load the certificate\n";
    return 1;
  }
  server.Get(R"(/(.*))", [&](const httplib::Request& req, httplib::Response& res) {
    const std::string wanted = req.matches[1].str();
    std::cout << "devserver: " << req.method << " /" << wanted << std::endl;
    if (opt.missing.count(wanted)) {
      res.status = 404;
      return;
    }
    if (wanted == "Installer/installerversion.txt" && !opt.launcher_version.empty()) {
      res.set_content(opt.launcher_version, "text/plain; charset=utf-8");
      return;
    }
    std::string served = wanted;
    if (opt.newer_package && wanted == "provider/QKVT") served = "provider/newer/QKVT";
    if (opt.wine_client && wanted == "Installer/Euroscope.zip") served = "Installer/windows/Euroscope.zip";
    const fs::path file = fs::weakly_canonical(site / served);
    const auto rel = file.lexically_relative(site);
    if (rel.empty() || *rel.begin() == ".." || !fs::is_regular_file(file)) {
      res.status = 404;
      return;
    }
    if (!opt.no_last_modified) {
      const bool fresh = opt.newer_client && wanted == "Installer/Euroscope.zip";
      res.set_header("Last-Modified", fresh ? http_date(started) : http_date(fs::last_write_time(file)));
    }
    const std::size_t size = fs::file_size(file);
    // Half of it, then the connection drops, as a line that fails half-way would.
    const std::size_t sent_at_most = opt.cut.count(wanted) ? size / 2 : size;
    auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
    const std::size_t bps = opt.bytes_per_second;
    res.set_content_provider(
        size, content_type(file),
        [in, sent_at_most, bps](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset >= sent_at_most) return false;
          // Pieces of 64 KiB, or a tenth of a second's worth on a slow line.
          std::size_t piece = std::min<std::size_t>({length, sent_at_most - offset, 64 * 1024});
          if (bps) piece = std::max<std::size_t>(1, std::min(piece, bps / 10));
          std::vector<char> buffer(piece);
          in->seekg(static_cast<std::streamoff>(offset));
          in->read(buffer.data(), static_cast<std::streamsize>(piece));
          if (in->gcount() <= 0) return false;
          if (bps) std::this_thread::sleep_for(std::chrono::microseconds(1000000ull * in->gcount() / bps));
          return sink.write(buffer.data(), static_cast<std::size_t>(in->gcount()));
        });
  });
  std::cout << "devserver: https://localhost:" << positional[1] << "/ serving " << site << std::endl;
  return server.listen("127.0.0.1", std::stoi(positional[1])) ? 0 : 1;
}
