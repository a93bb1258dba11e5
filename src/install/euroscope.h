// Installing the EuroScope client from the distribution server.
#pragma once

namespace install {

// Replaces "Euroscope" with the published client archive, installs the client's font when the
// system lacks it, and records the published client version in the settings, last. Until then
// the settings say "0.0.0.0.0.0", so an installation that stops half-way is repeated at the next
// update check. Only a failed version request is handled here (a warning box); every other
// failure is thrown to the caller's action.
void installation_euroscope();

}  // namespace install
