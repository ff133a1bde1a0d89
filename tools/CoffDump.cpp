// coff2yaml's side: decodes a file into a CoffDesc with every bound checked,
// then prints it through the shared mapping.
#include <algorithm>
#include <cstring>

#include "CoffDesc.h"
#include "CoffYaml.h"
#include "coff/ImageCheck.h"

namespace qrx::coffyaml {

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

class Decoder {
 public:
  Decoder(const std::vector<uint8_t>& file, const DumpOptions& options) : file_(file), options_(options) {}

  bool Decode(CoffDesc& d);
  const std::string& Error() const { return error_; }

 private:
  // Whether `length` bytes from `offset` lie inside the file. The layout
  // check that the linker's reader shares has already said so before any
  // part is decoded; this only keeps each access safe on its own.
  bool Need(int64_t offset, uint64_t length, const std::string& what) {
    if (offset >= 0 && uint64_t(offset) <= file_.size() && length <= file_.size() - uint64_t(offset)) {
      covered_.emplace_back(uint64_t(offset), uint64_t(offset) + length);
      return true;
    }
    return Fail(what + " lies outside the file");
  }
  bool Fail(const std::string& what) {
    error_ = what;
    return false;
  }
  const uint8_t* At(int64_t offset) const { return file_.data() + offset; }

  bool DecodeSection(int number, int64_t headerOffset, SectionDesc& s);
  bool DecodeSymbols(CoffDesc& d);
  void ChooseNameForms(CoffDesc& d, const std::vector<std::array<uint8_t, 8>>& fields,
                       const std::vector<bool>& tableRefs);
  void NameRelocationSymbols(CoffDesc& d);
  void KeepGaps(CoffDesc& d) const;

