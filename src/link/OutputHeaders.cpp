#include "link/OutputHeaders.h"

#include <string_view>

#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"

namespace qrx {

namespace {

// White space as the C library's isspace sees it in the "C" locale; bytes
// from 0x7F up never count, whatever locale the process runs in.
bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view TrimCSpace(std::string_view text) {
  while (!text.empty() && IsCSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsCSpace(text.back())) text.remove_suffix(1);
  return text;
}

// The first of data, text and bss that the section's flags name, or 0.
uint16_t SectionType(const Section& section) {
  const uint16_t flags = section.flags & 0x00FF;
  if (flags & STYP_DATA) return STYP_DATA;
  if (flags & STYP_TEXT) return STYP_TEXT;
  if (flags & STYP_BSS) return STYP_BSS;
  return 0;
}

}  // namespace

void SetEntryPoint(Ctx& ctx) {
  if (!ctx.outputFile) return;
  OptionalHeader& opt = ctx.outputFile->optHeader;
  opt.entry = 0;
  if (ctx.config.entrySymbolName.empty()) return;
  const std::string_view name = TrimCSpace(ctx.config.entrySymbolName);
  // Unlike symbol resolution, the entry name is matched with its letter case.
  for (size_t i = 0; i < ctx.symbols->definitions.size(); ++i) {
    const Symbol* record = ctx.symbols->definitions[i];
    if (record == nullptr || record->symbol == nullptr || record->symbol->isAux) continue;
    if (record->symbol->name == name) {
      opt.entry = record->symbol->entry.n_value;
      return;
    }
  }
}

void FillOptionalHeader(Ctx& ctx) {
  if (!ctx.outputFile) return;
  SetEntryPoint(ctx);
  OptionalHeader& opt = ctx.outputFile->optHeader;
  opt.magic = kOptionalMagic;
  opt.vstamp = kOptionalVstamp;
  uint32_t tsize = 0, dsize = 0, bsize = 0;
  bool haveText = false, haveData = false;
  uint16_t textStart = 0, dataStart = 0;
  for (auto& section : ctx.outputFile->sections) {
    switch (SectionType(*section)) {
      case STYP_DATA:
        dsize += section->size;
        if (!haveData || section->runAddress < dataStart) dataStart = section->runAddress;
        haveData = true;
        break;
      case STYP_TEXT:
        tsize += section->size;
        if (!haveText || section->runAddress < textStart) textStart = section->runAddress;
        haveText = true;
        break;
      case STYP_BSS:
        bsize += section->size;
        break;
      default:
        break;
    }
  }
  opt.tsize = int32_t(tsize);
  opt.dsize = int32_t(dsize);
  opt.bsize = int32_t(bsize);
  opt.text_start = int32_t(textStart);
  opt.data_start = int32_t(dataStart);
}

}  // namespace qrx
