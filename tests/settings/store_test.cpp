#include "settings/store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/secrets.h"
#include "support/files.h"

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::write_file;

namespace {

// How a protected value begins in the file on this platform.
std::string protected_prefix() { return std::string(platform::secret_scheme()) + ":"; }

std::vector<std::string> keys_of(const settings::config& c) {
  std::vector<std::string> keys;
  for (const auto& [k, v] : c) keys.push_back(k);
  return keys;
}

const std::vector<std::string> default_keys = {"name",        "vatsim_id", "vatsim_password",   "rating",
                                               "hoppie_code", "afv_path",  "euroscope_version", "selected_language"};

}  // namespace

TEST(SettingsStore, WithoutAFileGivesTheDefaultsAndWritesNothing) {
  fs::create_directory("temp");
  const settings::config c = settings::load_config();
  EXPECT_EQ(keys_of(c), default_keys);
  EXPECT_EQ(c.at("euroscope_version"), "0.0.0.0.0.0");
  EXPECT_EQ(c.at("selected_language"), "English");
  EXPECT_EQ(c.at("rating"), "");
  EXPECT_FALSE(fs::exists("temp/config.json"));
}

TEST(SettingsStore, FirstWriteFromNoFileHoldsAllEightKeysOnOneLine) {
  fs::create_directory("temp");
  settings::config c = settings::load_config();
  c["euroscope_version"] = "0.0.0.0.0.0";
  settings::write_config(c);
  const std::string text = read_file("temp/config.json");
  EXPECT_EQ(text.find('\n'), std::string::npos);
  EXPECT_EQ(text.rfind("{\"name\": \"\", \"vatsim_id\": \"\", \"vatsim_password\": \"" + protected_prefix(), 0), 0u)
      << text;
  EXPECT_NE(text.find("\", \"euroscope_version\": \"0.0.0.0.0.0\", \"selected_language\": \"English\"}"),
            std::string::npos);
  EXPECT_EQ(keys_of(settings::load_config()), default_keys);
}

TEST(SettingsStore, WritesTheExactFileForm) {
  fs::create_directory("temp");
  settings::config c;
  c["name"] = "Ján Novák";                        // BMP letters
  c["x\"y"] = "a\\b\"c\b\f\n\r\t\x01\x7f~ ";      // short escapes, controls, DEL, edge of printable
  c["afv_path"] = "C:\\AFV\\✈ \xF0\x9F\x9B\xAB";  // plane (BMP) and a character beyond it
  settings::write_config(c);
  EXPECT_EQ(read_file("temp/config.json"),
            "{\"name\": \"J\\u00e1n Nov\\u00e1k\", "
            "\"x\\\"y\": \"a\\\\b\\\"c\\b\\f\\n\\r\\t\\u0001\\u007f~ \", "
            "\"afv_path\": \"C:\\\\AFV\\\\\\u2708 \\ud83d\\udeeb\"}");
  EXPECT_EQ(settings::load_config(), c);
}

TEST(SettingsStore, KeepsKeyOrderAndExtraKeysAndAppendsNewOnes) {
  write_file("temp/config.json",
             "{\n  \"selected_language\": \"Slovak\",\n  \"custom\": \"kept\",\n  \"name\": \"A\",\n"
             "  \"vatsim_id\": 1234567\n}\n");
  settings::config c = settings::load_config();
  EXPECT_EQ(keys_of(c), (std::vector<std::string>{"selected_language", "custom", "name", "vatsim_id"}));
  EXPECT_EQ(c.at("vatsim_id"), "1234567");  // a number typed by hand stays as its text
  c["afv_path"] = "C:\\AFV.exe";
  settings::write_config(c);
  EXPECT_EQ(read_file("temp/config.json"),
            "{\"selected_language\": \"Slovak\", \"custom\": \"kept\", \"name\": \"A\", \"vatsim_id\": \"1234567\", "
            "\"afv_path\": \"C:\\\\AFV.exe\"}");
}

TEST(SettingsStore, SecretsAreStoredProtectedAndReadInClear) {
  write_file("temp/config.json", R"({"vatsim_password": "hunter2", "hoppie_code": "abc123", "name": "N"})");
  settings::config c = settings::load_config();
  EXPECT_EQ(c.at("vatsim_password"), "hunter2");  // found in clear: taken as it is
  settings::write_config(c);
  const std::string text = read_file("temp/config.json");
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(text.find("abc123"), std::string::npos);
  EXPECT_NE(text.find("\"vatsim_password\": \"" + protected_prefix()), std::string::npos);
  EXPECT_NE(text.find("\"hoppie_code\": \"" + protected_prefix()), std::string::npos);
  EXPECT_EQ(settings::load_config(), c);
  // The key file is the user's alone.
  const auto perms = fs::status(fs::path(std::getenv("XDG_DATA_HOME")) / "qkvt-launcher/secret.key").permissions();
  EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
}

