#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/catalogue.h"
#include "core/quote.h"
#include "core/skeleton.h"
#include "core/state.h"
#include "core/versions.h"

namespace fs = std::filesystem;

TEST(VersionOrder, ComparesNumberByNumberAndPrefixIsSmaller) {
  struct row {
    const char *a, *b;
    bool less;
  };
  for (const row& r : {row{"1.2.0.0", "1.2.1", true}, row{"1.2.1.0", "1.2.1", false}, row{"1.2.1", "1.2.1.0", true},
                       row{"1.2.1.0", "1.2.1.0.1", true}, row{"1.2.1.0", "1.2.1.0", false}, row{"1.10", "1.9", false},
                       row{"2024.01.02", "2024.1.2", false}, row{"0.0.0.0.0.0", "2024.12.03.14.05.09", true}}) {
    EXPECT_EQ(core::version_less(r.a, r.b), r.less) << r.a << " < " << r.b;
  }
}

TEST(VersionOrder, RejectsPiecesThatAreNotNumbers) {
  EXPECT_EQ(core::version_tuple("2024.01.09"), (std::vector<std::uint64_t>{2024, 1, 9}));
  for (const char* bad : {"", "1..2", "1.2.", "1,2,3,4",
                          "\xEF\xBB\xBF"
                          "1.2",
                          "1.-2", "1.+2", " 1.2", "v1", "1.2a", "99999999999999999999"})
    EXPECT_THROW(core::version_tuple(bad), std::invalid_argument) << bad;
}

TEST(AiracKeyOrder, IsPlainTextOrder) {
  EXPECT_TRUE(core::airac_key_less("2412-0001", "241301-0001"));  // "-" sorts before every digit
  EXPECT_TRUE(core::airac_key_less("-0003", "000000-0000"));
  EXPECT_TRUE(core::airac_key_less("250101-0002", "250101-00021"));
  EXPECT_FALSE(core::airac_key_less("250101-0002", "250101-0002"));
}

TEST(Quoted, CutsLongTextOnACharacterAndEscapesWhatCouldDriveTheTerminal) {
  struct row {
    std::string outside, shown;
  };
  const std::string ninety_nine(99, 'a');
  for (const row& r : {row{"QKVT Installer", "\"QKVT Installer\""}, row{"", "\"\""},
                       row{std::string(100, 'a'), "\"" + std::string(100, 'a') + "\""},
                       row{std::string(5'000'000, 'a'), "\"" + std::string(100, 'a') + "\u2026\""},
                       // The hundredth character is two bytes long: it stays whole, and the cut comes after it.
                       row{ninety_nine + "\u013e\u013e", "\"" + ninety_nine + "\u013e\u2026\""},
                       row{"red\x1b[31m\r\x7f", "\"red\\x1b[31m\\x0d\\x7f\""},
                       row{"two\nlines\tand a tab", "\"two\\nlines\\tand a tab\""},
                       row{"c1 \u009b2J, no-break\u00a0space", "\"c1 \\u009b2J, no-break\u00a0space\""},
                       row{"bad \xC3 \xED\xA0\x80 \xC0\xAF", "\"bad \\xc3 \\xed\\xa0\\x80 \\xc0\\xaf\""},
                       row{"\U0001F6EB", "\"\U0001F6EB\""}})
    EXPECT_EQ(core::quoted(r.outside), r.shown) << r.outside.substr(0, 120);
}

TEST(Skeleton, CreatesMissingFoldersAndLeavesExistingOnesAlone) {
  fs::create_directories("Customfiles/QKVT/ASR");
  std::ofstream("Customfiles/QKVT/ASR/mine.asr") << "keep";
  core::ensure_skeleton();
  for (const char* f : {"temp", "Customfiles", "Customfiles/QKVT", "Customfiles/QKVT/Alias", "Customfiles/QKVT/ASR",
                        "Customfiles/QKVT/Plugins", "Customfiles/QKVT/Settings", "Customfiles/QKVT/Sounds"})
    EXPECT_TRUE(fs::is_directory(f)) << f;
  EXPECT_TRUE(fs::exists("Customfiles/QKVT/ASR/mine.asr"));
  EXPECT_FALSE(fs::exists("Sectorfile"));
}

TEST(Skeleton, FailsWhenAFileStandsInTheWay) {
  std::ofstream("Customfiles") << "not a folder";
  EXPECT_THROW(core::ensure_skeleton(), fs::filesystem_error);
  EXPECT_TRUE(fs::is_directory("temp"));
}

TEST(Catalogue, BothLanguagesHoldTheSameKeysInOrder) {
  const auto& all = core::translations();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all.begin()->first, "English");
  EXPECT_EQ(std::next(all.begin())->first, "Slovak");
  const auto& en = all.at("English");
  const auto& sk = all.at("Slovak");
  ASSERT_EQ(en.size(), 30u);
  ASSERT_EQ(sk.size(), 30u);
  for (auto e = en.begin(), s = sk.begin(); e != en.end(); ++e, ++s) EXPECT_EQ(e->first, s->first);
}

TEST(Catalogue, TheProgramsOwnTextsHaveBothLanguagesWithTheSameKeysAndNoneOfTheCatalogues) {
  const auto& own = core::program_texts();
  ASSERT_EQ(own.size(), 2u);
  const auto& en = own.at("English");
  const auto& sk = own.at("Slovak");
  ASSERT_EQ(en.size(), sk.size());
  for (auto e = en.begin(), s = sk.begin(); e != en.end(); ++e, ++s) {
    EXPECT_EQ(e->first, s->first);
    EXPECT_EQ(core::translations().at("English").count(e->first), 0u) << e->first;
  }
  core::selected_language = "Slovak";
  EXPECT_EQ(core::program_text("progress_download"), "Sťahovanie klienta EuroScope");
  core::selected_language = "Klingon";
  EXPECT_EQ(core::program_text("progress_download"), "Downloading the EuroScope client");
  EXPECT_EQ(core::program_text("no such text"), "no such text");
}

TEST(Catalogue, TranslatesInTheChosenLanguageAndFallsBackToTheKey) {
  core::selected_language = "Slovak";
  EXPECT_EQ(core::translate("setting"), "Nastavenie");
  EXPECT_EQ(core::translate("custom_files"), "lastné súbory");
  EXPECT_EQ(core::translate("vatsim_id"), "Vatsim ID:");
  EXPECT_EQ(core::translate("no such key"), "no such key");
  EXPECT_EQ(core::translate("Error_title"), "Error_title");  // keys are exact, case included
  core::selected_language = "English";
  EXPECT_EQ(core::translate("error installercheck"), "No internet connection, or online version not found.");
  EXPECT_EQ(core::translate("no such key"), "no such key");
  core::selected_language = "Klingon";  // only a hand-edited file names such a language
  EXPECT_EQ(core::translate("start"), "Start");
}

TEST(Catalogue, MultiLineTextsHaveTheirExactShape) {
  core::selected_language = "Slovak";
  const std::string notice = core::translate("installer_version");
  EXPECT_EQ(std::count(notice.begin(), notice.end(), '\n'), 1);
  EXPECT_NE(notice.back(), '.');
  for (const char* language : {"English", "Slovak"}) {
    core::selected_language = language;
    const std::string text = core::translate("sectorfile_version");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 4) << language;
    EXPECT_NE(text.find("!\n\n"), std::string::npos) << language;
    EXPECT_NE(text.back(), '\n') << language;
  }
}
