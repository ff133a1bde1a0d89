// The link's messages. Every message is printed at once on the console and
// flushed, so it interleaves correctly with the usage text on standard error.
// Each message's literal stays at its call site. Errors and warnings are
// counted over the whole run, and kept, with their severity, for the link
// report.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qrx {

#define QRX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

enum class Severity { Error, Warning, Fatal };

struct Message {
  Severity severity = Severity::Error;
  std::string text;  // as printed, without its final newline
};

class Diagnostics {
 public:
  Diagnostics() = default;
  Diagnostics(FILE* out, FILE* err) : out(out), err(err) {}
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  // Prints a message that is not counted: the banner, the summary line and
  // the notes that go with a counted message.
  void print(const char* format, ...) QRX_PRINTF(2, 3);
  // Prints a message that is counted as an error.
  void error(const char* format, ...) QRX_PRINTF(2, 3);
  // Prints a message that is counted as a warning.
  void warning(const char* format, ...) QRX_PRINTF(2, 3);
  // Prints an error that ends the link where it stands; counted as an error.
  void fatal(const char* format, ...) QRX_PRINTF(2, 3);

  // Under --fatal-warnings every warning, those already printed too, counts
  // as an error in errors() and not in warnings(); each message keeps its
  // own severity.
  void countWarningsAsErrors() { warningsAsErrors_ = true; }
  int32_t warningsCountedAsErrors() const { return warningsAsErrors_ ? warnings_ : 0; }

  int32_t errors() const { return errors_ + warningsCountedAsErrors(); }
  int32_t warnings() const { return warnings_ - warningsCountedAsErrors(); }
  // The counted messages in the order they were printed. A message that came
  // when no memory was left to keep it is on the console alone.
  const std::vector<Message>& messages() const { return messages_; }

  // Standard output and standard error by default; tests point them at files.
  FILE* out = stdout;
  FILE* err = stderr;

 private:
  void Counted(Severity severity, const char* format, va_list args);

  int32_t errors_ = 0;
  int32_t warnings_ = 0;
  bool warningsAsErrors_ = false;
  std::vector<Message> messages_;
};

}  // namespace qrx
