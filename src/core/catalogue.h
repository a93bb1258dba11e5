// Every interface text that exists in more than one language.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace core {

using text_table = nlohmann::ordered_map<std::string, std::string>;
using catalogue = nlohmann::ordered_map<std::string, text_table>;

// Languages in menu order ("English", "Slovak"), each with the same keys.
const catalogue& translations();

// The text for `key` in the language fixed at start-up; the key itself when the table lacks it.
// A language the catalogue does not know (only a hand-edited settings file can name one) reads
// as English.
std::string translate(const std::string& key);

// The two-letter code of the language fixed at start-up ("en", "sk"), which names Qt's own
// translation; "en" for a language the catalogue does not know.
std::string language_code();

// The launcher's own texts beside the catalogue (the progress window's), in the same languages
// and looked up the same way: the key itself when no language has it.
const catalogue& program_texts();
std::string program_text(const std::string& key);

// `text` with %1 and %2 filled in one pass, so a name holding "%2" stays as it is.
std::string filled(const std::string& text, const std::string& first, const std::string& second = {});

}  // namespace core
