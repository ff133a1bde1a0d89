// The text map file.
#pragma once

#include <string>

#include "base/LinkContext.h"

namespace qrx {

// False when the file cannot be created (reported and counted).
bool WriteMapFile(LinkContext& ctx, const std::string& path);

}  // namespace qrx
