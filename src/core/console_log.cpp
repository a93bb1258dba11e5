#include "core/console_log.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <system_error>

#include "platform/console.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// The one log file both streams append to, in the order their lines are written.
class log_file {
 public:
  log_file(fs::path file, std::uintmax_t limit) : file_(std::move(file)), limit_(limit) {}

  void write(const char* text, std::streamsize n) {
    if (ready()) out_.write(text, n);
  }
  void flush() {
    if (out_.is_open()) out_.flush();
  }
  std::mutex lock;

 private:
  // Opened at the first write after its folder exists: start-up makes the folder only once the
  // settings have been read.
  bool ready() {
    if (out_.is_open()) return true;
    std::error_code ec;
    const fs::path folder = file_.has_parent_path() ? file_.parent_path() : fs::path(".");
    if (!fs::is_directory(folder, ec)) return false;
    if (fs::is_regular_file(file_, ec) && fs::file_size(file_, ec) > limit_) {
      fs::path old = file_;
      old += ".old";
      fs::rename(file_, old, ec);
    }
    out_.open(file_, std::ios::binary | std::ios::app);
    return out_.is_open();
  }

  fs::path file_;
  std::uintmax_t limit_;
  std::ofstream out_;
};

// Passes every character to the console and to the log file.
class tee_buffer final : public std::streambuf {
 public:
  tee_buffer(platform::console_stream console, log_file& log) : console_(console), log_(log) {}

 protected:
  int overflow(int c) override {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
  }
  std::streamsize xsputn(const char* text, std::streamsize n) override {
    const std::lock_guard<std::mutex> hold(log_.lock);
    platform::ensure_console();
    log_.write(text, n);
    platform::write_console(console_, std::string_view(text, static_cast<std::size_t>(n)));
    return n;
  }
  int sync() override {
    const std::lock_guard<std::mutex> hold(log_.lock);
    log_.flush();
    return std::fflush(console_ == platform::console_stream::error ? stderr : stdout) == 0 ? 0 : -1;
  }

 private:
  platform::console_stream console_;
  log_file& log_;
};

}  // namespace

void log_console_to(const fs::path& file, std::uintmax_t limit) {
  static log_file log(file, limit);
  static tee_buffer out(platform::console_stream::output, log);
  static tee_buffer err(platform::console_stream::error, log);
  std::cout.rdbuf(&out);
  std::cerr.rdbuf(&err);
}

}  // namespace core
