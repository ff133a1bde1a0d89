// What a link context prints, captured for a test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/LinkContext.h"

namespace qrx::test {

// Points the context's standard output at memory for as long as it lives.
// Declare it after the context it captures, so that it goes first.
class CapturedOutput {
 public:
  explicit CapturedOutput(LinkContext& ctx) : ctx_(ctx), stream_(open_memstream(&buffer_, &size_)) {
    ctx_.diag.out = stream_;
  }
  ~CapturedOutput() {
    ctx_.diag.out = stdout;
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
  LinkContext& ctx_;
  char* buffer_ = nullptr;
  size_t size_ = 0;
  FILE* stream_;
};

}  // namespace qrx::test
