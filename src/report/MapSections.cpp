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
//             +0000        10  .text     main.obj
//             +000A         7  .text     lib.obj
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
#include "report/MapSections.h"

#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "report/MemoryUsage.h"
#include "report/References.h"
#include "report/TextOut.h"

namespace qrx {

void AppendSectionAllocationMap(const Ctx& ctx, std::string& map) {
  map += "\nSECTION ALLOCATION MAP\n\n";
  AppendFormat(map, "%-10s%4s  %-6s%-8s%8s  %-10s%s\n", "section", "page", "run", "symbol", "length", "block", "flags");
  AppendFormat(map, "%-10s%4s  %-6s%-8s%8s  %-10s%s\n", "-------", "----", "---", "------", "------", "-----", "-----");
  for (const PlacedSection& placed : ctx.record.placed) {
    const Section* section = ctx.outputFile->sections[placed.section].get();
    AppendFormat(map, "%-10s%4d  %04hX  %04hX    %8u  %-10s%04hX\n", section->name.c_str(), int(placed.page),
                 section->runAddress, section->loadAddress, unsigned(section->size), placed.block.c_str(),
                 section->flags);
    for (const SectionPiece& piece : section->pieces) {
      if (piece.gap) {
        AppendFormat(map, "          +%04X  %8u  gap, fill %04hX\n", unsigned(piece.offset), unsigned(piece.length),
                     piece.fill);
      } else {
        AppendFormat(map, "          +%04X  %8u  %-10s%s\n", unsigned(piece.offset), unsigned(piece.length),
                     piece.section->name.c_str(), piece.file->fileName.c_str());
      }
    }
  }
  map += "\n";
  map += FormatMemoryUsage(ComputeMemoryUsage(ctx));
}

void AppendCrossReference(const Ctx& ctx, const std::vector<const Symbol*>& globalsByName, std::string& map) {
  map += "\nCROSS REFERENCE\n\n";
  const ReferencingFiles references = CollectReferencingFiles(ctx);
  for (const Symbol* record : globalsByName) {
    AppendFormat(map, "%.*s\n", int(record->symbol->name.size()), record->symbol->name.data());
    AppendFormat(map, "    defined in     %s\n", record->file ? record->file->fileName.c_str() : "");
    auto found = references.find(record);
    if (found == references.end()) {
      map += "    not referenced\n";
      continue;
    }
    const char* label = "    referenced in  ";
    for (const ObjectFile* file : found->second) {
      AppendFormat(map, "%s%s\n", label, file->fileName.c_str());
      label = "                   ";
    }
  }
}

}  // namespace qrx
