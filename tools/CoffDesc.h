// The YAML-side description of a COFF file, and the one mapping function per
// record that both coff2yaml and yaml2coff run (see CoffYaml.h for the form).
//
// A field held in std::optional is computed by the builder unless the YAML
// gives it; the dumper always sets it, so a dumped file is rebuilt with the
// very values it had.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "YamlIO.h"
#include "coff/CoffFormat.h"

namespace qrx::coffyaml {

// Section numbers with a name of their own.
inline constexpr int16_t N_UNDEF = 0;
inline constexpr int16_t N_ABS = -1;
inline constexpr int16_t N_DEBUG = -2;

struct FileHeaderDesc {
  YAML::Mark at;
  uint16_t magic = kMagicVersion1;
  std::optional<uint16_t> nscns;
  int32_t timdat = 0;
  std::optional<int32_t> symptr;
  std::optional<int32_t> nsyms;
  std::optional<uint16_t> opthdr;
  uint16_t flags = 0;
  std::optional<uint16_t> targetId;  // long form only; kTargetId when absent
};

struct OptionalHeaderDesc {
  uint16_t magic = kOptionalMagic;
  uint16_t vstamp = kOptionalVstamp;
  std::optional<int32_t> tsize, dsize, bsize;
  int32_t entry = 0;
  std::optional<int32_t> textStart, dataStart;
};

struct RelocationDesc {
  YAML::Mark at;
  int32_t vaddr = 0;
  std::optional<int32_t> symndx;
  std::optional<std::string> symbol;
  int16_t disp = 0;
  uint16_t type = 0;
};

struct SectionDesc {
  YAML::Mark at;
  std::string name;
  std::optional<std::vector<uint8_t>> rawName;  // the 8 bytes of s_name; `name` is then a note
  std::optional<int32_t> paddr;                 // defaults to vaddr
  int32_t vaddr = 0;
  std::optional<int32_t> size;
  std::optional<int32_t> scnptr, relptr;
  int32_t lnnoptr = 0;
  std::optional<uint16_t> nreloc;
  uint16_t nlnno = 0;
  uint16_t flags = 0;
  uint8_t reserved = 0;
  uint8_t page = 0;
  std::optional<std::vector<uint16_t>> words;
  std::vector<RelocationDesc> relocations;
};

// How an auxiliary entry's bytes are decoded, chosen from its main entry.
enum class AuxKind { File, Section, Function, Tag };
AuxKind AuxKindOf(uint8_t sclass, uint16_t type);

inline constexpr size_t kFileNameLength = 14;

struct AuxDesc {
  YAML::Mark at;
  std::optional<std::vector<uint8_t>> raw;         // all 18 bytes
  std::optional<std::string> file;                 // File
  std::optional<uint32_t> scnlen;                  // Section
  std::optional<uint16_t> nreloc, nlnno;           // Section
  std::optional<uint32_t> tag;                     // Function, Tag
  std::optional<uint32_t> fsize, lnnoptr, endndx;  // Function
  std::optional<uint16_t> size;                    // Tag
};

struct SymbolDesc {
  YAML::Mark at;
  std::optional<int32_t> index;  // checked against the entry's position
  std::string name;
  std::optional<int32_t> offset;                // n_name is a string-table reference; `name` is a note
  std::optional<std::vector<uint8_t>> rawName;  // the 8 bytes of n_name; `name` is a note
  int32_t value = 0;
  std::string section;  // a section name, a number, N_UNDEF, N_ABS or N_DEBUG; empty: N_UNDEF
  uint16_t type = 0;
  uint8_t sclass = 0;
  std::optional<uint8_t> numaux;
  std::vector<AuxDesc> aux;
};

// Bytes of the file that no part of the format covers (padding between the
// parts, or after the last one), kept so that the file comes back whole.
struct GapDesc {
  YAML::Mark at;
  uint32_t offset = 0;
  std::vector<uint8_t> bytes;
};

struct CoffDesc {
  FileHeaderDesc header;
  std::optional<OptionalHeaderDesc> optionalHeader;
  std::vector<SectionDesc> sections;
  std::optional<std::vector<SymbolDesc>> symbols;   // absent: no symbol table, no string table
  std::optional<uint32_t> stringTableSize;          // the size field, which counts itself
  std::optional<std::vector<uint8_t>> stringTable;  // explicit bytes after the size field
  std::vector<GapDesc> gaps;
  std::optional<uint32_t> truncate;
};

// The one description of the whole form.
void MapCoff(Io& io, CoffDesc& d);

// The 8-byte n_name fields of the main entries and the string table (without
// its size field) that the builder derives from the symbols: a name given by
// rawName or offset is taken as is; a name of up to 8 characters is held
// inline; a longer one is appended to the table (after any explicit bytes).
struct SymbolNames {
  std::vector<std::array<uint8_t, 8>> fields;  // one per main entry
  std::vector<uint8_t> table;
};
SymbolNames LayOutSymbolNames(const std::vector<SymbolDesc>& symbols,
                              const std::optional<std::vector<uint8_t>>& explicitTable);

// True when every byte is a printable ASCII character, so the text can stand
// as a name in the YAML.
bool IsPrintable(const std::string& text);

// The name a section is found by: the bytes of rawName when given, else name.
std::string EffectiveName(const SectionDesc& s);

// The n_scnum that a symbol's `section` text stands for, or nothing when it
// names no section.
std::optional<int16_t> ResolveSectionRef(const std::string& text, const std::vector<SectionDesc>& sections);

// Puts the decoded fields of `aux` over its raw bytes (or zeros). Returns
// false when raw bytes were given and the fields disagree with them.
bool EncodeAux(const AuxDesc& aux, AuxKind kind, std::array<uint8_t, 18>& bytes);

}  // namespace qrx::coffyaml
