// The output file writer: string table, file layout, and the file itself,
// encoded into one buffer and written in one go.
#include "coff/OutputWriter.h"

#include <algorithm>
#include <cstring>

#include "base/FileWriting.h"
#include "base/Report.h"

namespace qrx {

namespace {

size_t FileHeaderSize(const LinkContext& ctx) {
  return ctx.settings.coffVersion0 ? kFileHeaderShortSize : kFileHeaderLongSize;
}

// The layout gives raw data to text sections (even empty ones) and to data
// sections with words; everything else, ".bss" among them, has none.
bool HasRawData(const CSection& section) {
  return (section.flags & STYP_TEXT) != 0 || ((section.flags & STYP_DATA) != 0 && section.size != 0);
}

}  // namespace

void BuildOutputStringTable(LinkContext& ctx) {
  CInternalCoffFormat& out = *ctx.outputFile;
  out.stringTableSize = 0;
  out.stringTable.clear();
  if (ctx.settings.stripSymbols) return;

  // Only main entries carry a storage class and a name; an auxiliary entry's
  // 18 bytes are fields of their own and pass through untouched.
  if (ctx.settings.makeGlobalsStatic) {
    for (CSymbol* symbol : out.symbols) {
      if (!symbol->isAux && symbol->entry.n_sclass == C_EXT) symbol->entry.n_sclass = C_STAT;
    }
  }

  size_t total = 0;
  for (CSymbol* symbol : out.symbols) {
    if (symbol->isAux) continue;
    if (symbol->name.size() <= 8)
      SetFixedName(symbol->entry.n_name, symbol->name);
    else
      total += symbol->name.size() + 1;
  }

  out.stringTable.assign(total + 4, 0);
  StoreU32(out.stringTable.data(), uint32_t(total + 4));
  out.stringTableSize = int32_t(total);

  // Each long name gets its own copy, followed by one zero byte; the offsets
  // count from the table's size field, so the first name is at 4.
  size_t next = 4;
  for (CSymbol* symbol : out.symbols) {
    if (symbol->isAux || symbol->name.size() <= 8) continue;
    symbol->entry.SetStringTableName(int32_t(next));
    std::memcpy(out.stringTable.data() + next, symbol->name.data(), symbol->name.size());
    next += symbol->name.size() + 1;
  }
}

void LayOutOutputFile(LinkContext& ctx) {
  CInternalCoffFormat& out = *ctx.outputFile;
  FileHeader& fh = out.fileHeader;
  if (ctx.settings.coffVersion0) {
    fh.f_magic = kMagicVersion0;
    out.longHeader = 0;
  } else {
    fh.f_magic = kMagicVersion1;
    fh.f_target_id = kTargetId;
    out.longHeader = 1;
  }
  fh.f_opthdr = kOptionalHeaderSize;
  fh.f_nscns = uint16_t(out.sections.size());
  fh.f_flags = kOutputFileFlags;
  if (ctx.settings.stripSymbols) {
    fh.f_flags |= kStrippedFileFlags;
    fh.f_nsyms = 0;
  } else {
    fh.f_nsyms = int32_t(out.symbols.size());
  }

  uint64_t position = FileHeaderSize(ctx) + kOptionalHeaderSize + kSectionHeaderSize * out.sections.size();
  for (auto& section : out.sections) {
    if (HasRawData(*section)) {
      section->header.s_scnptr = int32_t(position);
      position += 2 * uint64_t(section->size);
    } else {
      section->header.s_scnptr = 0;
    }
    section->header.s_relptr = 0;
    section->header.s_nreloc = 0;
  }
  fh.f_symptr = ctx.settings.stripSymbols ? 0 : int32_t(position);
}

std::vector<uint8_t> EncodeOutputImage(const LinkContext& ctx) {
  const CInternalCoffFormat& out = *ctx.outputFile;
  const bool longForm = !ctx.settings.coffVersion0;
  // Sized up front: growing by doubling would hold up to twice the image,
  // and it is the largest single block of the link.
  size_t total = FileHeaderSize(ctx) + kOptionalHeaderSize + kSectionHeaderSize * out.sections.size();
  for (const auto& section : out.sections) {
    if (section->header.s_scnptr != 0) total += 2 * size_t(section->size);
  }
  if (!ctx.settings.stripSymbols) {
    total += kSymbolEntrySize * out.symbols.size() + std::max<size_t>(out.stringTable.size(), 4);
  }
  std::vector<uint8_t> image;
  image.reserve(total);
  auto grow = [&image](size_t n) {
    size_t at = image.size();
    image.resize(at + n, 0);
    return image.data() + at;
  };

  EncodeFileHeader(out.fileHeader, longForm, grow(FileHeaderSize(ctx)));
  EncodeOptionalHeader(out.optHeader, grow(kOptionalHeaderSize));
  for (const auto& section : out.sections) EncodeSectionHeader(section->header, grow(kSectionHeaderSize));

  // Raw data in the order and by the test that LayOutOutputFile used, so
  // every section lands at its s_scnptr. A section always holds `size`
  // words; should it hold fewer, the rest goes out as zeros rather than
  // shifting everything after it.
  for (const auto& section : out.sections) {
    if (section->header.s_scnptr == 0 || section->size == 0) continue;
    uint8_t* p = grow(2 * size_t(section->size));
    const size_t words = std::min<size_t>(section->size, section->data.size());
    for (size_t i = 0; i < words; ++i) StoreU16(p + 2 * i, section->data[i]);
  }

  if (!ctx.settings.stripSymbols) {
    for (const CSymbol* symbol : out.symbols) EncodeSymbolEntry(symbol->entry, grow(kSymbolEntrySize));
    if (out.stringTable.size() >= 4) {
      image.insert(image.end(), out.stringTable.begin(), out.stringTable.end());
    } else {
      // No string table was built: an empty one is just its size field.
      StoreU32(grow(4), 4);
    }
  }
  return image;
}

bool WriteOutputFile(LinkContext& ctx, const std::string& name) {
  ctx.outputFile->fileHeader.f_timdat = int32_t(uint32_t(uint64_t(ctx.CurrentTime())));
  const std::vector<uint8_t> image = EncodeOutputImage(ctx);
  switch (WriteWholeFile(name, image.data(), image.size())) {
    case WriteStatus::CannotCreate:
      ReportError(ctx, ">>fatal error : Unable to generate output file %s\n", name.c_str());
      return false;
    case WriteStatus::WriteFailed:
      ReportError(ctx, ">>fatal error : Unable to write in output file %s\n", name.c_str());
      return false;
    case WriteStatus::Written:
      break;
  }
  return true;
}

}  // namespace qrx
