// yaml2coff's side: reads a CoffDesc through the shared mapping, then lays the
// file out in the output writer's order, computing every count, pointer and
// the string table unless the YAML gives them.
#include <algorithm>
#include <cstring>

#include "CoffDesc.h"
#include "CoffYaml.h"

namespace qrx::coffyaml {

namespace {

// Section data has 16-bit addresses; a zero-filled section may not be larger.
constexpr int64_t kMaxZeroFill = 65536;

class Builder {
 public:
  Builder(const CoffDesc& d, Diagnostics& diag) : d_(d), diag_(diag) {}
  bool Build(std::vector<uint8_t>& out);

 private:
  bool Fail(const YAML::Mark& at, const std::string& what) {
    diag_.Error(at, what);
    return false;
  }
  bool BuildSymbols();
  bool BuildSections(uint64_t& pos);
  bool BuildRelocations(uint64_t& pos);
  bool ResolveSymbol(const RelocationDesc& r, int32_t& index);
  OptionalHeader BuildOptionalHeader() const;

  struct Section {
    SectionHeader header;
    std::vector<uint16_t> data;
    std::vector<RelocationEntry> relocations;
    uint64_t dataAt = 0;         // where the raw data goes in the file
    uint64_t relocationsAt = 0;  // where the relocation entries go
  };

