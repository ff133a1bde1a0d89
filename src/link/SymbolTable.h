// The global symbol table: collecting, resolving and reporting symbols.
#pragma once

#include <string_view>
#include <vector>

#include "base/LinkContext.h"
#include "link/LinkerSymbols.h"

namespace qrx {

// Each multiple definition is reported and counted as an error.
void CollectSymbols(LinkContext& ctx);
void CollectFileSymbols(LinkContext& ctx, CInternalCoffFormat& file);
void ClassifySymbol(LinkContext& ctx, size_t& index, CInternalCoffFormat& file);
// The name's definition record, or null.
CLinkerSymbol* FindDefinition(const LinkContext& ctx, std::string_view name);
// The record of the name's first reference while it is undefined, or null.
CLinkerSymbol* FindUndefined(const LinkContext& ctx, std::string_view name);
// A record of UndefinedReferences that no definition has taken over.
inline bool IsStillUndefined(const CLinkerSymbol& record) { return (record.kind & kSymbolReference) != 0; }
// The records of UndefinedReferences still undefined, in the list's order.
std::vector<const CLinkerSymbol*> StillUndefined(const LinkContext& ctx);
// Prints the table of undefined symbols, when there is one, and counts one
// error for it.
void ReportUndefinedSymbols(LinkContext& ctx);

}  // namespace qrx
