#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

TEST(ConsoleText, HoldsBackOnlyACharacterCutAtTheEnd) {
  struct Case {
    std::string text;
    std::size_t whole;
  };
  const Case cases[] = {
      {"", 0},
      {"plain", 5},
      {"l\xC3\xA4", 3},         // whole two-byte character
      {"l\xC3", 1},             // its lead alone
      {"\xE2\x80", 0},          // three-byte character, two bytes in
      {"a\xE2\x80\x94", 4},     // and whole
      {"a\xF0\x9F\x98", 1},     // four-byte character, three bytes in
      {"\xF0\x9F\x98\x80", 4},  // and whole
      {"\x80\x80\x80\x80", 4},  // no lead at all: passed on as it is
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::complete_utf8_length(c.text), c.whole) << testing::PrintToString(c.text);
}
