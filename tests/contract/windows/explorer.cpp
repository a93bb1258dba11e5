// A recording stand-in for explorer.exe: writes each argument, as Windows splits the command line,
// in UTF-8 on a line of "opened.txt" in its working folder, then ends.
#include <windows.h>
#include <shellapi.h>

#include <filesystem>
#include <fstream>
#include <string>

int main() {
  int count = 0;
  wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  std::string record;
  for (int i = 1; i < count; ++i) {
    const std::u8string text = std::filesystem::path(arguments[i]).u8string();
    record.append(text.begin(), text.end()).append("\n");
  }
  LocalFree(arguments);
  std::ofstream("opened.txt", std::ios::binary) << record;
  return 0;
}
