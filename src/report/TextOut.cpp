/*
 * Formats twice: once to measure, then into the grown string itself.
 */
#include "report/TextOut.h"

#include <cstdarg>
#include <cstdio>

namespace qrx {

void AppendFormat(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  // Measuring uses up a va_list, so it gets a copy.
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    const size_t start = out.size();
    // The extra byte takes vsnprintf's NUL and is cut off afterwards.
    out.resize(start + size_t(length) + 1);
    std::vsnprintf(&out[start], size_t(length) + 1, format, args);
    out.resize(start + size_t(length));
  }
  va_end(args);
}

}  // namespace qrx
