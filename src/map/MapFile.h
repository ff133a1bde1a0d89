// The text map file.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "base/FileWriting.h"
#include "base/LinkContext.h"

namespace qrx {

// False when the file cannot be created or written (reported and counted).
bool WriteMapFile(LinkContext& ctx, const std::string& path);

// WriteMapFile in steps, so that the driver can run all but the last beside
// other work. The order of the name column depends only on the global
// definitions' names, which are settled once the symbols are collected and
// which no later phase changes. The symbol lines depend on the values too,
// which are final once the sections are placed. The rest of the text depends
// on the finished headers, but on nothing that the executable's writer
// changes, so the two files can be written at the same time. The last step
// reports the outcome.
struct MapSymbolLines {
  std::vector<std::string> text;  // consecutive pieces
  size_t count = 0;               // lines in all
  // With --cref: the listed definitions in the order of the name column,
  // which the cross-reference table keeps.
  std::vector<const CLinkerSymbol*> globalsByName;
};
std::vector<size_t> MapNameOrder(const LinkContext& ctx);
// `nameOrder` gives MapNameOrder's result; it is called once, as late as
// the lines allow.
MapSymbolLines LayOutMapSymbols(const LinkContext& ctx, const std::function<std::vector<size_t>()>& nameOrder);
WriteStatus WriteMapText(const LinkContext& ctx, const std::string& path, const MapSymbolLines& lines);
bool ReportMapWrite(LinkContext& ctx, const std::string& path, WriteStatus status);

}  // namespace qrx
