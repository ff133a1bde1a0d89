// The output file writer: string table, file layout, and the file itself,
// encoded into one buffer and written in one go.
#include "coff/OutputWriter.h"

#include <algorithm>
#include <cstring>

#include "base/Diagnostics.h"
#include "base/FileWriting.h"

namespace qrx {

namespace {

size_t FileHeaderSize(const Config& config) { return config.coffVersion0 ? kFileHeaderShortSize : kFileHeaderLongSize; }

// The layout gives raw data to text sections (even empty ones) and to data
// sections with words; everything else, ".bss" among them, has none.
bool HasRawData(const Section& section) {
  return (section.flags & STYP_TEXT) != 0 || ((section.flags & STYP_DATA) != 0 && section.size != 0);
}

// Where the parts of the file go, worked out from the working fields alone:
// LayOutOutputFile takes the symbol table's position from it for the file
// header and EncodeOutput the raw-data positions for the section headers,
// so that no section keeps a position of its own.
struct OutputLayout {
  std::vector<int32_t> rawDataAt;  // s_scnptr of each section; 0: no raw data
  uint64_t symbolsAt = 0;          // where the raw data ends
};

OutputLayout LayOutSections(const ObjectFile& out, const Config& config) {
  OutputLayout layout;
  layout.rawDataAt.reserve(out.sections.size());
  uint64_t position = FileHeaderSize(config) + kOptionalHeaderSize + kSectionHeaderSize * out.sections.size();
  for (const auto& section : out.sections) {
    if (HasRawData(*section)) {
      layout.rawDataAt.push_back(int32_t(position));
      position += 2 * uint64_t(section->size);
    } else {
      layout.rawDataAt.push_back(0);
    }
  }
  layout.symbolsAt = position;
  return layout;
}

// The header of an output section, from its working fields and the position
// of its raw data. The output is absolute: its relocation entries are not
// written and it carries no line numbers, so their pointers and counts stay
// 0, as does s_reserved.
SectionHeader OutputSectionHeader(const Section& section, int32_t rawDataAt) {
  SectionHeader header;
  SetFixedName(header.s_name, section.name);
  header.s_paddr = int32_t(section.loadAddress);
  header.s_vaddr = int32_t(section.runAddress);
  header.s_size = int32_t(section.size);
  header.s_scnptr = rawDataAt;
  header.s_flags = section.flags;
  header.s_page = section.page;
  return header;
}

}  // namespace

void BuildOutputStringTable(ObjectFile& out, const Config& config) {
  out.stringTableSize = 0;
  if (config.stripSymbols) return;

  // Only main entries carry a storage class and a name; an auxiliary entry's
  // 18 bytes are fields of their own and pass through untouched.
  if (config.makeGlobalsStatic) {
    for (FileSymbol* symbol : out.symbols) {
      if (!symbol->isAux && symbol->entry.n_sclass == C_EXT) symbol->entry.n_sclass = C_STAT;
    }
  }

  size_t total = 0;
  for (FileSymbol* symbol : out.symbols) {
    if (symbol->isAux) continue;
    if (symbol->name.size() <= 8)
      SetFixedName(symbol->entry.n_name, symbol->name);
    else
      total += symbol->name.size() + 1;
  }

  out.stringTableSize = int32_t(total);

  // Each long name gets its own place, followed by one zero byte; the
  // offsets count from the table's size field, so the first name is at 4.
  // The bytes are not copied here: the writer takes them from the names in
  // this same order.
  size_t next = 4;
  for (FileSymbol* symbol : out.symbols) {
    if (symbol->isAux || symbol->name.size() <= 8) continue;
    symbol->entry.SetStringTableName(int32_t(next));
    next += symbol->name.size() + 1;
  }
}

void LayOutOutputFile(ObjectFile& out, const Config& config) {
  FileHeader& fh = out.fileHeader;
  if (config.coffVersion0) {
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
  if (config.stripSymbols) {
    fh.f_flags |= kStrippedFileFlags;
    fh.f_nsyms = 0;
  } else {
    fh.f_nsyms = int32_t(out.symbols.size());
  }

  fh.f_symptr = config.stripSymbols ? 0 : int32_t(LayOutSections(out, config).symbolsAt);
}

namespace {

// The encoded bytes on their way to the sink, gathered in one buffer of a
// fixed size that goes out whenever the next record does not fit.
class ChunkedOutput {
 public:
  ChunkedOutput(OutputSink& sink, size_t capacity) : sink_(sink), buffer_(std::max(capacity, kMinOutputChunkSize)) {}
  ChunkedOutput(const ChunkedOutput&) = delete;
  ChunkedOutput& operator=(const ChunkedOutput&) = delete;

  // Sends what is gathered first when fewer than `least` bytes (never more
  // than the capacity) are free, and returns how many are free.
  size_t Reserve(size_t least) {
    if (buffer_.size() - used_ < least) Flush();
    return buffer_.size() - used_;
  }
  uint8_t* End() { return buffer_.data() + used_; }
  void Advance(size_t n) { used_ += n; }

  // Room for one record of `n` bytes (at most kMinOutputChunkSize), zeroed.
  uint8_t* Take(size_t n) {
    Reserve(n);
    uint8_t* p = End();
    std::memset(p, 0, n);
    Advance(n);
    return p;
  }

  // Bytes of any length, across as many pieces as they need.
  void Put(const void* data, size_t n) {
    const auto* from = static_cast<const uint8_t*>(data);
    while (n != 0) {
      const size_t part = std::min(n, Reserve(1));
      std::memcpy(End(), from, part);
      Advance(part);
      from += part;
      n -= part;
    }
  }
  void PutZeros(size_t n) {
    while (n != 0) {
      const size_t part = std::min(n, Reserve(1));
      std::memset(End(), 0, part);
      Advance(part);
      n -= part;
    }
  }

  void Flush() {
    if (used_ != 0) sink_.Write(buffer_.data(), used_);
    used_ = 0;
  }

 private:
  OutputSink& sink_;
  std::vector<uint8_t> buffer_;
  size_t used_ = 0;
};

// A section's `size` words, of which it holds `data`: should it hold fewer,
// the rest goes out as zeros rather than shifting everything after it.
void PutRawData(ChunkedOutput& out, const Section& section) {
  const size_t size = section.size;
  const size_t held = std::min(size, section.data.size());
  for (size_t at = 0; at < size;) {
    const size_t n = std::min(out.Reserve(2) / 2, size - at);
    uint8_t* p = out.End();
    for (size_t i = 0; i < n; ++i) StoreU16(p + 2 * i, at + i < held ? section.data[at + i] : 0);
    out.Advance(2 * n);
    at += n;
  }
}

// The string table as BuildOutputStringTable laid it out: the size field,
// then every long name of a main entry in table order, each with a zero
// byte. Exactly `stringTableSize` bytes of names follow the field, so a
// table that was never built is the field alone.
void PutStringTable(ChunkedOutput& out, const ObjectFile& file) {
  size_t left = size_t(std::max(file.stringTableSize, 0));
  StoreU32(out.Take(4), uint32_t(left + 4));
  for (const FileSymbol* symbol : file.symbols) {
    if (left == 0) break;
    if (symbol->isAux || symbol->name.size() <= 8) continue;
    const size_t n = std::min(symbol->name.size(), left);
    out.Put(symbol->name.data(), n);
    left -= n;
    const size_t end = std::min<size_t>(1, left);
    out.PutZeros(end);
    left -= end;
  }
  out.PutZeros(left);
}

class VectorSink final : public OutputSink {
 public:
  explicit VectorSink(std::vector<uint8_t>& bytes) : bytes_(bytes) {}
  void Write(const uint8_t* data, size_t size) override { bytes_.insert(bytes_.end(), data, data + size); }

 private:
  std::vector<uint8_t>& bytes_;
};

class FileSink final : public OutputSink {
 public:
  explicit FileSink(FileWriter& file) : file_(file) {}
  void Write(const uint8_t* data, size_t size) override { file_.Append(data, size); }

 private:
  FileWriter& file_;
};

}  // namespace

void EncodeOutput(const ObjectFile& file, const Config& config, OutputSink& sink, size_t chunkSize) {
  const OutputLayout layout = LayOutSections(file, config);
  ChunkedOutput out(sink, chunkSize);

  EncodeFileHeader(file.fileHeader, !config.coffVersion0, out.Take(FileHeaderSize(config)));
  EncodeOptionalHeader(file.optHeader, out.Take(kOptionalHeaderSize));
  for (size_t i = 0; i < file.sections.size(); ++i)
    EncodeSectionHeader(OutputSectionHeader(*file.sections[i], layout.rawDataAt[i]), out.Take(kSectionHeaderSize));

  // Raw data in the order and by the test of the layout, so every section
  // lands at its s_scnptr.
  for (size_t i = 0; i < file.sections.size(); ++i) {
    if (layout.rawDataAt[i] != 0) PutRawData(out, *file.sections[i]);
  }

  if (!config.stripSymbols) {
    for (const FileSymbol* symbol : file.symbols) EncodeSymbolEntry(symbol->entry, out.Take(kSymbolEntrySize));
    PutStringTable(out, file);
  }
  out.Flush();
}

std::vector<uint8_t> EncodeOutputImage(const ObjectFile& file, const Config& config, size_t chunkSize) {
  std::vector<uint8_t> image;
  VectorSink sink(image);
  EncodeOutput(file, config, sink, chunkSize);
  return image;
}

bool WriteOutputFile(ObjectFile& output, const Config& config, Diagnostics& diag, const std::string& name) {
  FileWriter file;
  if (!WriteOutputFile(output, config, diag, name, file)) return false;
  if (file.Commit()) return true;
  diag.fatal(">>fatal error : Unable to write in output file %s\n", name.c_str());
  return false;
}

bool WriteOutputFile(ObjectFile& output, const Config& config, Diagnostics& diag, const std::string& name,
                     FileWriter& file) {
  output.fileHeader.f_timdat = int32_t(uint32_t(uint64_t(StampTime(config))));
  // The file goes out a piece at a time as it is encoded: the image is never
  // held whole. Should the encoding stop on the way, the writer removes the
  // partial file as it does after a failed write.
  WriteStatus status = WriteStatus::CannotCreate;
  if (file.Open(name, Replace::WhenCommitted)) {
    FileSink sink(file);
    EncodeOutput(output, config, sink);
    status = file.Finish();
  }
  switch (status) {
    case WriteStatus::CannotCreate:
      diag.fatal(">>fatal error : Unable to generate output file %s\n", name.c_str());
      return false;
    case WriteStatus::WriteFailed:
      diag.fatal(">>fatal error : Unable to write in output file %s\n", name.c_str());
      return false;
    case WriteStatus::Written:
      break;
  }
  return true;
}

}  // namespace qrx
