// Symbol names are views of bytes that their file holds. Records built by
// hand in a test view these instead, kept for the life of the fixture.
#pragma once

#include <deque>
#include <string>
#include <string_view>

namespace qrx::test {

class KeptNames {
 public:
  std::string_view operator()(std::string_view name) { return names_.emplace_back(name); }

 private:
  std::deque<std::string> names_;  // a deque never moves what it holds
};

}  // namespace qrx::test
