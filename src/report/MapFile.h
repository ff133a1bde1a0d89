// The text map file.
#pragma once

#include <string>

#include "base/FileWriting.h"
#include "link/Ctx.h"
#include "report/SymbolOrder.h"

namespace qrx {

// False when the file cannot be created or written (reported and counted).
bool WriteMapFile(const Ctx& ctx, Diagnostics& diag, const std::string& path);

// WriteMapFile in steps, so that the driver can run all but the last beside
// other work: the symbol orders (report/SymbolOrder.h), then the text, which
// depends on the finished headers but on nothing that the executable's
// writer changes, so the two files can be written at the same time. The
// last step reports the outcome.
WriteStatus WriteMapText(const Ctx& ctx, const std::string& path, MapSymbolOrder& order);
bool ReportMapWrite(Diagnostics& diag, const std::string& path, WriteStatus status);

}  // namespace qrx
