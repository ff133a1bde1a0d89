// Console reporting. Every message is printed at once on the context's
// standard output and flushed, so it interleaves correctly with the usage
// text on standard error. Each message's literal stays at its call site.
#pragma once

#include "base/LinkContext.h"

namespace qrx {

#define QRX_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// Prints a message that is not counted.
void Report(LinkContext& ctx, const char* format, ...) QRX_PRINTF(2, 3);
// Prints a message and adds one to errorCount.
void ReportError(LinkContext& ctx, const char* format, ...) QRX_PRINTF(2, 3);
// Prints a message and adds one to warningCount.
void ReportWarning(LinkContext& ctx, const char* format, ...) QRX_PRINTF(2, 3);

}  // namespace qrx
