// The map's optional parts: the section allocation map with the memory usage
// table (--map-sections) and the cross-reference table (--cref). Both follow
// the map's last line.
#pragma once

#include <string>
#include <vector>

#include "base/LinkContext.h"

namespace qrx {

void AppendSectionAllocationMap(const LinkContext& ctx, std::string& map);
void AppendCrossReference(const LinkContext& ctx, const std::vector<const CLinkerSymbol*>& globalsByName,
                          std::string& map);

}  // namespace qrx
