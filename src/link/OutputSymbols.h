// The output symbol table and the section start and end symbols.
#pragma once

#include "base/Status.h"
#include "link/Ctx.h"

namespace qrx {

// 0, or 2 when an auxiliary entry has an unsupported format.
Status BuildOutputSymbolTable(Ctx& ctx);
void RemapRelocationSymbols(Ctx& ctx);
void AddSectionEndSymbols(Ctx& ctx);

}  // namespace qrx
