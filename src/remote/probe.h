// The connectivity probe of start-up.
#pragma once

#include <string>

#include "remote/endpoints.h"

namespace remote {

// True when `url` answers at all, whatever the status; false for every failure to get an answer
// within `timeout` seconds for connecting and for each wait for data, or within probe_total_seconds
// in all. Never throws.
bool check_internet(const std::string& url, long timeout = probe_seconds);

}  // namespace remote
