#include "core/catalogue.h"

#include "core/state.h"

namespace core {

const catalogue& translations() {
  static const catalogue table = {
      {"English",
       {
           {"custom_files", "Custom Files"},
           {"setting", "Setting"},
           {"language", "Language"},
           {"name", "Name:"},
           {"vatsim_id", "Vatsim ID:"},
           {"vatsim_password", "Vatsim password:"},
           {"rating", "Rating:"},
           {"hoppie_code", "Hoppie code:"},
           {"afv_path", "Path for the audio tool from Vatsim:"},
           {"browse", "Browse"},
           {"save", "Save"},
           {"missing_data_title", "Missing data"},
           {"missing_data", "At least name, Vatsim ID, Vatsim password, and rating must be set."},
           {"update_available", "Update available"},
           {"installer_version", "A newer version of the installer is available."},
           {"error_title", "Error"},
           {"error installercheck", "No internet connection, or online version not found."},
           {"fresh_install", "Fresh install"},
           {"Choose_a_profile", "Choose a profile"},
           {"start", "Start"},
           {"sectorfile_version",
            "ATTENTION!\n"
            "\n"
            "Due to navdata provider changes, you must manually download the sectorfile. When this message is "
            "closed, your web browser will open the relevant AeroNav GNG page.\n"
            "Please log in with your Navigraph and VATSIM accounts, download the file and extract its contents in "
            "the folder that will also be opened.\n"
            "You may then press Start in the main window again."},
           {"sectorfile_found_title", "Sector file found"},
           {"sectorfile_found",
            "The sector-file package %1 of %2 is in your Downloads folder.\n"
            "\n"
            "Install it now?"},
       }},
      {"Slovak",
       {
           {"custom_files", "lastné súbory"},
           {"setting", "Nastavenie"},
           {"language", "Jazyk"},
           {"name", "Meno:"},
           {"vatsim_id", "Vatsim ID:"},
           {"vatsim_password", "Vatsim heslo:"},
           {"rating", "Hodnotenie:"},
           {"hoppie_code", "Hoppie kód:"},
           {"afv_path", "Cesta pre Audio for Vatsim:"},
           {"browse", "Prehľadávať"},
           {"save", "Uložiť"},
           {"missing_data_title", "Chýbajúce údaje"},
           {"missing_data", "Musí byť nastavené minimálne meno, Vatsim ID, Vatsim heslo a hodnotenie."},
           {"update_available", "K dispozícii je aktualizácia"},
           {"installer_version", "Je dostupná novšia verzia inštalátora.\nStlačením tlačidla OK sa spustí sťahovanie"},
           {"error_title", "Chyba"},
           {"error installercheck", "Žiadne pripojenie na internet alebo nebola nájdená online verzia."},
           {"fresh_install", "Nová inštalácia"},
           {"Choose_a_profile", "Vyberte profil"},
           {"start", "Štart"},
           {"sectorfile_version",
            "POZOR!\n"
            "\n"
            "Z dôvodu zmien poskytovateľa navdata si musíte manuálne stiahnuť sektorový súbor. Po zatvorení tejto "
            "správy sa vo webovom prehliadači otvorí príslušná stránka AeroNav GNG.\n"
            "Prihláste sa pomocou svojich účtov Navigraph a VATSIM, stiahnite si súbor a extrahujte jeho obsah do "
            "priečinka, ktorý sa tiež otvorí.\n"
            "Potom môžete v hlavnom okne znova stlačiť tlačidlo Štart."},
           {"sectorfile_found_title", "Nájdený sektorový súbor"},
           {"sectorfile_found",
            "Balík sektorových súborov %1 zo dňa %2 je v priečinku Stiahnuté súbory.\n"
            "\n"
            "Chcete ho teraz nainštalovať?"},
       }},
  };
  return table;
}

const catalogue& program_texts() {
  static const catalogue table = {
      {"English",
       {
           {"progress_connecting", "Connecting to the server..."},
           {"progress_download", "Downloading the EuroScope client"},
           {"progress_extract", "Unpacking the EuroScope client"},
           {"progress_extract_package", "Unpacking the sector-file package"},
           {"startup_failed", "The launcher cannot start."},
           {"startup_folder",
            "It keeps the client, the sector files and its settings in its own folder, so it needs a folder you "
            "may write to. Move the QKVT folder to a folder of your own outside OneDrive and other synchronised "
            "folders (not under Program Files), or install the launcher with its installer."},
           {"client_not_started", "EuroScope could not be started."},
       }},
      {"Slovak",
       {
           {"progress_connecting", "Pripájanie k serveru..."},
           {"progress_download", "Sťahovanie klienta EuroScope"},
           {"progress_extract", "Rozbaľovanie klienta EuroScope"},
           {"progress_extract_package", "Rozbaľovanie balíka sektorových súborov"},
           {"startup_failed", "Launcher sa nedá spustiť."},
           {"startup_folder",
            "Klienta, sektorové súbory a svoje nastavenia ukladá do vlastného priečinka, preto potrebuje priečinok, "
            "do ktorého môžete zapisovať. Presuňte priečinok QKVT do vlastného priečinka mimo OneDrive a iných "
            "synchronizovaných priečinkov (nie do Program Files), alebo launcher nainštalujte jeho inštalátorom."},
           {"client_not_started", "EuroScope sa nepodarilo spustiť."},
       }},
  };
  return table;
}

namespace {
std::string look_up(const catalogue& all, const std::string& key) {
  auto language = all.find(selected_language);
  const text_table& table = language != all.end() ? language->second : all.at("English");
  auto text = table.find(key);
  return text != table.end() ? text->second : key;
}
}  // namespace

std::string translate(const std::string& key) { return look_up(translations(), key); }

std::string program_text(const std::string& key) { return look_up(program_texts(), key); }

}  // namespace core
