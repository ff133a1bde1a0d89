// The map's optional parts: the section allocation map with the memory usage
// table (--map-sections) and the cross-reference table (--cref). Both follow
// the map's last line.
#pragma once

#include <string>
#include <vector>

#include "link/Ctx.h"

namespace qrx {

void AppendSectionAllocationMap(const Ctx& ctx, std::string& map);
void AppendCrossReference(const Ctx& ctx, const std::vector<const Symbol*>& globalsByName, std::string& map);

}  // namespace qrx
