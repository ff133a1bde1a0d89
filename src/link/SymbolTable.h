// The global symbol table: collecting, resolving and reporting symbols.
#pragma once

#include <string_view>
#include <vector>

#include "base/LinkContext.h"
#include "link/LinkerSymbols.h"

namespace qrx {

// 0, or 1 when at least one symbol was multiply defined.
int CollectSymbols(LinkContext& ctx);
int CollectFileSymbols(LinkContext& ctx, CInternalCoffFormat& file);
int ClassifySymbol(LinkContext& ctx, size_t& index, CInternalCoffFormat& file);
// The name's definition record, or null.
CLinkerSymbol* FindDefinition(const LinkContext& ctx, std::string_view name);
// The record of the name's first reference while it is undefined, or null.
CLinkerSymbol* FindUndefined(const LinkContext& ctx, std::string_view name);
// A record of UndefinedReferences that no definition has taken over.
inline bool IsStillUndefined(const CLinkerSymbol& record) { return (record.kind & kSymbolReference) != 0; }
// The records of UndefinedReferences still undefined, in the list's order.
std::vector<const CLinkerSymbol*> StillUndefined(const LinkContext& ctx);
// 0, or 2 after printing the report (one error counted).
int ReportUndefinedSymbols(LinkContext& ctx);

}  // namespace qrx
