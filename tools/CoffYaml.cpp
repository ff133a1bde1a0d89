// The one description of the YAML form, run by both tools.
#include "CoffYaml.h"
#include "CoffDesc.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qrx::coffyaml {

namespace {

const NamedValue kFileFlagNames[] = {
    {"F_RELFLG", F_RELFLG}, {"F_EXEC", F_EXEC}, {"F_LNNO", F_LNNO}, {"F_LSYMS", F_LSYMS}, {"F_LITTLE", F_LITTLE},
};

// A value may carry several of these at once, since the flags key takes names or numbers and ORs
// them together.
const NamedValue kSectionFlagNames[] = {
    {"STYP_TEXT", STYP_TEXT},
    {"STYP_DATA", STYP_DATA},
    {"STYP_BSS", STYP_BSS},
};

const NamedValue kClassNames[] = {
    {"C_NULL", C_NULL},   {"C_AUTO", C_AUTO},     {"C_EXT", C_EXT}, {"C_STAT", C_STAT},   {"C_EXTDEF", C_EXTDEF},
    {"C_MOS", C_MOS},     {"C_STRTAG", C_STRTAG}, {"C_MOU", C_MOU}, {"C_UNTAG", C_UNTAG}, {"C_TPDEF", C_TPDEF},
    {"C_ENTAG", C_ENTAG}, {"C_BLOCK", C_BLOCK},   {"C_FCN", C_FCN}, {"C_EOS", C_EOS},     {"C_FILE", C_FILE},
};

const NamedValue kRelocationNames[] = {
    {"R_RELBYTE", R_RELBYTE}, {"R_RELWORD", R_RELWORD}, {"R_PARTLS7", R_PARTLS7},
    {"R_PARTMS9", R_PARTMS9}, {"R_REL13", R_REL13},
};

const Number<uint8_t> kU8{};
const Number<uint16_t> kU16{};
const Number<uint16_t> kHex16{true};
const Number<int16_t> kI16{};
const Number<uint32_t> kU32{};
const Number<int32_t> kI32{};
const Number<int32_t> kHex32{true};

void MapFileHeader(Io& io, FileHeaderDesc& h) {
  h.at = io.Mark();
  io.Field("magic", h.magic, kHex16);
  io.Optional("nscns", h.nscns, kU16);
  io.Field("timdat", h.timdat, kI32);
  io.Optional("symptr", h.symptr, kI32);
  io.Optional("nsyms", h.nsyms, kI32);
  io.Optional("opthdr", h.opthdr, kU16);
  io.Field("flags", h.flags, Flags<uint16_t>{kFileFlagNames});
  io.Optional("target_id", h.targetId, kHex16);
}

void MapOptionalHeader(Io& io, OptionalHeaderDesc& h) {
  io.Field("magic", h.magic, kHex16);
  io.Field("vstamp", h.vstamp, kHex16);
  io.Optional("tsize", h.tsize, kI32);
  io.Optional("dsize", h.dsize, kI32);
  io.Optional("bsize", h.bsize, kI32);
  io.Field("entry", h.entry, kHex32);
  io.Optional("text_start", h.textStart, kHex32);
  io.Optional("data_start", h.dataStart, kHex32);
}

void MapRelocation(Io& io, RelocationDesc& r) {
  r.at = io.Mark();
  io.Required("vaddr", r.vaddr, kHex32);
  io.Optional("symndx", r.symndx, kI32);
  io.Optional("symbol", r.symbol, Text{});
  io.Rare("disp", r.disp, kI16, int16_t(0));
  io.Required("type", r.type, Enum<uint16_t>{kRelocationNames});
}

void MapSection(Io& io, SectionDesc& s) {
  s.at = io.Mark();
  // Text{8} turns down a longer name while parsing. A section has no string-table fallback as
  // symbols do, so the limit is enforced here.
  io.Field("name", s.name, Text{8});
  // HexBytes{8} accepts exactly 8 bytes or fails, which EffectiveName relies on when it copies 8
  // bytes without looking at the length.
  io.Optional("rawName", s.rawName, HexBytes{8});
  io.Optional("paddr", s.paddr, kHex32);
  io.Field("vaddr", s.vaddr, kHex32);
  io.Optional("size", s.size, kI32);
  io.Optional("scnptr", s.scnptr, kI32);
  io.Optional("relptr", s.relptr, kI32);
  io.Rare("lnnoptr", s.lnnoptr, kI32, 0);
  io.Optional("nreloc", s.nreloc, kU16);
  io.Rare("nlnno", s.nlnno, kU16, uint16_t(0));
  io.Field("flags", s.flags, Flags<uint16_t>{kSectionFlagNames});
  io.Rare("reserved", s.reserved, kU8, uint8_t(0));
  io.Field("page", s.page, kU8);
  io.Optional("words", s.words, Words{});
  io.List("relocations", s.relocations, MapRelocation, Style::Flow);
}

// The kind decides which keys are asked for. A field whose key was left out stays empty, and
// EncodeAux then keeps the raw or zero bytes at its place.
void MapAux(Io& io, AuxDesc& a, AuxKind kind) {
  a.at = io.Mark();
  switch (kind) {
    case AuxKind::File:
      // This limit is what keeps EncodeAux's copy of the name inside the field, as nothing there
      // checks the length again.
      io.Optional("file", a.file, Text{kFileNameLength});
      break;
    case AuxKind::Section:
      io.Optional("scnlen", a.scnlen, kU32);
      io.Optional("nreloc", a.nreloc, kU16);
      io.Optional("nlnno", a.nlnno, kU16);
      break;
    case AuxKind::Function:
      io.Optional("tag", a.tag, kU32);
      io.Optional("fsize", a.fsize, kU32);
      io.Optional("lnnoptr", a.lnnoptr, kU32);
      io.Optional("endndx", a.endndx, kU32);
      break;
    case AuxKind::Tag:
      io.Optional("tag", a.tag, kU32);
      io.Optional("size", a.size, kU16);
      break;
  }
  // Accepted for every kind, and always a whole entry long, since EncodeAux copies a full entry
  // from it.
  io.Optional("raw", a.raw, HexBytes{kSymbolEntrySize});
}

void MapSymbol(Io& io, SymbolDesc& s) {
  s.at = io.Mark();
  io.Optional("index", s.index, kI32);
  // No length limit here: LayOutSymbolNames moves a name of more than 8 characters to the string
  // table.
  io.Field("name", s.name, Text{});
  io.Optional("offset", s.offset, kI32);
  io.Optional("rawName", s.rawName, HexBytes{8});
  io.Field("value", s.value, kHex32);
  io.Field("section", s.section, Text{});
  io.Field("type", s.type, kHex16);
  io.Required("class", s.sclass, Enum<uint8_t>{kClassNames});
  io.Optional("numaux", s.numaux, kU8);
  // The class and type were read above, so the entry's format is known here.
  io.List(
      "aux", s.aux, [&s](Io& sub, AuxDesc& a) { MapAux(sub, a, AuxKindOf(s.sclass, s.type)); }, Style::Flow);
}

void MapGap(Io& io, GapDesc& g) {
  g.at = io.Mark();
  io.Required("offset", g.offset, kU32);
  io.Required("bytes", g.bytes, HexBytes{});
}

}  // namespace

