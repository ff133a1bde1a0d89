// Any text as a command file, followed by the layout step that accepts or
// refuses what it defined.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "cmdfile/CommandFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrx::QuietContext q;
  qrx::LayoutContext layout(q.ctx.diag, *q.ctx.memory);
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (qrx::ParseCommandText(layout, q.config, text) != qrx::Status::Ok || q.ctx.diag.errors() != 0) return 0;
  // Accepted or refused, the layout is an outcome; only a crash, a leak or
  // undefined behaviour is a finding.
  if (qrx::SetUpDefaultLayout(layout, q.config, false, 0, 0, 0, 0, 0) != qrx::Status::Ok) return 0;
  return 0;
}
