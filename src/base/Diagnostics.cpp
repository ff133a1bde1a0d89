/*
 * Sends printf-style messages to `out`, flushing after each. print stops there, while error,
 * warning and fatal hand their arguments to Counted, which also raises a counter and keeps the
 * text. fatal returns like the others, so stopping the link is left to its caller.
 */
#include "base/Diagnostics.h"

#include <cstdarg>
#include <new>
#include <string>

namespace qrx {

namespace {

std::string Format(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  // This pass only measures, on a copy because it uses up its list. For "%d" with 42 it gives 2,
  // so the buffer gets 3 bytes for the terminator and is then cut to 2.
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::string text(size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(size_t(length));
  return text;
}

}  // namespace

void Diagnostics::Counted(Severity severity, const char* format, va_list args) {
  va_list kept;
  // Printing uses up `args`, so the copy for Format must be taken first.
  va_copy(kept, args);
  std::vfprintf(out, format, args);
  std::fflush(out);
  if (severity == Severity::Warning)
    ++warnings_;
  else
    ++errors_;
  // Keeping the text needs memory, and the message may be the one that says
  // there is none left: then only the console has it.
  try {
    std::string text = Format(format, kept);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    messages_.push_back({severity, std::move(text)});
  } catch (const std::bad_alloc&) {
  }
  va_end(kept);
}

void Diagnostics::print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  std::fflush(out);
  va_end(args);
}

void Diagnostics::error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Counted(Severity::Error, format, args);
  va_end(args);
}

void Diagnostics::warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Counted(Severity::Warning, format, args);
  va_end(args);
}

void Diagnostics::fatal(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Counted(Severity::Fatal, format, args);
  va_end(args);
}

}  // namespace qrx
