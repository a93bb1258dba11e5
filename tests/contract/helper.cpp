// Stands in for the programs the shell starts: exits with the number in "exit-status" of its
// working folder; while a file "hold" is there, it first writes "held" and waits.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

int main() {
  namespace fs = std::filesystem;
  int status = 0;
  std::ifstream("exit-status") >> status;
  if (fs::exists("hold")) {
    std::ofstream("held") << "running";
    while (fs::exists("hold")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status;
}
