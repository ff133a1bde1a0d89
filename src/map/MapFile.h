// The text map file.
#pragma once

#include <string>
#include <vector>

#include "base/FileWriting.h"
#include "base/LinkContext.h"

namespace qrx {

// False when the file cannot be created or written (reported and counted).
bool WriteMapFile(LinkContext& ctx, const std::string& path);

// WriteMapFile in two halves. The first only reads the finished link, none
// of which the executable's writer changes, so the two files can be written
// at the same time; the second reports the outcome.
WriteStatus WriteMapText(const LinkContext& ctx, const std::string& path);
bool ReportMapWrite(LinkContext& ctx, const std::string& path, WriteStatus status);

// The global definitions the map lists, in the order of its name column
// (the cross-reference table keeps the same order).
std::vector<const CLinkerSymbol*> GlobalsInNameOrder(const LinkContext& ctx);

}  // namespace qrx
