// Writing the output executable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/LinkContext.h"
#include "coff/ObjectModel.h"

namespace qrx {

// Applies -h, gives every main record its name field and builds the string table.
void BuildOutputStringTable(LinkContext& ctx);
// Completes the file header and gives every section its raw-data position.
void LayOutOutputFile(LinkContext& ctx);
// Writes the file; false after a failure, which has been reported and counted.
[[nodiscard]] bool WriteOutputFile(LinkContext& ctx, const std::string& name);
// The bytes WriteOutputFile writes, with f_timdat already set.
std::vector<uint8_t> EncodeOutputImage(const LinkContext& ctx);

}  // namespace qrx
