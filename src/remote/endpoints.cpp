#include "remote/endpoints.h"

#include "build_config.h"

namespace remote {

Endpoints built_in_endpoints() {
  return {build_config::url, build_config::provider_url, build_config::probe_url, build_config::ca_file};
}

Endpoints& endpoints() {
  static Endpoints e = built_in_endpoints();
  return e;
}

}  // namespace remote
