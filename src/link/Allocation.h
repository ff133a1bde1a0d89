// Placing output sections in their memory blocks.
#pragma once

#include <cstdint>
#include <string>

#include "driver/LinkContext.h"

namespace qrx {

// 0, or 24 to 27.
[[nodiscard]] int AllocateSections(LinkContext& ctx);
int AllocateSection(LinkContext& ctx, const std::string& name, CMemoryBlock* block, int32_t page);
int PlaceSection(LinkContext& ctx, CInternalCoffFormat& output, const std::string& name, CMemoryBlock& block,
                 int32_t page);
int AllocateUnplacedSections(LinkContext& ctx);
bool HasSectionRule(const LinkContext& ctx, const std::string& name);

}  // namespace qrx
