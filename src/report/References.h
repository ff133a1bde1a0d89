// Who references each global: the files whose symbol tables hold a
// reference entry tied to a name's record, for the cross-reference table
// and the undefined names of the JSON report.
#pragma once

#include <unordered_map>
#include <vector>

#include "link/Ctx.h"

namespace qrx {

using ReferencingFiles = std::unordered_map<const Symbol*, std::vector<const ObjectFile*>>;

// Per record, every file with a reference to it, in file order, each once.
ReferencingFiles CollectReferencingFiles(const Ctx& ctx);

}  // namespace qrx
