// The text map file.
#pragma once

#include <string>

#include "driver/LinkContext.h"

namespace qrx {

// False when the file cannot be created (reported and counted).
bool WriteMapFile(LinkContext& ctx, const std::string& path);

}  // namespace qrx
