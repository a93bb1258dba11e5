// A harmless stand-in for the EuroScope client in the demo package: it records the arguments and
// the working folder it was started with in "started.txt" beside it, and prints them, so a person
// or a test can see what the launcher handed over. The same source is built natively for Linux and
// with MinGW-w64 for Windows and Wine, so it keeps to the standard library.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  std::error_code failed;
  const std::filesystem::path folder = std::filesystem::current_path(failed);
  const auto utf8 = folder.u8string();
  std::string text = "folder=" + std::string(utf8.begin(), utf8.end()) + "\n";
  for (int i = 1; i < argc; ++i) text += std::string("argument=") + argv[i] + "\n";
  // Written into the working folder, which the launcher chooses, under another name first so that
  // whoever waits for the record never reads half of it.
  {
    std::ofstream out("started.txt.part", std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::remove("started.txt");  // Windows does not rename over an existing file
  std::rename("started.txt.part", "started.txt");
  std::cout << "EuroScope (demo stand-in) started\n" << text << std::flush;
  return 0;
}
