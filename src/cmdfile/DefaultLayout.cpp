#include <cstdint>

#include "base/Diagnostics.h"
#include "base/Status.h"
#include "cmdfile/CommandFile.h"
#include "cmdfile/MemoryConfig.h"
#include "cmdfile/SectionRules.h"

namespace qrx {

Status SetUpDefaultLayout(LayoutContext& ctx, Config& config, bool layoutRequested, uint16_t start, uint16_t len,
                          uint16_t uvarsStart, uint16_t uvarsLen, uint16_t symbolStart) {
  // A command file that gave both directives stands as it is; one that gave
  // only one of them cannot be completed by a built-in layout.
  if (!ctx.memory->memoryPages.empty()) {
    if (ctx.memory->rules.empty()) {
      ctx.diag.fatal(">>fatal error : Section allocation not specified\n");
      return Status::NoSectionRules;
    }
    return Status::Ok;
  }
  if (!ctx.memory->rules.empty()) {
    ctx.diag.fatal(">>fatal error : Section allocation without memory definition\n");
    return Status::NoMemoryConfiguration;
  }

  // The built-in layouts place every section by their own rules, so the
  // warning for unplaced sections would only be noise.
  config.warnUnplacedSections = false;
  // Page 0 first, so that it leads the page list.
  SelectPage(ctx, 0);
  if (layoutRequested) {
    // The code block runs at `start` but its symbols are bound at
    // `symbolStart`; the offset may be negative.
    DefineMemoryBlock(ctx, "MLPS", start, len, int32_t(symbolStart) - int32_t(start));
    SelectPage(ctx, 1);
    DefineMemoryBlock(ctx, "USER", uvarsStart, uvarsLen, 0);
    DefineSectionRule(ctx, "MLP", "MLPS", 0);
    DefineSectionRule(ctx, ".text", "MLPS", 0);
    DefineSectionRule(ctx, ".data", "MLPS", 0);
    DefineSectionRule(ctx, ".bss", "USER", 1);
    DefineSectionRule(ctx, "USERVARS", "USER", 1);
  } else {
    // Both blocks stop one word short of the top: 0xFFFF belongs to neither.
    DefineMemoryBlock(ctx, "PROG", 0x1000, 0xEFFF, 0);
    SelectPage(ctx, 1);
    DefineMemoryBlock(ctx, "DATA", 0x300, 0xFCFF, 0);
    DefineSectionRule(ctx, ".text", "PROG", 0);
    DefineSectionRule(ctx, ".data", "PROG", 0);
    DefineSectionRule(ctx, ".bss", "DATA", 1);
  }
  return Status::Ok;
}

}  // namespace qrx
