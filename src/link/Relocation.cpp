#include "link/Relocation.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/Diagnostics.h"
#include "base/Status.h"

namespace qrx {

namespace {

// Index of the word an entry addresses, counted from `base`; false when it
// lies outside the section's words. Entries are trusted as read, so a
// malformed file, or an entry left unmoved after an earlier range error, can
// point anywhere.
bool WordIndex(const Section& section, const Relocation& rel, uint16_t base, int64_t& index) {
  index = int64_t(rel.r_vaddr) - int64_t(base);
  return index >= 0 && index < int64_t(section.data.size());
}

// The index as the messages print it: "0x%04xh" of its 32-bit pattern.
unsigned PrintedIndex(int64_t index) { return unsigned(uint32_t(index)); }

// Reports a field whose patched value left its 8- or 13-bit range. `symbol`
// is the symbol of a symbol-relative entry, null for a section-relative one.
void ReportRangeError(Ctx& ctx, int bits, const FileSymbol* symbol, int64_t index, const Section& section) {
  const unsigned at = PrintedIndex(index);
  const char* name = section.name.c_str();
  if (symbol == nullptr) {
    if (bits == 8)
      ctx.diag.error(">>error: 8-bit relocation out of range at 0x%04xh in section %s\n", at, name);
    else
      ctx.diag.error(">>error: 13-bit relocation out of range at 0x%04xh in section %s\n", at, name);
  } else {
    const int length = int(symbol->name.size());
    const char* symbolName = symbol->name.data();
    if (bits == 8)
      ctx.diag.error(">>error: 8-bit relocation \"%.*s\" out of range at 0x%04xh in section %s\n", length, symbolName,
                     at, name);
    else
      ctx.diag.error(">>error: 13-bit relocation \"%.*s\" out of range at 0x%04xh in section %s\n", length, symbolName,
                     at, name);
  }
}

}  // namespace

PatchResult PatchField(uint16_t w, uint16_t v, PatchMode mode, uint16_t type) {
  const bool add = mode == PatchMode::Additive;
  PatchResult result{w, 0};
  // Every sum is taken modulo 0x10000 before it is tested or merged.
  uint16_t c = 0;
  switch (type) {
    case R_RELBYTE:  // bits 0-7, unsigned 8-bit range
      c = add ? uint16_t((w & 0x00FF) + v) : v;
      if (c > 0x00FF) {
        result.rangeError = 8;
        return result;
      }
      result.word = uint16_t((w & 0xFF00) | c);
      return result;
    case R_RELWORD:  // the whole word, wrapping
      result.word = add ? uint16_t(w + v) : v;
      return result;
    case R_PARTLS7:  // bits 0-6; a carry out of the field lands in bit 7
      c = add ? uint16_t((w & 0x007F) + (v & 0x007F)) : uint16_t(v & 0x007F);
      result.word = uint16_t((w & 0xFF80) | c);
      return result;
    case R_PARTMS9:
      // Bits 0-8. The kept mask is 0xFD00: bit 9 is cleared before the
      // field is merged while bit 8 of the old word stays and is ORed with
      // bit 8 of the field; a carry out of the field lands in bit 9.
      c = add ? uint16_t((w & 0x01FF) + (v & 0x01FF)) : uint16_t(v & 0x01FF);
      result.word = uint16_t((w & 0xFD00) | c);
      return result;
    case R_REL13:
      // Bits 0-12, unsigned 13-bit range. The kept mask is 0xD000: bit 13
      // of the old word is dropped, bit 12 stays and is ORed with the field.
      c = add ? uint16_t((w & 0x1FFF) + v) : v;
      if (c > 0x1FFF) {
        result.rangeError = 13;
        return result;
      }
      result.word = uint16_t((w & 0xD000) | c);
      return result;
    default:
      return result;
  }
}

bool IsAppliedRelocationType(uint16_t type) {
  return type == R_RELBYTE || type == R_RELWORD || type == R_PARTLS7 || type == R_PARTMS9 || type == R_REL13;
}

void ReportUnappliedRelocations(Ctx& ctx) {
  for (const auto& file : ctx.inputFiles) {
    for (const auto& section : file->sections) {
      // Types in the order their first entry comes, each with its count.
      std::vector<std::pair<uint16_t, uint32_t>> types;
      for (const Relocation& rel : section->relocations) {
        if (IsAppliedRelocationType(rel.r_type)) continue;
        auto known = std::find_if(types.begin(), types.end(), [&](const auto& t) { return t.first == rel.r_type; });
        if (known == types.end())
          types.push_back({rel.r_type, 1});
        else
          ++known->second;
      }
      for (const auto& [type, count] : types) {
        ctx.diag.warning(">>warning: file %s, section %s: %u relocation %s of type %u not applied\n",
                         file->fileName.c_str(), section->name.c_str(), unsigned(count),
                         count == 1 ? "entry" : "entries", unsigned(type));
        ctx.record.unappliedRelocations.push_back({file->fileName, section->name, type, count});
      }
    }
  }
}

void AdjustSectionRelative(Ctx& ctx, Section& section, uint16_t displacement) {
  // An error is reported and counted; it stops the pass over this section.
  ForEachRelocation(section, [&](Relocation& rel, const ObjectFile*) {
    if (rel.IsSectionRelative()) {
      int64_t index = 0;
      if (!WordIndex(section, rel, section.runAddress, index)) {
        ctx.diag.error(">>error: relocation at 0x%04xh outside section %s\n", PrintedIndex(index),
                       section.name.c_str());
        return false;
      }
      uint16_t& word = section.data[size_t(index)];
      const PatchResult patched = PatchField(word, displacement, PatchMode::Additive, rel.r_type);
      if (patched.rangeError != 0) {
        ReportRangeError(ctx, patched.rangeError, nullptr, index, section);
        return false;
      }
      word = patched.word;
    }
    // Every entry moves with its section, whatever it refers to.
    rel.r_vaddr = int32_t(uint32_t(rel.r_vaddr) + displacement);
    return true;
  });
}

Status ApplyExternalRelocations(Ctx& ctx) {
  if (!ctx.outputFile) return Status::Ok;
  ObjectFile& output = *ctx.outputFile;
  for (auto& section : output.sections) {
    const Status status = RelocateExternal(ctx, *section, output);
    if (status != Status::Ok) return status;
  }
  return Status::Ok;
}

Status RelocateExternal(Ctx& ctx, Section& section, ObjectFile& file) {
  const bool relocated = ForEachRelocation(section, [&](Relocation& rel, const ObjectFile*) {
    if (rel.IsSectionRelative()) return true;
    // A reference to a symbol that was never emitted: the undefined-symbol
    // report stops the link, so the field is left as it is.
    if (rel.r_symndx == kUnresolvedSymbolIndex) return true;
    // An auxiliary entry left out of the table was named: no symbol at all.
    const bool namesLeftOutAux = rel.r_symndx == kAuxiliarySymbolIndex;
    if (!namesLeftOutAux && (rel.r_symndx < 0 || size_t(rel.r_symndx) >= file.symbols.size() ||
                             file.symbols[size_t(rel.r_symndx)] == nullptr)) {
      ctx.diag.error(">>error: relocation symbol index %d out of range in section %s\n", rel.r_symndx,
                     section.name.c_str());
      return false;
    }
    if (namesLeftOutAux || file.symbols[size_t(rel.r_symndx)]->isAux) {
      ctx.diag.error(">>error : unable to perform external relocation for section \"%s\"\n", section.name.c_str());
      return false;
    }
    const FileSymbol& symbol = *file.symbols[size_t(rel.r_symndx)];
    // Entry addresses are in the symbol address space by now.
    int64_t index = 0;
    if (!WordIndex(section, rel, section.loadAddress, index)) {
      ctx.diag.error(">>error: relocation at 0x%04xh outside section %s\n", PrintedIndex(index), section.name.c_str());
      return false;
    }
    uint16_t& word = section.data[size_t(index)];
    const uint16_t value = uint16_t(symbol.entry.n_value);
    // Only a symbol defined in a section, with a non-zero value, is added to
    // what the field holds; everything else replaces it.
    const PatchMode mode = (symbol.entry.n_scnum > 0 && value != 0) ? PatchMode::Additive : PatchMode::Replacing;
    if (rel.r_type == R_PARTMS9 && (word & 0xFE00) == 0xBC00) {
      // This instruction takes the 128-word page number of the address.
      word = uint16_t(0xBC00 | (value >> 7));
      return true;
    }
    const PatchResult patched = PatchField(word, value, mode, rel.r_type);
    if (patched.rangeError != 0) {
      ReportRangeError(ctx, patched.rangeError, &symbol, index, section);
      return false;
    }
    word = patched.word;
    return true;
  });
  return relocated ? Status::Ok : Status::RelocationError;
}

}  // namespace qrx
