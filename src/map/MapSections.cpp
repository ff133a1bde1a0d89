// The section allocation map lists each output section in the order it was
// placed, and under it what fills it: each input section with its offset in
// the output section, and each gap that page alignment left, with its fill
// word. Addresses and offsets are hexadecimal, lengths decimal words:
//
//   SECTION ALLOCATION MAP
//
//   section   page  run   symbol    length  block     flags
//   -------   ----  ---   ------    ------  -----     -----
//   .text        0  1000  1000          17  PROG      0020
//             +0000        15  .text     main.obj
//             +000F         2  .text     lib.obj
//
// The memory usage table follows. The cross-reference table gives, for each
// global in the order of the map's name column, the file that defines it and
// every file that references it, in file order:
//
//   CROSS REFERENCE
//
//   InitAxis
//       defined in     lib.obj
//       referenced in  main.obj
#include "map/MapSections.h"

#include <cstring>

#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "map/InsertionOrder.h"
#include "map/MemoryUsage.h"
#include "map/References.h"
#include "map/TextOut.h"

namespace qrx {

namespace {

const CSection* FindSection(const LinkContext& ctx, const std::string& name) {
  if (!ctx.outputFile) return nullptr;
  for (const auto& section : ctx.outputFile->sections)
    if (section->name == name) return section.get();
  return nullptr;
}

int CompareFolded(const std::string& a, const std::string& b) {
  const size_t common = a.size() < b.size() ? a.size() : b.size();
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (order != 0) return order;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace

void AppendSectionAllocationMap(const LinkContext& ctx, std::string& map) {
  map += "\nSECTION ALLOCATION MAP\n\n";
  AppendFormat(map, "%-10s%4s  %-6s%-8s%8s  %-10s%s\n", "section", "page", "run", "symbol", "length", "block",
               "flags");
  AppendFormat(map, "%-10s%4s  %-6s%-8s%8s  %-10s%s\n", "-------", "----", "---", "------", "------", "-----",
               "-----");
  for (const PlacedSection& placed : ctx.record.placed) {
    const CSection* section = FindSection(ctx, placed.section);
    if (section == nullptr) continue;
    AppendFormat(map, "%-10s%4d  %04hX  %04hX    %8u  %-10s%04hX\n", section->name.c_str(), int(placed.page),
                 section->runAddress, section->loadAddress, unsigned(section->size), placed.block.c_str(),
                 section->header.s_flags);
    for (const SectionPiece& piece : section->pieces) {
      if (piece.gap) {
        AppendFormat(map, "          +%04X  %8u  gap, fill %04hX\n", unsigned(piece.offset), unsigned(piece.length),
                     piece.fill);
      } else {
        AppendFormat(map, "          +%04X  %8u  %-10s%s\n", unsigned(piece.offset), unsigned(piece.length),
                     piece.section.c_str(), piece.file.c_str());
      }
    }
  }
  map += "\n";
  map += FormatMemoryUsage(ComputeMemoryUsage(ctx));
}

std::vector<const CLinkerSymbol*> GlobalsInNameOrder(const LinkContext& ctx) {
  // The same records and the same comparison as the map's name column, so
  // that equal names come in the same order in both.
  std::vector<const CLinkerSymbol*> listed;
  std::vector<std::string> folded;
  for (size_t i = 0; i < ctx.GlobalDefinitions->size(); ++i) {
    const CLinkerSymbol* record = ctx.GlobalDefinitions[i];
    if (record == nullptr || record->symbol == nullptr || record->symbol->isAux) continue;
    listed.push_back(record);
    folded.push_back(FoldName(record->symbol->name));
  }
  const std::vector<size_t> order =
      BinaryInsertionOrder(listed.size(), [&](size_t a, size_t b) { return CompareFolded(folded[a], folded[b]); });
  std::vector<const CLinkerSymbol*> sorted;
  sorted.reserve(order.size());
  for (size_t index : order) sorted.push_back(listed[index]);
  return sorted;
}

void AppendCrossReference(const LinkContext& ctx, std::string& map) {
  map += "\nCROSS REFERENCE\n\n";
  const ReferencingFiles references = CollectReferencingFiles(ctx);
  for (const CLinkerSymbol* record : GlobalsInNameOrder(ctx)) {
    AppendFormat(map, "%s\n", record->symbol->name.c_str());
    AppendFormat(map, "    defined in     %s\n", record->file ? record->file->fileName.c_str() : "");
    auto found = references.find(record);
    if (found == references.end()) {
      map += "    not referenced\n";
      continue;
    }
    const char* label = "    referenced in  ";
    for (const CInternalCoffFormat* file : found->second) {
      AppendFormat(map, "%s%s\n", label, file->fileName.c_str());
      label = "                   ";
    }
  }
}

}  // namespace qrx
