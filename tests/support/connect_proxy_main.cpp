// The loopback proxy as a program of its own, for the cases that run a whole launcher through it:
//   connect_proxy PORT_FILE LOG_FILE SECONDS [login]
// writes the port it listens on to PORT_FILE, appends the address of each tunnel to LOG_FILE as it
// is asked for, and ends by itself after SECONDS.
#include <chrono>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "support/connect_proxy.h"

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: connect_proxy PORT_FILE LOG_FILE SECONDS [login]\n";
    return 2;
  }
  testing_support::ConnectProxy proxy(argc > 4 && std::string(argv[4]) == "login");
  std::ofstream(argv[1]) << proxy.port() << "\n";
  std::ofstream log(argv[2], std::ios::app);
  std::size_t logged = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(std::stoi(argv[3]));
  while (std::chrono::steady_clock::now() < end) {
    const auto tunnels = proxy.tunnels();
    for (; logged < tunnels.size(); ++logged) log << "CONNECT " << tunnels[logged] << std::endl;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}