  const CoffDesc& d_;
  Diagnostics& diag_;
  bool longForm_ = true;
  std::vector<Section> sections_;
  std::vector<SymbolEntry> entries_;
  std::vector<uint8_t> strings_;
  std::vector<int32_t> mainIndex_;  // entry index of each main symbol record
};

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// The largest file the format's signed 32-bit pointers reach.
constexpr uint64_t kMaxFileBytes = 0x7FFFFFFF;

// Where a part of `length` bytes goes: at the offset the YAML gives for it,
// when there is one and the part can lie there; else at `pos`, the end of the
// part laid out before it. The next part follows this one. A raw-data or
// symbol-table pointer of 0 means "none" to a reader, so it places nothing;
// relocation entries are read from offset 0 like from any other.
uint64_t Place(const std::optional<int32_t>& offset, uint64_t length, uint64_t& pos, bool zeroIsNone = true) {
  uint64_t at = pos;
  const bool position = offset && (*offset > 0 || (*offset == 0 && !zeroIsNone));
  if (length != 0 && position && uint64_t(*offset) + length <= kMaxFileBytes) at = uint64_t(*offset);
  if (length != 0) pos = at + length;
  return at;
}

bool Builder::BuildSymbols() {
  if (!d_.symbols) {
    if (d_.stringTable || d_.stringTableSize)
      return Fail(YAML::Mark::null_mark(), "a string table needs a symbol table: give 'symbols' (it may be [])");
    return true;
  }
  const std::vector<SymbolDesc>& symbols = *d_.symbols;
  for (const SymbolDesc& s : symbols) {
    const int32_t index = int32_t(entries_.size());
    if (s.index && *s.index != index)
      return Fail(s.at, "symbol " + Quoted(s.name) + " is entry " + std::to_string(index) + ", not index " +
                            std::to_string(*s.index));
    const std::optional<int16_t> scnum = ResolveSectionRef(s.section, d_.sections);
    if (!scnum) return Fail(s.at, "symbol " + Quoted(s.name) + ": no section named " + Quoted(s.section));
    if (s.aux.size() > 255) return Fail(s.at, "symbol " + Quoted(s.name) + ": more than 255 aux entries");
    SymbolEntry e;
    e.n_value = s.value;
    e.n_scnum = *scnum;
    e.n_type = s.type;
    e.n_sclass = s.sclass;
    e.n_numaux = s.numaux ? *s.numaux : uint8_t(s.aux.size());
    mainIndex_.push_back(index);
    entries_.push_back(e);
    const AuxKind kind = AuxKindOf(s.sclass, s.type);
    for (const AuxDesc& a : s.aux) {
      std::array<uint8_t, 18> bytes;
      if (!EncodeAux(a, kind, bytes)) return Fail(a.at, "aux entry: its decoded fields disagree with its raw bytes");
      entries_.push_back(DecodeSymbolEntry(bytes.data()));
    }
    if (entries_.size() > 0x7FFFFFFF / kSymbolEntrySize) return Fail(s.at, "too many symbol-table entries");
  }
  SymbolNames names = LayOutSymbolNames(symbols, d_.stringTable);
  for (size_t i = 0; i < names.fields.size(); ++i) entries_[size_t(mainIndex_[i])].n_name = names.fields[i];
  strings_ = std::move(names.table);
  return true;
}

bool Builder::BuildSections(uint64_t& pos) {
  for (const SectionDesc& s : d_.sections) {
    Section& out = sections_.emplace_back();
    SectionHeader& h = out.header;
    if (s.rawName)
      std::memcpy(h.s_name.data(), s.rawName->data(), 8);
    else
      SetFixedName(h.s_name, s.name);
    const std::string label = "section " + Quoted(EffectiveName(s));

    // No raw data for bss, or where the YAML says there is none.
    const bool uninitialised = s.scnptr ? *s.scnptr == 0 : (s.flags & STYP_BSS) != 0;
    if (uninitialised && s.words && !s.words->empty())
      return Fail(s.at, label + " has words but no raw data (STYP_BSS or scnptr: 0); give its size instead");
    if (s.words && s.words->size() > size_t(0x7FFFFFFF)) return Fail(s.at, label + " is too large");
    const int64_t size = s.size ? *s.size : s.words ? int64_t(s.words->size()) : 0;
    if (!uninitialised) {
      if (s.words) {
        out.data = *s.words;
      } else if (size < 0 || size > kMaxZeroFill) {
        return Fail(s.at, label + ": size " + std::to_string(size) +
                              " cannot be filled with zero words; give its words or scnptr: 0");
      } else {
        out.data.assign(size_t(size), 0);
      }
    }
    // As the output writer does, an empty text section still gets a position.
    const bool placed = !uninitialised && (!out.data.empty() || (s.flags & STYP_TEXT) != 0);
    h.s_paddr = s.paddr ? *s.paddr : s.vaddr;
    h.s_vaddr = s.vaddr;
    h.s_size = int32_t(size);
    const uint64_t dataBytes = 2 * uint64_t(out.data.size());
    out.dataAt = Place(s.scnptr, dataBytes, pos);
    h.s_scnptr = s.scnptr ? *s.scnptr : placed ? int32_t(out.dataAt) : 0;
    h.s_lnnoptr = s.lnnoptr;
    h.s_nlnno = s.nlnno;
    h.s_flags = s.flags;
    h.s_reserved = s.reserved;
    h.s_page = s.page;
  }
  return true;
}

bool Builder::ResolveSymbol(const RelocationDesc& r, int32_t& index) {
  const std::vector<SymbolDesc> none;
  const std::vector<SymbolDesc>& symbols = d_.symbols ? *d_.symbols : none;
  if (r.symndx) {
    index = *r.symndx;
    if (!r.symbol) return true;
    for (size_t i = 0; i < mainIndex_.size(); ++i)
      if (mainIndex_[i] == index) {
        if (symbols[i].name == *r.symbol) return true;
        break;
      }
    return Fail(r.at, "relocation: entry " + std::to_string(index) + " is not the symbol " + Quoted(*r.symbol));
  }
  if (!r.symbol) return Fail(r.at, "relocation: give its symbol or symndx");
  for (size_t i = 0; i < symbols.size(); ++i)
    if (symbols[i].name == *r.symbol) {
      index = mainIndex_[i];
      return true;
    }
  return Fail(r.at, "relocation: no symbol named " + Quoted(*r.symbol));
}

bool Builder::BuildRelocations(uint64_t& pos) {
  const size_t entrySize = longForm_ ? kRelocationLongSize : kRelocationShortSize;
  for (size_t i = 0; i < d_.sections.size(); ++i) {
    const SectionDesc& s = d_.sections[i];
    Section& out = sections_[i];
    if (s.relocations.size() > 0xFFFF)
      return Fail(s.at, "section " + Quoted(EffectiveName(s)) + ": more than 65535 relocation entries");
    for (const RelocationDesc& r : s.relocations) {
      RelocationEntry e;
      e.r_vaddr = r.vaddr;
      if (!ResolveSymbol(r, e.r_symndx)) return false;
      if (!longForm_ && (e.r_symndx < -32768 || e.r_symndx > 0xFFFF))
        return Fail(r.at,
                    "relocation: symndx " + std::to_string(e.r_symndx) + " does not fit the 16 bits of the short form");
      e.r_disp = r.disp;
      e.r_type = r.type;
      out.relocations.push_back(e);
    }
    out.relocationsAt = Place(s.relptr, entrySize * s.relocations.size(), pos, false);
    out.header.s_nreloc = s.nreloc ? *s.nreloc : uint16_t(s.relocations.size());
    out.header.s_relptr = s.relptr ? *s.relptr : s.relocations.empty() ? 0 : int32_t(out.relocationsAt);
  }
  return true;
}

// The values the linker puts there: sizes summed by section type, where a
// section with several type bits counts as data, else text, else bss, and the
// lowest run address of the text and of the data sections.
OptionalHeader Builder::BuildOptionalHeader() const {
  const OptionalHeaderDesc& o = *d_.optionalHeader;
  OptionalHeader h;
  h.magic = o.magic;
  h.vstamp = o.vstamp;
  int32_t tsize = 0, dsize = 0, bsize = 0;
  std::optional<uint16_t> textStart, dataStart;
  for (const Section& s : sections_) {
    const uint16_t flags = s.header.s_flags;
    const uint16_t address = uint16_t(s.header.s_vaddr);
    if (flags & STYP_DATA) {
      dsize = int32_t(uint32_t(dsize) + uint32_t(s.header.s_size));
      if (!dataStart || address < *dataStart) dataStart = address;
    } else if (flags & STYP_TEXT) {
      tsize = int32_t(uint32_t(tsize) + uint32_t(s.header.s_size));
      if (!textStart || address < *textStart) textStart = address;
    } else if (flags & STYP_BSS) {
      bsize = int32_t(uint32_t(bsize) + uint32_t(s.header.s_size));
    }
  }
  h.tsize = o.tsize ? *o.tsize : tsize;
  h.dsize = o.dsize ? *o.dsize : dsize;
  h.bsize = o.bsize ? *o.bsize : bsize;
  h.entry = o.entry;
  h.text_start = o.textStart ? *o.textStart : textStart.value_or(0);
  h.data_start = o.dataStart ? *o.dataStart : dataStart.value_or(0);
  return h;
}

bool Builder::Build(std::vector<uint8_t>& out) {
  const FileHeaderDesc& hd = d_.header;
  longForm_ = !(hd.magic == kTargetId || hd.magic == kMagicVersion0);
  if (!longForm_ && hd.targetId)
    return Fail(hd.at, "target_id: the short header form (magic 0x00C0 or 0x0092) has no target id");
  if (d_.sections.size() > 0xFFFF) return Fail(hd.at, "more than 65535 sections");
  const size_t headerSize = longForm_ ? kFileHeaderLongSize : kFileHeaderShortSize;

  const uint64_t headersEnd =
      headerSize + (d_.optionalHeader ? kOptionalHeaderSize : 0) + kSectionHeaderSize * d_.sections.size();
  uint64_t pos = headersEnd;
  if (!BuildSymbols() || !BuildSections(pos) || !BuildRelocations(pos)) return false;
  const uint64_t symbolBytes = d_.symbols ? kSymbolEntrySize * entries_.size() + 4 + strings_.size() : 0;
  const uint64_t symbolsAt = Place(hd.symptr, symbolBytes, pos);

  // The file ends with the last byte of any part or gap; what neither covers
  // (room that the offsets leave) is zeros.
  uint64_t end = headersEnd;
  for (const Section& s : sections_) {
    if (!s.data.empty()) end = std::max(end, s.dataAt + 2 * uint64_t(s.data.size()));
    if (!s.relocations.empty())
      end = std::max(end, s.relocationsAt + (longForm_ ? kRelocationLongSize : kRelocationShortSize) *
                                                uint64_t(s.relocations.size()));
  }
  if (symbolBytes != 0) end = std::max(end, symbolsAt + symbolBytes);
  for (const GapDesc& g : d_.gaps) end = std::max(end, uint64_t(g.offset) + g.bytes.size());
  if (end > kMaxFileBytes) return Fail(YAML::Mark::null_mark(), "the file would be larger than 2 GiB");

  FileHeader fh;
  fh.f_magic = hd.magic;
  fh.f_nscns = hd.nscns ? *hd.nscns : uint16_t(d_.sections.size());
  fh.f_timdat = hd.timdat;
  fh.f_symptr = hd.symptr ? *hd.symptr : d_.symbols ? int32_t(symbolsAt) : 0;
  fh.f_nsyms = hd.nsyms ? *hd.nsyms : int32_t(entries_.size());
  fh.f_opthdr = hd.opthdr ? *hd.opthdr : d_.optionalHeader ? uint16_t(kOptionalHeaderSize) : uint16_t(0);
  fh.f_flags = hd.flags;
  fh.f_target_id = hd.targetId ? *hd.targetId : kTargetId;

  // The gaps' bytes, then the parts in layout order, each at its place;
  // where offsets make them overlap, the later one's bytes stand, and the
  // headers, written last, stand over all.
  out.assign(size_t(end), 0);
  for (const GapDesc& g : d_.gaps) std::copy(g.bytes.begin(), g.bytes.end(), out.begin() + int64_t(g.offset));
  for (const Section& s : sections_) {
    uint8_t* p = out.data() + s.dataAt;
    for (uint16_t w : s.data) {
      StoreU16(p, w);
      p += 2;
    }
  }
  for (const Section& s : sections_) {
    uint8_t* p = out.data() + s.relocationsAt;
    for (const RelocationEntry& r : s.relocations) {
      EncodeRelocation(r, longForm_, p);
      p += longForm_ ? kRelocationLongSize : kRelocationShortSize;
    }
  }
  if (d_.symbols) {
    uint8_t* p = out.data() + symbolsAt;
    for (const SymbolEntry& e : entries_) {
      EncodeSymbolEntry(e, p);
      p += kSymbolEntrySize;
    }
    StoreU32(p, d_.stringTableSize ? *d_.stringTableSize : uint32_t(4 + strings_.size()));
    if (!strings_.empty()) std::memcpy(p + 4, strings_.data(), strings_.size());
  }
  uint8_t* p = out.data();
  EncodeFileHeader(fh, longForm_, p);
  p += headerSize;
  if (d_.optionalHeader) {
    EncodeOptionalHeader(BuildOptionalHeader(), p);
    p += kOptionalHeaderSize;
  }
  for (const Section& s : sections_) {
    EncodeSectionHeader(s.header, p);
    p += kSectionHeaderSize;
  }

  if (d_.truncate) {
    if (*d_.truncate > out.size())
      return Fail(YAML::Mark::null_mark(), "truncate: " + std::to_string(*d_.truncate) + " is past the end of the " +
                                               std::to_string(out.size()) + "-byte file");
    out.resize(*d_.truncate);
  }
  return true;
}

}  // namespace

bool BuildCoff(const std::string& yamlText, std::vector<uint8_t>& file, std::string& error) {
  Diagnostics diag;
  CoffDesc d;
  try {
    const YAML::Node root = YAML::Load(yamlText);
    if (!root.IsMap()) {
      diag.Error(root.Mark(), "expected a mapping with the keys header, sections, symbols, ...");
    } else {
      Io io(root, diag);
      MapCoff(io, d);
      io.Finish();
    }
  } catch (const YAML::Exception& e) {
    diag.Error(e.mark, e.msg);
  }
  if (!diag.failed) {
    Builder builder(d, diag);
    builder.Build(file);
  }
  if (diag.failed) {
    error = diag.message;
    file.clear();
    return false;
  }
  return true;
}

}  // namespace qrx::coffyaml
