// The text map file.
#pragma once

#include <string>
#include <vector>

#include "base/LinkContext.h"

namespace qrx {

// False when the file cannot be created (reported and counted).
bool WriteMapFile(LinkContext& ctx, const std::string& path);

// The global definitions the map lists, in the order of its name column
// (the cross-reference table keeps the same order).
std::vector<const CLinkerSymbol*> GlobalsInNameOrder(const LinkContext& ctx);

}  // namespace qrx