TEST(SettingsStore, SecretsThatCannotBeOpenedReadAsEmpty) {
  fs::create_directory("temp");
  settings::config c;
  c["vatsim_password"] = "hunter2";
  settings::write_config(c);
  std::string text = read_file("temp/config.json");
  // Another user's key: the stored value no longer opens.
  fs::remove_all(fs::path(std::getenv("XDG_DATA_HOME")) / "qkvt-launcher");
  settings::config other;
  other["x"] = "";
  other["vatsim_password"] = "new";
  settings::write_config(other);  // makes a fresh key
  write_file("temp/config.json", text);
  EXPECT_EQ(settings::load_config().at("vatsim_password"), "");
  for (const char* stored : {"dpapi:AQAAANCMnd8=", "sodium:not base64!", "sodium:AAAA"}) {
    write_file("temp/config.json", std::string(R"({"hoppie_code": ")") + stored + "\"}");
    EXPECT_EQ(settings::load_config().at("hoppie_code"), "") << stored;
  }
}

TEST(SettingsStore, ASecretThatCannotBeOpenedIsWrittenBackUnchangedUntilANewValueIsSaved) {
  fs::create_directory("temp");
  settings::config c = settings::default_config();
  c["vatsim_password"] = "hunter2";
  c["hoppie_code"] = "abc123";
  settings::write_config(c);
  const fs::path keys = fs::path(std::getenv("XDG_DATA_HOME")) / "qkvt-launcher";
  const fs::path away = fs::path(std::getenv("XDG_DATA_HOME")) / "away";
  fs::rename(keys, away);  // the key is out of reach for a while

  settings::config record = settings::load_config();
  EXPECT_EQ(record.at("vatsim_password"), "");
  record["euroscope_version"] = "2024.12.03.14.05.09";  // as a client installation writes it
  settings::write_config(record);
  record = settings::load_config();
  record["hoppie_code"] = "new code";  // the user saves a new value for one of them
  settings::write_config(record);

  fs::remove_all(keys);
  fs::rename(away, keys);
  const settings::config back = settings::load_config();
  EXPECT_EQ(back.at("vatsim_password"), "hunter2");
  EXPECT_EQ(back.at("hoppie_code"), "");  // protected with the key of the meantime, now gone
  EXPECT_EQ(back.at("euroscope_version"), "2024.12.03.14.05.09");
}

TEST(SettingsStore, ErrorsNameTheLineAndColumnButNeverTheContent) {
  // The parser's own message quotes what it read last: here the password.
  for (const char* content : {"{\"name\": \"A\",\n \"vatsim_password\": \"hunter2",
                              "{\"name\": \"A\",\n \"vatsim_password\": \"hunter2\u0001\"}",
                              "{\"name\": \"A\",\n \"vatsim_password\": hunter2}"}) {
    write_file("temp/config.json", content);
    try {
      settings::load_config();
      ADD_FAILURE() << content;
    } catch (const std::runtime_error& e) {
      const std::string message = e.what();
      EXPECT_EQ(message.find("hunter2"), std::string::npos) << message;
      EXPECT_NE(message.find("line 2, column "), std::string::npos) << message;
    }
  }
  write_file("temp/config.json", "{\"vatsim_password\": 1e99999}");
  try {
    settings::load_config();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()).find("99999"), std::string::npos) << e.what();
  }
}

TEST(SettingsStore, BrokenFilesFailAndStayUntouched) {
  for (const char* content : {"", "not json", "{\"name\": \"a\",}", "[\"name\"]", "\"text\"", "{\"name\": null}",
                              "{\"name\": [1]}", "{\"name\": \"\xff\"}", "{\"name\": 2227E7777777}"}) {
    write_file("temp/config.json", content);
    EXPECT_THROW(settings::load_config(), std::runtime_error) << content;
    EXPECT_EQ(read_file("temp/config.json"), content);
  }
}

TEST(SettingsStore, AWriteWithoutTheTempFolderFails) {
  settings::config c = settings::default_config();
  EXPECT_ANY_THROW(settings::write_config(c));
  EXPECT_FALSE(fs::exists("temp"));
}

TEST(SettingsStore, AFailedWriteLeavesNoTemporaryBehind) {
  fs::create_directories("temp/config.json/in-the-way");  // the rename over it must fail
  settings::config c;
  c["name"] = "new";
  EXPECT_ANY_THROW(settings::write_config(c));
  EXPECT_TRUE(fs::is_directory("temp/config.json/in-the-way"));
  EXPECT_EQ(std::distance(fs::directory_iterator("temp"), fs::directory_iterator()), 1);
  EXPECT_THROW(settings::load_config(), std::runtime_error);
}

TEST(SettingsStore, SettingNamesAMissingKey) {
  settings::config c;
  c["name"] = "A";
  EXPECT_EQ(settings::setting(c, "name"), "A");
  try {
    settings::setting(c, "vatsim_id");
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("vatsim_id"), std::string::npos);
  }
}
