// The update check's two requests, made at once.
#include <vector>

#include "remote/distribution.h"
#include "remote/provider.h"

namespace remote {

published_answers fetch_published() {
  const std::vector<request> asked{client_version_request(), provider_page_request()};
  const std::vector<outcome<response>> got = get_together(asked);
  return {attempt([&] { return client_version_from(got[0]); }), attempt([&] { return provider_page_from(got[1]); })};
}

}  // namespace remote
