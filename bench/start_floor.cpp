// The least work that writes the logon into 200 profiles as safely as Start does, as the floor
// that Start's local work is judged against: each profile under "Sectorfile" read whole, its four
// logon lines replaced, the bytes written to a new file beside it (never opened if it exists; not
// flushed, as Start does not) and renamed over it. No settings, no code page, no link checks, no
// data-link file. Reports "work_ms" on stderr, as bench_driver does.
//   start_floor <working folder>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view entries =
    "\r\nLastSession\trealname\tJana Novak\r\nLastSession\tcertificate\t1234567\r\nLastSession\tpassword\tpa55 word"
    "\r\nLastSession\trating\t4";

bool is_logon_line(std::string_view line) {
  for (std::string_view prefix :
       {"LastSession\trealname", "LastSession\tcertificate", "LastSession\tpassword", "LastSession\trating"})
    if (line.starts_with(prefix)) return true;
  return false;
}

std::string read_whole(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open " + file.string());
  std::string bytes;
  char buffer[65536];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

void rewrite(const fs::path& file) {
  const std::string old_bytes = read_whole(file);
  std::string out;
  out.reserve(old_bytes.size() + entries.size());
  for (std::size_t begin = 0; begin < old_bytes.size();) {
    std::size_t end = old_bytes.find("\r\n", begin);
    if (end == std::string::npos) end = old_bytes.size();
    const std::string_view line(old_bytes.data() + begin, end - begin);
    if (!is_logon_line(line)) {
      out += line;
      if (end < old_bytes.size()) out += "\r\n";
    }
    begin = end + 2;
  }
  out += entries;
  const std::string tmp = file.string() + ".floor-tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, out.data(), out.size()) != static_cast<ssize_t>(out.size()) || ::close(fd) != 0)
    throw std::runtime_error("cannot write " + tmp);
  if (::rename(tmp.c_str(), file.c_str()) != 0) throw std::runtime_error("cannot rename " + tmp);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: start_floor <working folder>\n";
    return 2;
  }
  try {
    const auto started = std::chrono::steady_clock::now();
    fs::current_path(argv[1]);
    // The whole listing first, as Start lists: the rewrites rename files in these very folders.
    std::vector<fs::path> profiles;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator("Sectorfile"))
      if (entry.path().extension() == ".prf") profiles.push_back(entry.path());
    if (profiles.empty()) throw std::runtime_error("no profile found");
    for (const fs::path& profile : profiles) rewrite(profile);
    const auto took = std::chrono::steady_clock::now() - started;
    std::cerr << "work_ms " << std::chrono::duration_cast<std::chrono::microseconds>(took).count() / 1000.0
              << std::endl;
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
    return 1;
  }
  return 0;
}
