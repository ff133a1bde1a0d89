// The global symbol table: collecting, resolving and reporting symbols.
#pragma once

#include <string>

#include "base/LinkContext.h"
#include "link/LinkerSymbols.h"

namespace qrx {

// 0, or 1 when at least one symbol was multiply defined.
int CollectSymbols(LinkContext& ctx);
int CollectFileSymbols(LinkContext& ctx, CInternalCoffFormat& file);
int ClassifySymbol(LinkContext& ctx, size_t& index, CInternalCoffFormat& file);
CLinkerSymbol* FindDefinition(LinkContext& ctx, const std::string& name);
CLinkerSymbol* FindUndefined(LinkContext& ctx, const std::string& name);
std::unique_ptr<CLinkerSymbol> RemoveUndefined(LinkContext& ctx, CLinkerSymbol* record);
// 0, or 2 after printing the report (one error counted).
int ReportUndefinedSymbols(LinkContext& ctx);

}  // namespace qrx
