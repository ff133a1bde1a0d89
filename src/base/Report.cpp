#include "base/Report.h"

#include <cstdarg>
#include <cstring>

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

void Print(LinkContext& ctx, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), ctx.out);
  std::fflush(ctx.out);
}

// Counted messages are kept for the link report as printed, without the
// final newline; a fatal one is told by its prefix.
void Keep(LinkContext& ctx, RecordedMessage::Severity severity, std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (text.rfind(">>fatal", 0) == 0) severity = RecordedMessage::Severity::Fatal;
  ctx.record.messages.push_back({severity, std::move(text)});
}

}  // namespace

void Report(LinkContext& ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const std::string text = Format(format, args);
  va_end(args);
  Print(ctx, text);
}

void ReportError(LinkContext& ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  Print(ctx, text);
  ++ctx.errorCount;
  ++ctx.record.errorsCounted;
  Keep(ctx, RecordedMessage::Severity::Error, std::move(text));
}

void ReportWarning(LinkContext& ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  Print(ctx, text);
  ++ctx.warningCount;
  Keep(ctx, RecordedMessage::Severity::Warning, std::move(text));
}

}  // namespace qrx
