// The global symbol table: collecting, resolving and reporting symbols.
#pragma once

#include <string_view>
#include <vector>

#include "link/Ctx.h"
#include "link/LinkerSymbols.h"

namespace qrx {

// Each multiple definition is reported and counted as an error.
void CollectSymbols(Ctx& ctx);
void CollectFileSymbols(Ctx& ctx, ObjectFile& file);
void ClassifySymbol(Ctx& ctx, size_t& index, ObjectFile& file);
// The name's definition record, or null.
Symbol* FindDefinition(const Ctx& ctx, std::string_view name);
// The record of the name's first reference while it is undefined, or null.
Symbol* FindUndefined(const Ctx& ctx, std::string_view name);
// A record of the references that no definition has taken over.
inline bool IsStillUndefined(const Symbol& record) { return record.state == SymbolState::Undefined; }
// The references still undefined, in the list's order.
std::vector<const Symbol*> StillUndefined(const Ctx& ctx);
// Prints the table of undefined symbols, when there is one, and counts one
// error for it.
void ReportUndefinedSymbols(Ctx& ctx);

}  // namespace qrx
