// Merging same-named input sections into output sections.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/Status.h"
#include "coff/ObjectModel.h"
#include "link/Ctx.h"

namespace qrx {

// 0, or 11 when at least one section conflicted.
Status MergeSections(Ctx& ctx);
Status MergeFileSections(Ctx& ctx, ObjectFile& file, bool pageAlignedPass);
Status MergeSection(Ctx& ctx, Section& input, ObjectFile& file, Section& output, bool pageAlignedPass);
// Makes the value of each main entry of the input files in one of their
// sections count from the start of the output section that section was
// merged into, as its part there says. MergeSections does this once every
// section is merged.
void MoveSymbolsWithSections(Ctx& ctx);
// The first output section named exactly `name`, appended when missing.
Section* FindOrAddOutputSection(Ctx& ctx, const std::string& name);
// The same section's number: 1 + its position in the output's table.
uint32_t FindOrAddOutputSectionNumber(Ctx& ctx, const std::string& name);
// The output object: made here, on first use, and nowhere else.
ObjectFile& OutputFile(Ctx& ctx);
// The smallest multiple of 128 not below `count`; 0xFFFF above 0xFF80.
uint16_t AlignUpToPage(uint16_t count);

// The first section of `output` named exactly `name`, or null. Uses the
// file's section index instead of walking the table.
Section* FindOutputSection(ObjectFile& output, const std::string& name);
// Appends a section at the end of `output`'s table and indexes it.
Section* AppendOutputSection(ObjectFile& output, std::unique_ptr<Section> section);

}  // namespace qrx
