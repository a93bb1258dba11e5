#include "platform/codepage.h"

#include <gtest/gtest.h>

#include <string>

#include "support/failure.h"
#include "support/locale_env.h"

using testing_support::LocaleVariables;

TEST(AnsiCodePage, TakesTheFirstLocaleVariableThatIsSetInstalledOrNot) {
  struct row {
    const char *lc_all, *lc_ctype, *lang, *code_page;
  };
  for (const row& r : {
           row{"", "", "sk_SK.UTF-8", "CP1250"},
           row{"", "", "cs_CZ", "CP1250"},
           row{"", "", "pl_PL.ISO-8859-2", "CP1250"},
           row{"", "", "sr_RS@latin", "CP1250"},
           row{"", "", "sr_RS", "CP1251"},
           row{"", "", "ru_RU.UTF-8", "CP1251"},
           row{"", "", "uk_UA.UTF-8", "CP1251"},
           row{"", "", "de_DE.UTF-8", "CP1252"},
           row{"", "", "C.UTF-8", "CP1252"},
           row{"", "", "", "CP1252"},
           row{"", "bg_BG.UTF-8", "sk_SK.UTF-8", "CP1251"},
           row{"en_GB.UTF-8", "bg_BG.UTF-8", "sk_SK.UTF-8", "CP1252"},
           row{"hu_HU.UTF-8", "", "ru_RU.UTF-8", "CP1250"},
           row{"", "", "lt_LT.UTF-8", "CP1257"},
           row{"", "", "lv_LV", "CP1257"},
           row{"", "", "et_EE.ISO-8859-15", "CP1257"},
           row{"", "", "el_GR.UTF-8", "CP1253"},
           row{"", "", "tr_TR.UTF-8", "CP1254"},
           row{"", "", "az_AZ.UTF-8", "CP1254"},
           row{"", "", "uz_UZ.UTF-8", "CP1254"},
           row{"", "", "uz_UZ.UTF-8@cyrillic", "CP1251"},
           row{"", "", "bs_BA.UTF-8", "CP1250"},
           row{"", "", "he_IL.UTF-8", "CP1255"},
           row{"", "", "ar_EG.UTF-8", "CP1256"},
           row{"", "", "fa_IR", "CP1256"},
           row{"", "", "vi_VN.UTF-8", "CP1258"},
           row{"", "", "th_TH.UTF-8", "CP874"},
           row{"", "", "ja_JP.UTF-8", "CP932"},
           row{"", "", "ko_KR.EUC-KR", "CP949"},
           row{"", "", "zh_CN.UTF-8", "CP936"},
           row{"", "", "zh_SG", "CP936"},
           row{"", "", "zh_TW.UTF-8", "CP950"},
           row{"", "", "zh_HK.BIG5-HKSCS", "CP950"},
           row{"", "", "pa_PK.UTF-8", "CP1256"},
           row{"", "", "pa_IN.UTF-8", "CP1252"},  // Windows keeps Gurmukhi, like Hindi, to Unicode
           row{"", "", "hi_IN.UTF-8", "CP1252"},
           row{"", "", "lt", "CP1257"},
       }) {
    LocaleVariables locale(r.lc_all, r.lc_ctype, r.lang);
    EXPECT_EQ(platform::ansi_code_page(), r.code_page) << r.lc_all << "|" << r.lc_ctype << "|" << r.lang;
  }
}

TEST(AnsiCodePage, ConvertsBothWaysAndRefusesWhatTheCodePageLacksWithoutQuotingIt) {
  {
    LocaleVariables slovak("sk_SK.UTF-8");
    EXPECT_EQ(platform::to_ansi("Ján Šťastný"),
              "J\xE1n \x8A\x9D"
              "astn\xFD");
    EXPECT_EQ(platform::from_ansi("J\xE1n \x8A\x9D"
                                  "astn\xFD"),
              "Ján Šťastný");
    EXPECT_EQ(platform::to_ansi(""), "");
  }
  {
    LocaleVariables russian("ru_RU.UTF-8");
    EXPECT_EQ(platform::to_ansi("Иван"), "\xC8\xE2\xE0\xED");
  }
  {
    LocaleVariables lithuanian("lt_LT.UTF-8");
    EXPECT_EQ(platform::to_ansi("Žemaitė"),
              "\xDE"
              "emait\xEB");
    EXPECT_EQ(platform::from_ansi("\xDE"
                                  "emait\xEB"),
              "Žemaitė");
    EXPECT_NE(testing_support::failure_of([] { platform::to_ansi("Dvořák"); }), "");  // no ř in CP1257
  }
  {
    LocaleVariables taiwanese("zh_TW.UTF-8");
    EXPECT_EQ(platform::to_ansi("中文"), "\xA4\xA4\xA4\xE5");
    EXPECT_EQ(platform::from_ansi("\xA4\xA4\xA4\xE5"), "中文");
  }
  {
    LocaleVariables japanese("ja_JP.UTF-8");
    EXPECT_EQ(platform::to_ansi("日本"), "\x93\xFA\x96\x7B");
  }
  LocaleVariables german("de_DE.UTF-8");
  EXPECT_EQ(platform::to_ansi("Müller €"), "M\xFCller \x80");
  for (const std::string secret : {"geheimť",
                                   "pass\xff"
                                   "word",
                                   "日本"}) {
    const std::string failure = testing_support::failure_of([&] { platform::to_ansi(secret); });
    EXPECT_NE(failure.find("CP1252"), std::string::npos) << failure;
    EXPECT_EQ(failure.find(secret), std::string::npos) << failure;
  }
  // 0x81 is no character in code page 1252.
  EXPECT_NE(testing_support::failure_of([] { platform::from_ansi("ok\x81"); }), "");
}
