// The settings file temp/config.json: the user's settings and the installed client's version.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace settings {

// Keys in insertion order: a file's order is kept, a new key goes to the end.
using config = nlohmann::ordered_map<std::string, std::string>;

inline constexpr const char* config_path = "temp/config.json";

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
bool is_secret_key(const std::string& key);

}  // namespace settings
