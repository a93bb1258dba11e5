// The guided installation of the sector-file package, and the Fresh install button.
#pragma once

namespace install {

// Replaces "Sectorfile" by an empty folder, tells the user to download the package by hand, then
// opens the provider's page and the folder. Returns without waiting for the user's download.
void installation_sectorfile();

// The Fresh install button: the client, then the sector files; nothing at all when start-up found
// no network.
void button_fresh_install();

}  // namespace install
