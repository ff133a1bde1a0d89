// The output symbol table and the section start and end symbols.
#pragma once

#include "base/LinkContext.h"
#include "base/Status.h"

namespace qrx {

// 0, or 2 when an auxiliary entry has an unsupported format.
Status BuildOutputSymbolTable(LinkContext& ctx);
void RemapRelocationSymbols(LinkContext& ctx);
void AddSectionEndSymbols(LinkContext& ctx);

}  // namespace qrx
