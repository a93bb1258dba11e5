// Where the launcher's servers are and whom it trusts. Filled from the build-time constants;
// tests point it at their own loopback servers.
#pragma once

#include <string>

namespace remote {

struct Endpoints {
  std::string URL;           // distribution server base, ends in "Installer/"
  std::string PROVIDER_URL;  // provider package pages base, ends in "/"
  std::string probe_url;     // connectivity probe
  std::string ca_pem;        // PEM text of the only CA to trust; empty: the system's trust store
};

// The build's endpoints, as the program uses them for the whole run.
Endpoints built_in_endpoints();

// The endpoints in use; starts as built_in_endpoints().
Endpoints& endpoints();

// The connectivity probe waits this long to connect and, then, for each byte; start-up's other
// request that runs beside it gets the same limits, so an offline start waits for one of them.
inline constexpr long probe_seconds = 3;

// The whole of the probe's exchange, and of start-up's other request, whatever the server sends
// (a redirect whose body never ends among it): the main window waits for no more.
inline constexpr long probe_total_seconds = 6;

}  // namespace remote
