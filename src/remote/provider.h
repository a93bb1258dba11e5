// The sector-file provider's package page.
#pragma once

#include <string>

namespace remote {

// The FIR's package page on the provider's site, decoded to UTF-8 by the charset the response
// names (UTF-8 when it names none). A status from 400 to 599 counts as a transfer failure.
std::string fetch_provider_page();

}  // namespace remote
