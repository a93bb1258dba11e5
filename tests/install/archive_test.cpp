#include "install/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "install/utf8_path.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/zip_forge.h"

using namespace testing_support;

TEST(EntryPath, EveryWindowsDeviceNameGetsAnUnderscoreWhateverItsCaseAndExtension) {
  struct row {
    const char *entry, *lands_at;
  };
  for (const row& r : {
           row{"CON", "_CON"},
           row{"prn.txt", "_prn.txt"},
           row{"Aux .log", "_Aux .log"},
           row{"dir/NUL.tar.gz", "dir/_NUL.tar.gz"},
           row{"COM0", "_COM0"},
           row{"com5.ini", "_com5.ini"},
           row{"COM9/x.txt", "_COM9/x.txt"},
           row{"lpt0.txt", "_lpt0.txt"},
           row{"LPT9", "_LPT9"},
           row{"COM\xC2\xB9", "_COM\xC2\xB9"},  // superscript one
           row{"com\xC2\xB2.txt", "_com\xC2\xB2.txt"},
           row{"Com\xC2\xB3 .dll", "_Com\xC2\xB3 .dll"},
           row{"LPT\xC2\xB9.log", "_LPT\xC2\xB9.log"},
           row{"lpt\xC2\xB2", "_lpt\xC2\xB2"},
           row{"a/LPT\xC2\xB3/b", "a/_LPT\xC2\xB3/b"},
           row{"conin$.txt", "_conin$.txt"},
           row{"CONOUT$", "_CONOUT$"},
           // Only look like one.
           row{"COM10", "COM10"},
           row{"LPT", "LPT"},
           row{"COM\xE2\x81\xB4", "COM\xE2\x81\xB4"},  // superscript four: no port
           row{"COM\xC2\xB4", "COM\xC2\xB4"},          // acute accent, the byte after superscript three
           row{"xCOM1.txt", "xCOM1.txt"},
           row{"console.txt", "console.txt"},
           row{"NULL", "NULL"},
       }) {
    EXPECT_EQ(install::entry_path(r.entry), install::path_from_utf8(r.lands_at)) << r.entry;
  }
}

TEST(Extraction, AnEntryThatInflatesBeyondItsDeclaredSizeFailsAndLeavesNothing) {
  for (const bool stored : {false, true}) {
    std::string zip = make_zip({{"first.txt", "fine"}, {"bomb.bin", std::string(1 << 20, '\0'), false, ZIP_FL_ENC_UTF_8, stored}});
    set_declared_size(zip, "bomb.bin", 1000);
    write_file("client.zip", zip);
    const std::string failure = failure_of([] { install::extract_archive("client.zip", "out"); });
    EXPECT_NE(failure.find("bomb.bin"), std::string::npos) << failure;
    EXPECT_EQ(files_below("out"), std::vector<std::string>{"first.txt"}) << stored;
    fs::remove_all("out");
  }
}

TEST(Extraction, DeclaredSizesBeyondTheFreeSpaceFailBeforeAnythingIsWritten) {
  constexpr std::uint32_t claimed = 0xFFFFFF00u;
  const std::uintmax_t free_bytes = fs::space(".").available;
  std::vector<zip_entry> entries{{"first.txt", "fine"}};
  const std::uintmax_t count = free_bytes / claimed + 2;
  for (std::uintmax_t i = 0; i < count; ++i) entries.push_back({"big" + std::to_string(i) + ".bin", "x"});
  std::string zip = make_zip(entries);
  for (std::uintmax_t i = 0; i < count; ++i) set_declared_size(zip, "big" + std::to_string(i) + ".bin", claimed);
  write_file("client.zip", zip);
  const std::string failure = failure_of([] { install::extract_archive("client.zip", "out"); });
  EXPECT_NE(failure.find("free"), std::string::npos) << failure;
  EXPECT_TRUE(files_below("out").empty());
}

// Many entries, the same name thrice and a damaged one between: the extraction ends at the damaged
// entry with the copy written before it in place, and the progress comes on the calling thread.
TEST(Extraction, ADamagedEntryAmongManyEndsThereWithTheLastCopyBeforeItWritten) {
  std::vector<zip_entry> entries;
  std::vector<std::string> expected;
  for (int i = 0; i < 400; ++i) {
    const std::string name = "f" + std::to_string(1000 + i) + ".txt";
    if (i == 10) entries.push_back({"dup.txt", "first copy"});
    if (i == 100) entries.push_back({"dup.txt.", "second copy"});  // the same name once made safe
    if (i == 200) entries.push_back({"bad.bin", std::string(5000, 'b'), false, ZIP_FL_ENC_UTF_8, true});
    if (i == 250) entries.push_back({"dup.txt..", "third copy, after the damage"});
    entries.push_back({name, std::string(static_cast<std::size_t>(i) * 37, 'x')});
    if (i < 200) expected.push_back(name);
  }
  expected.push_back("dup.txt");
  std::sort(expected.begin(), expected.end());
  std::string zip = make_zip(entries);
  damage_data(zip, "bad.bin");
  write_file("client.zip", zip);

  const std::thread::id caller = std::this_thread::get_id();
  bool other_thread = false;
  std::uint64_t last = 0;
  bool backwards = false;
  const std::string failure = failure_of([&] {
    install::extract_archive("client.zip", "out", [&](std::uint64_t done, std::uint64_t) {
      other_thread = other_thread || std::this_thread::get_id() != caller;
      backwards = backwards || done < last;
      last = done;
    });
  });

  EXPECT_NE(failure.find("bad.bin"), std::string::npos) << failure;
  std::vector<std::string> found = files_below("out");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  EXPECT_EQ(read_file("out/dup.txt"), "second copy");
  EXPECT_FALSE(other_thread);
  EXPECT_FALSE(backwards);
}

TEST(Extraction, KeepsOnlyTheExecuteBitOfAStoredProgram) {
  write_file("client.zip", make_zip({{"EuroScope.exe", "MZ", false, ZIP_FL_ENC_UTF_8, false, 0, 0100755},
                                     {"ReadMe.txt", "text", false, ZIP_FL_ENC_UTF_8, false, 0, 0100444},
                                     {"Plain.dll", "dll"}}));
  install::extract_archive("client.zip", "out");
  const auto exec = [](const char* file) {
    return (fs::status(fs::path("out") / file).permissions() & fs::perms::owner_exec) != fs::perms::none;
  };
  EXPECT_TRUE(exec("EuroScope.exe"));
  EXPECT_FALSE(exec("ReadMe.txt"));
  EXPECT_FALSE(exec("Plain.dll"));
  EXPECT_NE(fs::status("out/ReadMe.txt").permissions() & fs::perms::owner_write, fs::perms::none);
}
