// Any text as a command file, followed by the layout step that accepts or
// refuses what it defined.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "cmdfile/CommandFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qrx::QuietContext q;
  q.ctx.commandFileLine = 1;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (qrx::ParseCommandText(q.ctx, text) == 0 && q.ctx.errorCount == 0)
    (void)qrx::SetUpDefaultLayout(q.ctx, false, 0, 0, 0, 0, 0);
  return 0;
}