  const std::vector<uint8_t>& file_;
  const DumpOptions& options_;
  std::string error_;
  bool longForm_ = true;
  std::vector<uint8_t> strings_;  // the string table after its size field
  std::vector<int> mainOfEntry_;  // per symbol-table entry: its main record, or -1 for an aux entry
  std::vector<std::pair<uint64_t, uint64_t>> covered_;  // [begin, end) of every part read
};

// The name as the linker's reader takes it: inline when
// the first byte is not 0, else at n_offset in the table, where an offset of
// 4 or more counts from the size field.
std::string ReaderName(const SymbolEntry& e, const std::vector<uint8_t>& strings) {
  if (e.n_name[0] != 0) return FixedName(e.n_name);
  uint32_t offset = uint32_t(e.n_offset());
  if (offset == 0) return std::string();
  if (offset >= 4) offset -= 4;
  if (offset >= strings.size()) return std::string();
  size_t end = offset;
  while (end < strings.size() && strings[end] != 0) ++end;
  return std::string(strings.begin() + offset, strings.begin() + end);
}

std::string SectionLabel(int number, const std::string& name) {
  std::string label = "section " + std::to_string(number);
  if (!name.empty() && IsPrintable(name)) label += " (" + name + ")";
  return label;
}

bool Decoder::Decode(CoffDesc& d) {
  // The same check, and so the same reason, as the linker's reader.
  if (std::string problem = CheckObjectImage(file_.data(), file_.size(), options_.headersOnly); !problem.empty())
    return Fail(problem);
  const uint16_t magic = LoadU16(file_.data());
  longForm_ = !(magic == kTargetId || magic == kMagicVersion0);
  const size_t headerSize = longForm_ ? kFileHeaderLongSize : kFileHeaderShortSize;
  covered_.emplace_back(0, headerSize);
  const FileHeader fh = DecodeFileHeader(file_.data(), longForm_);
  FileHeaderDesc& h = d.header;
  h.magic = fh.f_magic;
  h.nscns = fh.f_nscns;
  h.timdat = fh.f_timdat;
  h.symptr = fh.f_symptr;
  h.nsyms = fh.f_nsyms;
  h.opthdr = fh.f_opthdr;
  h.flags = fh.f_flags;
  if (longForm_) h.targetId = fh.f_target_id;

  // Like the linker's reader, only an optional header of exactly 28 bytes is
  // read, and the section headers follow whatever was read.
  int64_t pos = int64_t(headerSize);
  if (fh.f_opthdr == kOptionalHeaderSize) {
    if (!Need(pos, kOptionalHeaderSize, "the optional header")) return false;
    const OptionalHeader oh = DecodeOptionalHeader(At(pos));
    OptionalHeaderDesc& o = d.optionalHeader.emplace();
    o.magic = oh.magic;
    o.vstamp = oh.vstamp;
    o.tsize = oh.tsize;
    o.dsize = oh.dsize;
    o.bsize = oh.bsize;
    o.entry = oh.entry;
    o.textStart = oh.text_start;
    o.dataStart = oh.data_start;
    pos += int64_t(kOptionalHeaderSize);
  }

  if (!Need(pos, uint64_t(fh.f_nscns) * kSectionHeaderSize, "the section headers: " + Num(fh.f_nscns))) return false;
  d.sections.resize(fh.f_nscns);
  for (int i = 0; i < fh.f_nscns; ++i)
    if (!DecodeSection(i + 1, pos + int64_t(i) * int64_t(kSectionHeaderSize), d.sections[i])) return false;

  if (options_.headersOnly) return true;
  if (fh.f_symptr != 0) {
    if (!DecodeSymbols(d)) return false;
    NameRelocationSymbols(d);
  }
  KeepGaps(d);
  return true;
}

// The bytes between and after the parts: each stretch that holds anything
// but zeros, from its first to its last non-zero byte, and the last byte of
// the file when no part ends there, so that the file's length comes back.
void Decoder::KeepGaps(CoffDesc& d) const {
  std::vector<std::pair<uint64_t, uint64_t>> parts = covered_;
  std::sort(parts.begin(), parts.end());
  auto keep = [&](uint64_t from, uint64_t to) {
    uint64_t first = from;
    while (first < to && file_[first] == 0) ++first;
    uint64_t last = to;
    while (last > first && file_[last - 1] == 0) --last;
    if (to == file_.size()) {
      if (first == last) first = to - 1;
      last = to;
    }
    if (first == last) return;
    GapDesc& gap = d.gaps.emplace_back();
    gap.offset = uint32_t(first);
    gap.bytes.assign(file_.begin() + int64_t(first), file_.begin() + int64_t(last));
  };
  uint64_t at = 0;
  for (const auto& [begin, end] : parts) {
    if (begin > at) keep(at, begin);
    at = std::max(at, end);
  }
  if (at < file_.size()) keep(at, file_.size());
}

bool Decoder::DecodeSection(int number, int64_t headerOffset, SectionDesc& s) {
  const SectionHeader sh = DecodeSectionHeader(At(headerOffset));
  const std::string name = FixedName(sh.s_name);
  std::array<uint8_t, 8> canonical{};
  SetFixedName(canonical, name);
  if (IsPrintable(name) && canonical == sh.s_name) {
    s.name = name;
  } else {
    s.rawName.emplace(sh.s_name.begin(), sh.s_name.end());
    if (IsPrintable(name)) s.name = name;
  }
  s.paddr = sh.s_paddr;
  s.vaddr = sh.s_vaddr;
  s.size = sh.s_size;
  s.scnptr = sh.s_scnptr;
  s.relptr = sh.s_relptr;
  s.lnnoptr = sh.s_lnnoptr;
  s.nreloc = sh.s_nreloc;
  s.nlnno = sh.s_nlnno;
  s.flags = sh.s_flags;
  s.reserved = sh.s_reserved;
  s.page = sh.s_page;
  if (options_.headersOnly) return true;

  const std::string label = SectionLabel(number, name);
  if (sh.s_nreloc != 0) {
    const size_t entrySize = longForm_ ? kRelocationLongSize : kRelocationShortSize;
    if (!Need(sh.s_relptr, uint64_t(sh.s_nreloc) * entrySize,
              "the relocation entries of " + label + ": " + Num(sh.s_nreloc)))
      return false;
    for (int i = 0; i < sh.s_nreloc; ++i) {
      const RelocationEntry r = DecodeRelocation(At(sh.s_relptr + int64_t(i) * int64_t(entrySize)), longForm_);
      RelocationDesc& rd = s.relocations.emplace_back();
      rd.vaddr = r.r_vaddr;
      // A short entry holds 16 bits; its section-relative mark reads best as -1.
      rd.symndx = !longForm_ && r.r_symndx == 0xFFFF ? -1 : r.r_symndx;
      rd.disp = r.r_disp;
      rd.type = r.r_type;
    }
  }
  if (sh.s_size != 0 && sh.s_scnptr != 0) {
    if (sh.s_size < 0) return Fail(label + ": negative size " + std::to_string(sh.s_size));
    const std::string what = "the raw data of " + label + ": " + Num(uint64_t(sh.s_size)) + " words";
    if (!Need(sh.s_scnptr, 2 * uint64_t(sh.s_size), what)) return false;
    std::vector<uint16_t>& words = s.words.emplace();
    words.reserve(size_t(sh.s_size));
    for (int32_t i = 0; i < sh.s_size; ++i) words.push_back(LoadU16(At(sh.s_scnptr + 2 * int64_t(i))));
  }
  return true;
}

bool Decoder::DecodeSymbols(CoffDesc& d) {
  const int64_t symptr = *d.header.symptr;
  const int32_t nsyms = *d.header.nsyms;
  if (nsyms < 0) return Fail("symbol count " + std::to_string(nsyms) + " is negative");
  if (!Need(symptr, uint64_t(nsyms) * kSymbolEntrySize, "the symbol table: " + Num(uint64_t(nsyms)) + " entries"))
    return false;
  const int64_t stringsAt = symptr + int64_t(nsyms) * int64_t(kSymbolEntrySize);
  if (!Need(stringsAt, 4, "the string table size field")) return false;
  const uint32_t stringTableSize = LoadU32(At(stringsAt));
  if (stringTableSize >= 1 && stringTableSize <= 3)
    return Fail("string table size " + Num(stringTableSize) + " is smaller than its own 4-byte size field");
  if (stringTableSize != 0) {
    if (!Need(stringsAt, stringTableSize, "the string table: " + Num(stringTableSize) + " bytes")) return false;
    strings_.assign(At(stringsAt + 4), At(stringsAt + int64_t(stringTableSize)));
  }
  d.stringTableSize = stringTableSize;

  std::vector<SymbolDesc>& symbols = d.symbols.emplace();
  std::vector<std::array<uint8_t, 8>> fields;
  std::vector<bool> tableRefs;
  mainOfEntry_.assign(size_t(nsyms), -1);
  for (int32_t i = 0; i < nsyms;) {
    const SymbolEntry e = DecodeSymbolEntry(At(symptr + int64_t(i) * int64_t(kSymbolEntrySize)));
    mainOfEntry_[size_t(i)] = int(symbols.size());
    SymbolDesc& s = symbols.emplace_back();
    s.index = i;
    s.name = ReaderName(e, strings_);
    s.value = e.n_value;
    s.type = e.n_type;
    s.sclass = e.n_sclass;
    s.numaux = e.n_numaux;
    const int16_t scnum = e.n_scnum;
    s.section = std::to_string(scnum);
    if (scnum == N_UNDEF) s.section = "N_UNDEF";
    if (scnum == N_ABS) s.section = "N_ABS";
    if (scnum == N_DEBUG) s.section = "N_DEBUG";
    if (scnum >= 1 && size_t(scnum) <= d.sections.size()) {
      const std::string name = EffectiveName(d.sections[size_t(scnum) - 1]);
      if (!name.empty() && IsPrintable(name) && ResolveSectionRef(name, d.sections) == scnum) s.section = name;
    }
    fields.push_back(e.n_name);
    tableRefs.push_back(e.n_name[0] == 0 && e.n_zeroes() == 0 && e.n_offset() != 0);

    // The entries that follow are auxiliary, as many as n_numaux says and
    // the table still holds.
    const int32_t auxCount = std::min<int32_t>(e.n_numaux, nsyms - i - 1);
    const AuxKind kind = AuxKindOf(e.n_sclass, e.n_type);
    for (int32_t k = 1; k <= auxCount; ++k) {
      const uint8_t* p = At(symptr + int64_t(i + k) * int64_t(kSymbolEntrySize));
      AuxDesc& a = s.aux.emplace_back();
      a.raw.emplace(p, p + kSymbolEntrySize);
      switch (kind) {
        case AuxKind::File: {
          std::string name(reinterpret_cast<const char*>(p), kFileNameLength);
          name.resize(std::strlen(name.c_str()));
          a.file = name;
          std::array<uint8_t, 18> bytes;
          // Shown only when writing it back gives the same bytes.
          if (!IsPrintable(name) || !EncodeAux(a, kind, bytes)) a.file.reset();
          break;
        }
        case AuxKind::Section:
          a.scnlen = LoadU32(p);
          a.nreloc = LoadU16(p + 4);
          a.nlnno = LoadU16(p + 6);
          break;
        case AuxKind::Function:
          a.tag = LoadU32(p);
          a.fsize = LoadU32(p + 4);
          a.lnnoptr = LoadU32(p + 8);
          a.endndx = LoadU32(p + 12);
          break;
        case AuxKind::Tag:
          a.tag = LoadU32(p);
          a.size = LoadU16(p + 6);
          break;
      }
    }
    i += 1 + auxCount;
  }
  ChooseNameForms(d, fields, tableRefs);
  return true;
}

// Prints each name so that the builder makes the same n_name field and the
// same string table: by plain names when the table is just the long names in
// order, otherwise with the table's bytes and each reference's offset.
void Decoder::ChooseNameForms(CoffDesc& d, const std::vector<std::array<uint8_t, 8>>& fields,
                              const std::vector<bool>& tableRefs) {
  std::vector<SymbolDesc>& symbols = *d.symbols;
  for (size_t i = 0; i < symbols.size(); ++i) {
    SymbolDesc& s = symbols[i];
    if (tableRefs[i]) continue;  // decided below
    // An inline name (or an all-zero field) that the builder writes back
    // byte for byte stays a plain name; anything else keeps its bytes.
    std::array<uint8_t, 8> canonical{};
    SetFixedName(canonical, s.name);
    if (!(IsPrintable(s.name) && canonical == fields[i])) {
      s.rawName.emplace(fields[i].begin(), fields[i].end());
      if (!IsPrintable(s.name)) s.name.clear();
    }
  }
  // Try the plain form for the references.
  bool plain = true;
  for (size_t i = 0; i < symbols.size(); ++i)
    if (tableRefs[i] && (symbols[i].name.size() <= 8 || !IsPrintable(symbols[i].name))) plain = false;
  if (plain) {
    const SymbolNames names = LayOutSymbolNames(symbols, std::nullopt);
    plain = names.table == strings_ && names.fields == fields;
  }
  if (plain) return;
  d.stringTable = strings_;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (!tableRefs[i]) continue;
    symbols[i].offset = LoadU32(fields[i].data() + 4);
    if (!IsPrintable(symbols[i].name)) symbols[i].name.clear();
  }
}

void Decoder::NameRelocationSymbols(CoffDesc& d) {
  for (SectionDesc& s : d.sections)
    for (RelocationDesc& r : s.relocations) {
      const int32_t index = *r.symndx;
      if (index < 0 || size_t(index) >= mainOfEntry_.size() || mainOfEntry_[size_t(index)] < 0) continue;
      const SymbolDesc& target = (*d.symbols)[size_t(mainOfEntry_[size_t(index)])];
      if (!target.name.empty()) r.symbol = target.name;
    }
}

}  // namespace

bool DumpCoff(const std::vector<uint8_t>& file, const DumpOptions& options, std::string& yaml, std::string& error) {
  CoffDesc d;
  Decoder decoder(file, options);
  if (!decoder.Decode(d)) {
    error = decoder.Error();
    return false;
  }
  YAML::Emitter out;
  out << YAML::BeginMap;
  Io io(out, false);
  MapCoff(io, d);
  out << YAML::EndMap;
  if (!out.good()) {
    error = "cannot print the file: " + out.GetLastError();
    return false;
  }
  yaml = out.c_str();
  yaml += '\n';
  return true;
}

}  // namespace qrx::coffyaml
