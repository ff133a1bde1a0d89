// Placing output sections in their memory blocks.
#pragma once

#include <cstdint>
#include <string>

#include "base/LinkContext.h"
#include "base/Status.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"

namespace qrx {

// 0, or 24 to 27.
Status AllocateSections(LinkContext& ctx);
// 24 for an empty name, else the status of PlaceSection.
Status AllocateSection(LinkContext& ctx, const std::string& name, CMemoryBlock* block, int32_t page);
// Places the output section named `name` at the block's next free address,
// or creates an empty one there when the output has no such section. 0 or 26.
Status PlaceSection(LinkContext& ctx, CInternalCoffFormat& output, const std::string& name, CMemoryBlock& block,
                    int32_t page);
// Places the sections that no rule names by their type. 0, 24, 26 or 27.
Status AllocateUnplacedSections(LinkContext& ctx);
bool HasSectionRule(const LinkContext& ctx, const std::string& name);

}  // namespace qrx
