// Merging same-named input sections into output sections.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "base/LinkContext.h"
#include "base/Status.h"
#include "coff/ObjectModel.h"

namespace qrx {

// 0, or 11 when at least one section conflicted.
Status MergeSections(LinkContext& ctx);
Status MergeFileSections(LinkContext& ctx, CInternalCoffFormat& file, bool pageAlignedPass);
Status MergeSection(LinkContext& ctx, CSection& input, CInternalCoffFormat& file, CSection& output,
                    bool pageAlignedPass);
// Makes the value of each main entry of the input files in one of their
// sections count from the start of the output section that section was
// merged into, as its part there says. MergeSections does this once every
// section is merged.
void MoveSymbolsWithSections(LinkContext& ctx);
// The first output section named exactly `name`, appended when missing.
CSection* FindOrAddOutputSection(LinkContext& ctx, const std::string& name);
// The same section's number: 1 + its position in the output's table.
uint32_t FindOrAddOutputSectionNumber(LinkContext& ctx, const std::string& name);
// The output object: made here, on first use, and nowhere else.
CInternalCoffFormat& OutputFile(LinkContext& ctx);
// The smallest multiple of 128 not below `count`; 0xFFFF above 0xFF80.
uint16_t AlignUpToPage(uint16_t count);

// The first section of `output` named exactly `name`, or null. Uses the
// file's section index instead of walking the table.
CSection* FindOutputSection(CInternalCoffFormat& output, const std::string& name);
// Appends a section at the end of `output`'s table and indexes it.
CSection* AppendOutputSection(CInternalCoffFormat& output, std::unique_ptr<CSection> section);

}  // namespace qrx
