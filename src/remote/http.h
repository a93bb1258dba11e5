// The launcher's one HTTP client: blocking HTTPS GETs over libcurl, following redirects.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace remote {

// The exchange itself failed: no connection, name resolution, TLS, too many redirects, an invalid
// address, an address or redirect that is not HTTPS, a body cut short, a time-out. An error status
// is not one of these.
struct transfer_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A transfer that completed with a status the caller cannot use.
struct status_error : std::runtime_error {
  status_error(const std::string& url, long status);
  long status;
};

// A transfer whose body is longer than the caller allows; nothing more of it is read.
struct body_too_large : std::runtime_error {
  body_too_large(const std::string& url, long status, std::uint64_t limit);
  long status;
};

// No transfer may hang for ever: `connect_seconds` bounds connecting (TLS handshake included),
// `stall_seconds` any stretch without a byte arriving, `total_seconds` (0: none) the whole exchange.
// `max_body_bytes` (0: none) bounds a body that get() holds in memory.
struct limits {
  long connect_seconds = 30;
  long stall_seconds = 60;
  long total_seconds = 0;
  std::uint64_t max_body_bytes = 0;
};

struct response {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;  // of the final response, in order
  std::string body;
  // The first header of that name, compared without regard to case.
  std::optional<std::string> header(std::string_view name) const;
};

// GET, whole body. Any status is returned; a failed exchange throws transfer_error, a body past
// `limit.max_body_bytes` body_too_large, as soon as it is announced or has arrived that far.
response get(const std::string& url, const limits& limit = {});

// GET that stops once the final response's headers are in; the body is never read.
response get_headers(const std::string& url, const limits& limit = {});

// Called as bytes arrive: bytes written so far and the announced total, when there is one.
using progress_fn = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// GET streamed to `file` block by block, replacing it. Throws status_error for a status other
// than 2xx (nothing of that body is written) and transfer_error for a failed exchange or a body
// shorter than announced; a partial file may then remain.
void download(const std::string& url, const std::filesystem::path& file, const progress_fn& progress = {},
              const limits& limit = {});

}  // namespace remote
