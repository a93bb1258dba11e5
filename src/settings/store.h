// The settings file temp/config.json: the user's settings and the installed client's version.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "core/layout.h"

namespace settings {

// The names of the settings, for every place that reads or sets one.
namespace key {
inline constexpr const char name[] = "name";
inline constexpr const char vatsim_id[] = "vatsim_id";
inline constexpr const char vatsim_password[] = "vatsim_password";
inline constexpr const char rating[] = "rating";
inline constexpr const char hoppie_code[] = "hoppie_code";
inline constexpr const char afv_path[] = "afv_path";
inline constexpr const char euroscope_version[] = "euroscope_version";
inline constexpr const char selected_language[] = "selected_language";
}  // namespace key

// What the program knows of each setting. The defaults, the protection of secrets, the settings
// dialog's save and the Start action's check all read this one table.
struct setting_key {
  const char* name;
  const char* default_value;  // in the record given when there is no settings file
  bool secret;                // stored protected, read back in clear
  bool required_for_start;    // Start refuses to go on while it is empty
  bool edited_in_dialog;      // one of the user's settings that the dialog's save stores
};

// In the order of the default record, which is also the order in which the dialog's save sets
// its keys.
inline constexpr setting_key setting_keys[] = {
    {key::name, "", false, true, true},
    {key::vatsim_id, "", false, true, true},
    {key::vatsim_password, "", true, true, true},
    {key::rating, "", false, true, true},
    {key::hoppie_code, "", true, false, true},
    {key::afv_path, "", false, false, true},
    {key::euroscope_version, "0.0.0.0.0.0", false, false, false},
    {key::selected_language, "English", false, false, true},
};

// Keys in insertion order: a file's order is kept, a new key goes to the end.
using config = nlohmann::ordered_map<std::string, std::string>;

inline const std::string config_path = core::layout::settings_file.generic_string();

// The record given when there is no settings file: eight keys in this order.
config default_config();

// Reads the file, or gives the defaults when there is none (and writes nothing). Throws when the
// file cannot be read, is not a JSON object, or holds a value that is not text; the file is
// never touched; its error messages give a line and column, never the file's text. Secret values
// come back in clear; one that cannot be opened reads as "".
config load_config();

// Replaces the whole file with `record`, secrets protected, via a temporary file and a rename. A
// secret that is "" in `record` while the file holds one that cannot be opened keeps the file's
// protected text. Throws when the folder "temp" is missing or the file cannot be written.
void write_config(const config& record);

// Deletes what writes of the settings file left behind when their process was killed half-way.
// Never throws.
void remove_stale_writes();

// The exact text write_config puts in the file for an already-protected record.
std::string to_file_text(const config& record);

// The value of `key`, or an error naming the key when the record lacks it.
const std::string& setting(const config& record, const std::string& key);

// True for the keys whose values are stored protected.
bool is_secret_key(std::string_view key);

}  // namespace settings
