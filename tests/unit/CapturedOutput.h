// What a link context prints, captured for a test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/Diagnostics.h"

namespace qrx::test {

// Points the messages' standard output at memory for as long as it lives.
// Declare it after the context it captures, so that it goes first.
class CapturedOutput {
 public:
  explicit CapturedOutput(Diagnostics& diag) : diag_(diag), stream_(open_memstream(&buffer_, &size_)) {
    diag_.out = stream_;
  }
  // The messages of any context that holds them as `diag`.
  template <typename Context, typename = decltype(std::declval<Context&>().diag)>
  explicit CapturedOutput(Context& ctx) : CapturedOutput(ctx.diag) {}
  ~CapturedOutput() {
    diag_.out = stdout;
    std::fclose(stream_);
    std::free(buffer_);
  }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  // Everything printed so far.
  std::string Text() {
    std::fflush(stream_);
    return std::string(buffer_, size_);
  }

 private:
  Diagnostics& diag_;
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* stream_;
};

}  // namespace qrx::test
