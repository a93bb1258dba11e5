#include "install/merge.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/files.h"

using namespace testing_support;

namespace {

struct merge_row {
  const char* name;
  std::string base, mine, theirs;
  std::string merged;
  std::size_t conflicts = 0;
  bool as_diff3 = true;  // GNU diff3 -m gives the same without a conflict
};
void PrintTo(const merge_row& row, std::ostream* out) { *out << row.name; }

// What GNU diff3 -m makes of the same three texts (-E: the same change on both sides is none), and whether it found a
// conflict.
std::pair<std::string, bool> diff3(const merge_row& row) {
  write_file("base", row.base);
  write_file("mine", row.mine);
  write_file("theirs", row.theirs);
  const int status = std::system("diff3 -m -E mine base theirs > merged");
  return {read_file("merged"), WEXITSTATUS(status) != 0};
}

const std::string symbology =
    "m_ColorDepartures:255\r\n"
    "m_ColorArrivals:128\r\n"
    "m_FontSize:11\r\n"
    "m_TagFamily:QKVT\r\n"
    "m_ShowRoutes:1\r\n"
    "m_ShowAirways:0\r\n"
    "m_ShowSids:1\r\n"
    "m_Ruler:0\r\n";

std::string with(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

class Merge : public testing::TestWithParam<merge_row> {};

}  // namespace

TEST_P(Merge, CarriesTheControllersChangeWhereTheFirLeftTheLinesAlone) {
  const merge_row& row = GetParam();
  const install::merged_text merged = install::merge_three_way(row.base, row.mine, row.theirs);
  EXPECT_EQ(merged.bytes, row.merged);
  EXPECT_EQ(merged.conflicts, row.conflicts);
  if (row.as_diff3) {
    const auto [reference, conflict] = diff3(row);
    ASSERT_FALSE(conflict) << reference;
    EXPECT_EQ(merged.bytes, reference);
  }
}

INSTANTIATE_TEST_SUITE_P(
    ThreeWay, Merge,
    testing::Values(
        merge_row{"OnlyTheControllerChanged", symbology, with(symbology, "FontSize:11", "FontSize:13"), symbology,
                  with(symbology, "FontSize:11", "FontSize:13")},
        merge_row{"OnlyTheFirChanged", symbology, symbology, with(symbology, "Ruler:0", "Ruler:1"),
                  with(symbology, "Ruler:0", "Ruler:1")},
        merge_row{"BothChangedLinesApart", symbology, with(symbology, "Departures:255", "Departures:200"),
                  with(symbology, "Ruler:0", "Ruler:1"),
                  with(with(symbology, "Departures:255", "Departures:200"), "Ruler:0", "Ruler:1")},
        merge_row{"BothMadeTheSameChange", symbology, with(symbology, "FontSize:11", "FontSize:12"),
                  with(symbology, "FontSize:11", "FontSize:12"), with(symbology, "FontSize:11", "FontSize:12")},
        merge_row{"TheControllerAddedLinesTheFirChangedOthers", symbology,
                  symbology + "m_ShowStars:1\r\nm_ShowFixes:1\r\n", with(symbology, "Arrivals:128", "Arrivals:64"),
                  with(symbology, "Arrivals:128", "Arrivals:64") + "m_ShowStars:1\r\nm_ShowFixes:1\r\n"},
        merge_row{"TheFirRemovedALineTheControllerChangedAnother", symbology,
                  with(symbology, "Departures:255", "Departures:1"), with(symbology, "m_ShowAirways:0\r\n", ""),
                  with(with(symbology, "Departures:255", "Departures:1"), "m_ShowAirways:0\r\n", "")},
        // diff3 knows no lone CR as a line break.
        merge_row{.name = "LineBreaksOfEachKindKept",
                  .base = "a\nb\r\nc\rd",
                  .mine = "a\nB\r\nc\rd",
                  .theirs = "a\nb\r\nc\rD",
                  .merged = "a\nB\r\nc\rD",
                  .as_diff3 = false},
        merge_row{"CrLfKept", "a\r\nb\r\nc\r\nd\r\n", "A\r\nb\r\nc\r\nd\r\n", "a\r\nb\r\nc\r\nD\r\n",
                  "A\r\nb\r\nc\r\nD\r\n"},
        // One setting a line: changes on neighbouring lines are each side's own, where diff3 sees one.
        merge_row{.name = "NeighbouringLinesChangedByEachSide",
                  .base = symbology,
                  .mine = with(symbology, "FontSize:11", "FontSize:14"),
                  .theirs = with(symbology, "TagFamily:QKVT", "TagFamily:QKVT2"),
                  .merged = with(with(symbology, "FontSize:11", "FontSize:14"), "TagFamily:QKVT", "TagFamily:QKVT2"),
                  .as_diff3 = false},
        merge_row{.name = "TheSameLineChangedDifferentlyTheFirsStands",
                  .base = symbology,
                  .mine = with(with(symbology, "FontSize:11", "FontSize:14"), "Ruler:0", "Ruler:1"),
                  .theirs = with(symbology, "FontSize:11", "FontSize:10"),
                  .merged = with(with(symbology, "FontSize:11", "FontSize:10"), "Ruler:0", "Ruler:1"),
                  .conflicts = 1,
                  .as_diff3 = false},
        merge_row{.name = "AStretchBothChangedToOtherLengthsTheFirsStands",
                  .base = symbology,
                  .mine = with(symbology, "m_FontSize:11\r\n", "m_FontSize:14\r\nm_FontBold:1\r\n"),
                  .theirs = with(symbology, "m_FontSize:11\r\nm_TagFamily:QKVT\r\n", "m_TagFamily:QKVT3\r\n"),
                  .merged = with(symbology, "m_FontSize:11\r\nm_TagFamily:QKVT\r\n", "m_TagFamily:QKVT3\r\n"),
                  .conflicts = 1,
                  .as_diff3 = false},
        merge_row{"AnEmptyBaseTakesWhatBothAdded", "", "", "new\r\n", "new\r\n"}),
    [](const testing::TestParamInfo<merge_row>& info) { return std::string(info.param.name); });

TEST(SplitLines, GivesTheBytesBackWhenJoined) {
  for (const std::string text : {"", "a", "a\r\n", "a\r\nb", "a\n\nb\r\r\n", "\r"}) {
    std::string joined;
    for (const std::string& line : install::split_lines(text)) joined += line;
    EXPECT_EQ(joined, text);
  }
  EXPECT_EQ(install::split_lines("a\r\nb\rc\nd"), (std::vector<std::string>{"a\r\n", "b\r", "c\n", "d"}));
}
