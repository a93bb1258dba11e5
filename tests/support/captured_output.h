// Standard output, captured line by line.
#pragma once

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// Standard output, captured line by line while it lives.
class CapturedOutput {
 public:
  CapturedOutput() : old_(std::cout.rdbuf(buffer_.rdbuf())) {}
  ~CapturedOutput() { std::cout.rdbuf(old_); }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(buffer_.str());
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  std::ostringstream buffer_;
  std::streambuf* old_;
};

}  // namespace testing_support
