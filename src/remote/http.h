// The launcher's one HTTP client: blocking HTTPS GETs over libcurl, following redirects. The
// requests of one thread to the same server reuse its connection and TLS session.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace remote {

// The exchange itself failed: no connection, name resolution, a proxy's refusal, TLS, too many
// redirects (more than a handful), an invalid address, an address or redirect that is not HTTPS, a
// body cut short, a time-out. An error status is not one of these. The text begins with the cause
// in plain words (plain_cause), followed by the address and libcurl's own text.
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

// No transfer may hang for ever: `connect_seconds` bounds connecting (TLS handshake included);
// a transfer slower than `lowest_speed` bytes a second for `stall_seconds` in a row fails (a
// server that trickles a byte now and then keeps none going); `total_seconds` bounds the whole
// exchange, redirects and the bodies of redirects included (libcurl reads those past every other
// bound), and is given to each exchange by its size. `max_body_bytes` (0: none) bounds the body, counted as it is
// handed over, after any decoding: in memory for get(), on disk for download().
//
// 2 KiB/s is below any line that can carry the client archive at all: a 50 MB archive at that
// speed takes seven hours, and a real line that slow is gone before it ends.
struct limits {
  long connect_seconds = 30;
  long stall_seconds = 60;
  long total_seconds = 120;
  std::uint64_t max_body_bytes = 0;
  long lowest_speed = 2048;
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

// GET that reads the body only until `enough(body so far)` holds, then ends the exchange; the
// response holds what had arrived by then. A body that ends first is returned as it is; one that
// passes `limit.max_body_bytes` before it is enough throws body_too_large.
response get_until(const std::string& url, const std::function<bool(std::string_view body)>& enough,
                   const limits& limit = {});

// GET that stops once the final response's headers are in; the body is never read.
response get_headers(const std::string& url, const limits& limit = {});

// What an exchange made beside others gave: its value, or the failure that the exchange alone
// would have thrown.
template <class T>
struct outcome {
  std::optional<T> value;
  std::exception_ptr failure;
  // The value, or the failure thrown.
  const T& get() const {
    if (failure) std::rethrow_exception(failure);
    return *value;
  }
};

// What `work()` gives or throws.
template <class Work>
auto attempt(Work&& work) -> outcome<decltype(work())> {
  outcome<decltype(work())> result;
  try {
    result.value = work();
  } catch (...) {
    result.failure = std::current_exception();
  }
  return result;
}

// One GET of those that get_together makes at once: headers only as get_headers(), or the whole
// body in memory as get().
struct request {
  std::string url;
  limits limit;
  bool headers_only = false;
};

// The requests made at the same time on this thread, each within its own limits; returns once
// all have ended, with their outcomes in the order of the requests. A far server costs the
// slowest of them, not their sum.
std::vector<outcome<response>> get_together(const std::vector<request>& requests);

// Called as bytes arrive: bytes written so far and the announced total, when there is one.
using progress_fn = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// GET streamed to `file` block by block, replacing it; gives the final status. Throws
// status_error for a status other than 2xx (nothing of that body is written) and transfer_error
// for a failed exchange, a body shorter than announced or longer than `limit.max_body_bytes`;
// `file` is then untouched. The body goes into a new file beside `file` (platform::new_file) that
// is renamed over it once complete: a link or hard link at `file` is replaced, its target never
// written.
long download(const std::string& url, const std::filesystem::path& file, const progress_fn& progress = {},
              const limits& limit = {});

// The cause of a failed exchange in a controller's words, from libcurl's code (a CURLcode) and the
// status a proxy answered the tunnel request with (0: none), naming `proxy` where one was used.
std::string plain_cause(int curl_code, long proxy_status = 0, const std::string& proxy = {});

// The TLS options for libcurl built with `ssl_backend` (as curl_version_info names it): with
// Schannel, a revocation server out of reach is no failure (a revoked certificate still is).
long ssl_options_for(std::string_view ssl_backend);

}  // namespace remote
