#include "base/Report.h"

#include <cstdarg>

namespace qrx {

namespace {
void Print(LinkContext& ctx, const char* format, va_list args) {
  std::vfprintf(ctx.out, format, args);
  std::fflush(ctx.out);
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
  Print(ctx, format, args);
  va_end(args);
  ++ctx.errorCount;
}

void ReportWarning(LinkContext& ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  Print(ctx, format, args);
  va_end(args);
  ++ctx.warningCount;
}

}  // namespace qrx
