// What the launcher asks of its servers: the distribution server, the provider page, the probe.
#pragma once

#include <string>
#include <string_view>

namespace remote {

// "Tue, 03 Dec 2024 14:05:09 GMT" -> "2024.12.03.14.05.09": fields as written, no zone conversion.
// Any other form throws std::runtime_error (not a transfer failure).
std::string client_version_from_last_modified(std::string_view value);

// The published client version, from the "Last-Modified" header of a header-only GET of the
// client archive. Throws transfer_error when the exchange fails, std::runtime_error when the
// header is missing or malformed.
std::string published_client_version();

// The FIR's package page on the provider's site, decoded to UTF-8 by the charset the response
// names (UTF-8 when it names none). A status from 400 to 599 counts as a transfer failure.
std::string fetch_provider_page();

// True when `url` answers at all, whatever the status; false for every failure to get an answer
// within `timeout` seconds for connecting and for each wait for data. Never throws.
bool check_internet(const std::string& url, long timeout = 3);

}  // namespace remote