void MapCoff(Io& io, CoffDesc& d) {
  io.Record("header", d.header, MapFileHeader, Style::Block);
  io.Record("optionalHeader", d.optionalHeader, MapOptionalHeader, Style::Block);
  io.List("sections", d.sections, MapSection, Style::Block);
  io.List("symbols", d.symbols, MapSymbol, Style::Block);
  io.Optional("stringTableSize", d.stringTableSize, kU32);
  io.Optional("stringTable", d.stringTable, HexBytes{});
  io.List("gaps", d.gaps, MapGap, Style::Block);
  io.Optional("truncate", d.truncate, kU32);
}

// Only 0x20 to 0x7E pass. Where char is signed, bytes from 0x80 up are negative and fail the first
// test; where it is unsigned they fail the second. An empty string passes.
bool IsPrintable(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

// When rawName is given the name is decoded from those bytes, so lookups match what the header
// will hold and not the note in name.
std::string EffectiveName(const SectionDesc& s) {
  if (!s.rawName) return s.name;
  std::array<uint8_t, 8> field{};
  std::memcpy(field.data(), s.rawName->data(), 8);
  return FixedName(field);
}

// Turns a symbol's section text into a section number, trying the reserved names, then a number,
// then section names. Nothing found gives nullopt, while empty text means N_UNDEF.
std::optional<int16_t> ResolveSectionRef(const std::string& text, const std::vector<SectionDesc>& sections) {
  if (text.empty() || text == "N_UNDEF") return N_UNDEF;
  if (text == "N_ABS") return N_ABS;
  if (text == "N_DEBUG") return N_DEBUG;
  uint64_t pattern = 0;
  // Numbers come before names, so a section called 12 cannot be referred to by name. The value is
  // not compared with the section count, and the casts keep the bit pattern: 0xFFFE and -2 both
  // give -2.
  if (ParseInteger(text, 16, pattern)) return int16_t(uint16_t(pattern));
  // Section numbers start at 1, and the first of several equal names wins. The bound keeps i + 1
  // within int16_t: the last index tried is 0x7FFE, which gives 32767.
  for (size_t i = 0; i < sections.size() && i < 0x7FFF; ++i)
    if (EffectiveName(sections[i]) == text) return int16_t(i + 1);
  return std::nullopt;
}

// The order of the tests matters: C_FILE wins whatever the type, and a C_STAT symbol is a section
// only with type 0. MapSymbol and the encoder must agree on the kind, or fields would land at the
// wrong offsets.
AuxKind AuxKindOf(uint8_t sclass, uint16_t type) {
  if (sclass == C_FILE) return AuxKind::File;
  if (sclass == C_STAT && type == 0) return AuxKind::Section;
  // Bits 4 and 5 hold the first derived type, and later ones are masked off. Type 0x0020 gives 2,
  // and so does 0x0060, where 6 & 3 is 2; type 0x0090 gives 1 and falls through to Tag.
  if (((type >> 4) & 3) == DT_FCN) return AuxKind::Function;
  return AuxKind::Tag;
}

// Returns one 8-byte name field per symbol, in the order of symbols, plus the string table without
// its size field. An explicit table is copied first, so offsets into it stay valid when long names
// are appended.
SymbolNames LayOutSymbolNames(const std::vector<SymbolDesc>& symbols,
                              const std::optional<std::vector<uint8_t>>& explicitTable) {
  SymbolNames out;
  if (explicitTable) out.table = *explicitTable;
  for (const SymbolDesc& s : symbols) {
    std::array<uint8_t, 8> field{};
    // The most literal form wins: rawName, then offset, then name. The first two add nothing to
    // the table.
    if (s.rawName) {
      std::memcpy(field.data(), s.rawName->data(), 8);
    } else if (s.offset) {
      // The first four bytes stay zero, which is how COFF marks a name field as a string-table
      // reference; the offset fills the last four.
      StoreU32(field.data() + 4, uint32_t(*s.offset));
    } else if (s.name.size() <= 8) {
      // A name of exactly 8 characters still fits, filling the field with no room for a NUL.
      SetFixedName(field, s.name);
    } else {
      // Offsets count from the table's 4-byte size field.
      StoreU32(field.data() + 4, uint32_t(4 + out.table.size()));
      // Append only after the offset is stored, as the offset is the size before this name. With
      // an empty table, start_of_program gets offset 4 and takes 17 bytes with its NUL, so the
      // next long name gets 21.
      out.table.insert(out.table.end(), s.name.begin(), s.name.end());
      out.table.push_back(0);
    }
    out.fields.push_back(field);
  }
  return out;
}

// Starts from raw, or zeros, and writes the given fields over it. The result is false when a field
// changed a raw byte: raw starting 05 00 00 00 with scnlen 3 disagrees. The bytes are filled in
// either way.
bool EncodeAux(const AuxDesc& a, AuxKind kind, std::array<uint8_t, 18>& bytes) {
  bytes.fill(0);
  if (a.raw) std::memcpy(bytes.data(), a.raw->data(), bytes.size());
  switch (kind) {
    case AuxKind::File:
      if (a.file) {
        // Clears the whole name field first, so a shorter name leaves no tail of raw behind it.
        // Nonzero raw bytes after the name within the field therefore count as a disagreement.
        std::memset(bytes.data(), 0, kFileNameLength);
        std::memcpy(bytes.data(), a.file->data(), a.file->size());
      }
      break;
    case AuxKind::Section:
      if (a.scnlen) StoreU32(bytes.data() + 0, *a.scnlen);
      if (a.nreloc) StoreU16(bytes.data() + 4, *a.nreloc);
      if (a.nlnno) StoreU16(bytes.data() + 6, *a.nlnno);
      break;
    case AuxKind::Function:
      if (a.tag) StoreU32(bytes.data() + 0, *a.tag);
      if (a.fsize) StoreU32(bytes.data() + 4, *a.fsize);
      if (a.lnnoptr) StoreU32(bytes.data() + 8, *a.lnnoptr);
      if (a.endndx) StoreU32(bytes.data() + 12, *a.endndx);
      break;
    case AuxKind::Tag:
      if (a.tag) StoreU32(bytes.data() + 0, *a.tag);
      // Size sits at offset 6. Bytes 4 and 5 belong to no Tag field and keep their raw value, so
      // they cannot cause a mismatch.
      if (a.size) StoreU16(bytes.data() + 6, *a.size);
      break;
  }
  return !a.raw || std::memcmp(bytes.data(), a.raw->data(), bytes.size()) == 0;
}

// If opening fails, bytes is left as it was; if reading fails, it holds whatever arrived before
// the error.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const bool useStdin = path == "-";
  std::FILE* f = useStdin ? stdin : std::fopen(path.c_str(), "rb");
  if (!f) {
    error = std::string("cannot open: ") + std::strerror(errno);
    return false;
  }
  bytes.clear();
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  // fread returns 0 both at the end of the file and on an error, and only ferror tells them apart.
  const bool failed = std::ferror(f) != 0;
  // Saved before fclose, which may change errno and so spoil the message.
  const int readErrno = errno;
  // Standard input was not opened here, so it is left open.
  if (!useStdin) std::fclose(f);
  if (failed) {
    error = std::string("cannot read: ") + std::strerror(readErrno);
    return false;
  }
  return true;
}

}  // namespace qrx::coffyaml
