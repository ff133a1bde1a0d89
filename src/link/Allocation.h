// Placing output sections in their memory blocks.
#pragma once

#include <cstdint>
#include <string>

#include "base/Status.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "link/Ctx.h"

namespace qrx {

// 0, or 24 to 27.
Status AllocateSections(Ctx& ctx);
// 24 for an empty name, else the status of PlaceSection.
Status AllocateSection(Ctx& ctx, const std::string& name, MemoryBlock* block, int32_t page);
// Places the output section named `name` at the block's next free address,
// or creates an empty one there when the output has no such section. 0 or 26.
Status PlaceSection(Ctx& ctx, ObjectFile& output, const std::string& name, MemoryBlock& block, int32_t page);
// Places the sections that no rule names by their type. 0, 24, 26 or 27.
Status AllocateUnplacedSections(Ctx& ctx);
bool HasSectionRule(const Ctx& ctx, const std::string& name);

}  // namespace qrx
