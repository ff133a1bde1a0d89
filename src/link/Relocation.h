// Relocation field arithmetic, section-relative adjustment and the
// symbol-relative pass.
#pragma once

#include <cstdint>

#include "driver/LinkContext.h"

namespace qrx {

enum class PatchMode { Additive, Replacing };

struct PatchResult {
  uint16_t word = 0;   // the new word; the old one on a range error
  int rangeError = 0;  // 0, 8 (8-bit field) or 13 (13-bit field)
};

PatchResult PatchField(uint16_t word, uint16_t value, PatchMode mode, uint16_t type);

// 0 or 25.
int AdjustSectionRelative(LinkContext& ctx, CSection& section, uint16_t displacement);
[[nodiscard]] int ApplyExternalRelocations(LinkContext& ctx);
int RelocateExternal(LinkContext& ctx, CSection& section, CInternalCoffFormat& file);

}  // namespace qrx
