#include "settings/store.h"

#include <QByteArray>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <stdexcept>

#include "platform/files.h"
#include "platform/secrets.h"

namespace settings {

namespace fs = std::filesystem;

namespace {

// Protected values are stored as "<scheme>:<base64 of the blob>".
std::string protect_value(const std::string& clear) {
  const std::string blob = platform::protect_secret(clear);
  return std::string(platform::secret_scheme()) + ":" +
         QByteArray(blob.data(), static_cast<qsizetype>(blob.size())).toBase64().toStdString();
}

// A value in any known protected form is opened when it is ours; nullopt when it cannot be
// (another user, another machine, a missing key). Anything else is a clear text left by hand.
std::optional<std::string> unprotect_value(const std::string& stored) {
  for (std::string_view scheme : platform::known_secret_schemes) {
    if (stored.size() <= scheme.size() || stored.compare(0, scheme.size(), scheme) != 0 || stored[scheme.size()] != ':')
      continue;
    if (scheme != platform::secret_scheme()) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(stored.substr(scheme.size() + 1)),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return platform::unprotect_secret(
        std::string_view(decoded.decoded.data(), static_cast<std::size_t>(decoded.decoded.size())));
  }
  return stored;
}

// Line and column of a byte offset, for error messages that must not quote the file: it may hold
// a password in clear.
std::string position_in(const std::string& text, std::size_t byte) {
  std::size_t line = 1, column = 1;
  for (std::size_t i = 0; i < byte && i < text.size(); ++i) {
    if (text[i] == '\n')
      ++line, column = 1;
    else
      ++column;
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// The file as stored, secrets still protected. Throws like load_config.
nlohmann::ordered_json read_document() {
  std::ifstream in(config_path, std::ios::binary);
  if (!in.is_open() || fs::is_directory(config_path))
    throw std::runtime_error(std::string("settings: cannot open ") + config_path);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(std::string("settings: cannot read ") + config_path);
  nlohmann::ordered_json doc;
  try {
    doc = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    throw std::runtime_error(std::string("settings: ") + config_path + " is not valid JSON (" +
                             position_in(text, e.byte ? e.byte - 1 : 0) + ")");
  } catch (const nlohmann::json::exception&) {  // numbers too large to hold
    throw std::runtime_error(std::string("settings: ") + config_path + " is not valid JSON (a number out of range)");
  }
  if (!doc.is_object()) throw std::runtime_error(std::string("settings: ") + config_path + " is not a JSON object");
  return doc;
}

// Secrets in the file that this user cannot open. They are written back as they stand, so that a
// key file missing for a while, or a file from another account, costs the user nothing.
std::map<std::string, std::string> unopenable_secrets() {
  std::map<std::string, std::string> kept;
  std::error_code ec;
  if (!fs::exists(config_path, ec)) return kept;
  try {
    const nlohmann::ordered_json doc = read_document();
    for (const auto& [key, value] : doc.items())
      if (is_secret_key(key) && value.is_string() && !unprotect_value(value.get<std::string>()))
        kept[key] = value.get<std::string>();
  } catch (const std::exception&) {
    // A file that cannot be read holds nothing to keep; the write replaces it as before.
  }
  return kept;
}

void append_escaped(std::string& out, const std::string& text) {
  static constexpr char hex[] = "0123456789abcdef";
  auto unit = [&](unsigned u) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(u >> shift) & 0xF];
  };
  out += '"';
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\b':
        out += "\\b";
        ++i;
        continue;
      case '\f':
        out += "\\f";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      default:
        break;
    }
    if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    // Decode one UTF-8 sequence; the record only ever holds valid UTF-8 (it came from JSON or Qt).
    unsigned cp;
    std::size_t len;
    if (c < 0x80)
      cp = c, len = 1;
    else if ((c & 0xE0) == 0xC0)
      cp = c & 0x1F, len = 2;
    else if ((c & 0xF0) == 0xE0)
      cp = c & 0x0F, len = 3;
    else if ((c & 0xF8) == 0xF0)
      cp = c & 0x07, len = 4;
    else
      throw std::runtime_error("settings: a value is not valid UTF-8");
    if (i + len > text.size()) throw std::runtime_error("settings: a value is not valid UTF-8");
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(text[i + k]);
      if ((cc & 0xC0) != 0x80) throw std::runtime_error("settings: a value is not valid UTF-8");
      cp = (cp << 6) | (cc & 0x3F);
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  out += '"';
}

}  // namespace

bool is_secret_key(const std::string& key) { return key == "vatsim_password" || key == "hoppie_code"; }

config default_config() {
  config record;
  for (const char* key : {"name", "vatsim_id", "vatsim_password", "rating", "hoppie_code", "afv_path"})
    record[key] = "";
  record["euroscope_version"] = "0.0.0.0.0.0";
  record["selected_language"] = "English";
  return record;
}

config load_config() {
  std::error_code ec;
  if (!fs::exists(config_path, ec)) {
    if (ec) throw std::runtime_error(std::string("settings: cannot access ") + config_path + ": " + ec.message());
    return default_config();
  }
  const nlohmann::ordered_json doc = read_document();
  config record;
  for (const auto& [key, value] : doc.items()) {
    // A number typed by hand (a VATSIM ID, say) is kept as its text; other kinds are refused.
    if (value.is_string())
      record[key] = value.get<std::string>();
    else if (value.is_number())
      record[key] = value.dump();
    else
      throw std::runtime_error("settings: the value of \"" + key + "\" in " + config_path + " is not a text");
    if (is_secret_key(key)) record[key] = unprotect_value(record[key]).value_or("");
  }
  return record;
}

std::string to_file_text(const config& record) {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : record) {
    if (!first) out += ", ";
    first = false;
    append_escaped(out, key);
    out += ": ";
    append_escaped(out, value);
  }
  out += "}";
  return out;
}

void write_config(const config& record) {
  const auto kept = unopenable_secrets();
  config stored = record;
  for (auto& [key, value] : stored) {
    if (!is_secret_key(key)) continue;
    // Unopened, the secret read as ""; still "" means the user gave no new value.
    auto old = kept.find(key);
    value = value.empty() && old != kept.end() ? old->second : protect_value(value);
  }
  platform::write_file_atomically(config_path, to_file_text(stored));
}

void remove_stale_writes() { platform::remove_stale_temporaries(config_path); }

const std::string& setting(const config& record, const std::string& key) {
  auto it = record.find(key);
  if (it == record.end()) throw std::runtime_error("settings: \"" + key + "\" is missing from " + config_path);
  return it->second;
}

}  // namespace settings
