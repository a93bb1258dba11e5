#include "remote/probe.h"

#include "remote/http.h"

namespace remote {

bool check_internet(const std::string& url, long timeout) {
  try {
    get_headers(url, limits{timeout, timeout, 0});
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace remote
