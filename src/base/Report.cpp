#include "base/Report.h"

#include <cstdarg>
#include <new>
#include <string>

namespace qrx {

namespace {

std::string Format(const char* format, va_list args) {
  va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0) return {};
  std::string text(size_t(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(size_t(length));
  return text;
}

void Print(LinkContext& ctx, const char* format, va_list args) {
  std::vfprintf(ctx.out, format, args);
  std::fflush(ctx.out);
}

// Counted messages are kept for the link report as printed, without the
// final newline; a fatal one is told by its prefix. Keeping one needs memory,
// and the message may be the one that says there is none left: then only the
// console has it.
void Keep(LinkContext& ctx, RecordedMessage::Severity severity, const char* format, va_list args) {
  try {
    std::string text = Format(format, args);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind(">>fatal", 0) == 0) severity = RecordedMessage::Severity::Fatal;
    ctx.record.messages.push_back({severity, std::move(text)});
  } catch (const std::bad_alloc&) {
  }
}

// Prints a counted message, counts it and keeps it for the report.
void PrintCounted(LinkContext& ctx, RecordedMessage::Severity severity, const char* format, va_list args) {
  va_list kept;
  va_copy(kept, args);
  Print(ctx, format, args);
  if (severity == RecordedMessage::Severity::Warning) {
    ++ctx.warningCount;
  } else {
    ++ctx.errorCount;
    ++ctx.record.errorsCounted;
  }
  Keep(ctx, severity, format, kept);
  va_end(kept);
}

}  // namespace

void Report(LinkContext& ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(ctx, format, args);
  va_end(args);
}

void ReportError(LinkContext& ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintCounted(ctx, RecordedMessage::Severity::Error, format, args);
  va_end(args);
}

void ReportWarning(LinkContext& ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  PrintCounted(ctx, RecordedMessage::Severity::Warning, format, args);
  va_end(args);
}

}  // namespace qrx
