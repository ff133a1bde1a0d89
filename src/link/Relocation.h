// Relocation field arithmetic, section-relative adjustment and the
// symbol-relative pass.
#pragma once

#include <cstdint>

#include "base/Status.h"
#include "coff/ObjectModel.h"
#include "link/Ctx.h"

namespace qrx {

// The r_symndx that an output relocation entry carries when the symbol it
// refers to was never emitted (undefined or multiply defined). Its low 16
// bits are 0xFFFE, so it can never be mistaken for a section-relative entry;
// the symbol-relative pass leaves such a field as it is.
inline constexpr int32_t kUnresolvedSymbolIndex = -2;
// The r_symndx of an output relocation entry that names an auxiliary entry
// left out of the output symbol table (that of a reference). Such an entry
// cannot be resolved: the symbol-relative pass reports it as it reports one
// naming an auxiliary entry in the table.
inline constexpr int32_t kAuxiliarySymbolIndex = -3;

enum class PatchMode { Additive, Replacing };

struct PatchResult {
  uint16_t word = 0;   // the new word; the old one on a range error
  int rangeError = 0;  // 0, 8 (8-bit field) or 13 (13-bit field)
};

// Combines the word with a value according to the field type. Types other
// than 15, 16, 40, 41 and 42 leave the word unchanged.
PatchResult PatchField(uint16_t word, uint16_t value, PatchMode mode, uint16_t type);

// Adds `displacement` to every section-relative field of the section and to
// the address of every relocation entry (an output section's are those of
// its parts, see ForEachRelocation). An error is reported and counted; the
// failing entry and the ones after it are left untouched.
void AdjustSectionRelative(Ctx& ctx, Section& section, uint16_t displacement);
// The symbol-relative pass over all output sections: Ok, or RelocationError
// at the first error.
Status ApplyExternalRelocations(Ctx& ctx);
// Patches the symbol-relative fields of one section from `file`'s symbol
// table: Ok or RelocationError.
Status RelocateExternal(Ctx& ctx, Section& section, ObjectFile& file);

// Whether PatchField changes a field of `type` at all.
bool IsAppliedRelocationType(uint16_t type);
// Warns once for each input file, section and relocation type that the link
// leaves as it is (PatchField does nothing for it), with the number of
// entries, and records them for the reports: the words stay as assembled,
// and a link that says nothing would pass them off as linked.
void ReportUnappliedRelocations(Ctx& ctx);

}  // namespace qrx
