// What the launcher asks of the distribution server.
#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "remote/http.h"

namespace remote {

// A "Last-Modified" date more than a day after the time it is judged against.
struct date_ahead : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "Tue, 03 Dec 2024 14:05:09 GMT" -> "2024.12.03.14.05.09": fields as written, no zone conversion.
// Any other form throws std::runtime_error, a date more than a day after `now` date_ahead (neither
// is a transfer failure).
std::string client_version_from_last_modified(std::string_view value, std::chrono::system_clock::time_point now);

// How far "Last-Modified" may lie after this computer's clock where the server tells its own
// "Date": a clock weeks slow is rare, a server's clock years ahead must still be caught.
inline constexpr std::chrono::hours local_clock_margin{24 * 30};

// The published client version, from the "Last-Modified" header of a header-only GET of the
// client archive (bounded by header_request_seconds). Throws transfer_error when the exchange
// fails, std::runtime_error when the header is missing or malformed, date_ahead when it lies more
// than a day ahead of the server's own "Date" or more than local_clock_margin ahead of this
// computer's clock (more than a day ahead of this computer's clock when the server sends no date
// of the standard form).
std::string published_client_version();

// published_client_version() in two halves, for a request made beside others: the request, and
// the version that its outcome gives (or the failure it throws).
request client_version_request();
std::string client_version_from(const outcome<response>& exchange);

// What published_client_version() and fetch_provider_page() (remote/provider.h) would give, or
// the failure they would throw.
struct published_answers {
  outcome<std::string> client_version;
  outcome<std::string> provider_page;
};

// The header request of the client archive and the provider page, made at once: the two servers
// are far apart and neither answer depends on the other, so the update check waits for the
// slower, not for both in turn.
published_answers fetch_published();

// The whole of the header request of the client archive.
inline constexpr long header_request_seconds = 90;

// A version is a few bytes; a first line longer than this is no version.
inline constexpr std::uint64_t max_version_note_bytes = 4096;

// The first line, trimmed, of "installerversion.txt" on the distribution server; nothing after its
// first line break is read. The request gets the probe's limits (probe_total_seconds in all), since
// start-up waits for it.
// Throws for a failed exchange, a status other than success, a first line that is not UTF-8 or
// is longer than max_version_note_bytes, or an empty body.
std::string published_installer_version();

}  // namespace remote
