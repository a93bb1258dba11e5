// A harmless stand-in for the EuroScope client in the demo package: it records the arguments and
// the working folder it was started with in "started.txt" beside it, and prints them, so a person
// or a test can see what the launcher handed over.
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
  char folder[PATH_MAX] = "";
  if (!::getcwd(folder, sizeof folder)) folder[0] = '\0';
  std::string text = std::string("folder=") + folder + "\n";
  for (int i = 1; i < argc; ++i) text += std::string("argument=") + argv[i] + "\n";
  // Written into the working folder, which the launcher chooses, under another name first so that
  // whoever waits for the record never reads half of it.
  {
    std::ofstream out("started.txt.part", std::ios::binary | std::ios::trunc);
    out << text;
  }
  std::rename("started.txt.part", "started.txt");
  std::cout << "EuroScope (demo stand-in) started\n" << text << std::flush;
  return 0;
}
