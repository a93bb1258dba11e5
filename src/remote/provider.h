// The sector-file provider's package page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "remote/http.h"

namespace remote {

// A real package page is tens of kilobytes; anything past this is refused, not read.
inline constexpr std::uint64_t max_page_bytes = 4u << 20;
// The whole exchange of the page.
inline constexpr long max_page_seconds = 120;

// The FIR's package page on the provider's site, decoded to UTF-8 by the charset the response
// names (UTF-8 when it names none). A status from 400 to 599 counts as a transfer failure. A body
// longer than max_page_bytes throws remote::body_too_large (not a transfer failure).
std::string fetch_provider_page();

// fetch_provider_page() in two halves, for a request made beside others: the request, and the
// page that its outcome gives (or the failure it throws).
request provider_page_request();
std::string provider_page_from(const outcome<response>& exchange);

// The published AIRAC-version key ("202501-0003") from the package page's text: read from the first
// row whose second cell names the package, in the page's package table. nullopt when no row
// does. Throws std::runtime_error (not a transfer failure) when the page lacks the table, when a
// row before the package row has a single cell, when the package row has fewer than four, or when
// the page is too large or nests its elements too deeply to be a real package page.
std::optional<std::string> airac_key_from_page(std::string_view page);

}  // namespace remote
