// printf-style appending to a text being built, for the listings.
#pragma once

#include <string>

#include "base/Diagnostics.h"

namespace qrx {

void AppendFormat(std::string& out, const char* format, ...) QRX_PRINTF(2, 3);

}  // namespace qrx
