// The in-memory model of a COFF file: one ObjectFile per input
// object file and one for the output, with its sections, symbol-table entries
// and relocation entries. Every record has exactly one owner; plain pointers
// never own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "coff/CoffFormat.h"

namespace qrx {

class ObjectFile;
class Symbol;

// What the reader makes of a main entry: a global definition, a reference
// to a global defined elsewhere, or a symbol of the file alone. Auxiliary
// entries have none.
enum class EntryKind : int8_t { None, Definition, Reference, Local };

// Where a symbol of the global symbol table stands. A reference that a
// definition takes over becomes Defined.
enum class SymbolState : uint32_t {
  None,      // a record not made for a symbol yet
  FileName,  // the entry of a C_FILE symbol, which opens its file's locals
  Local,     // a local symbol, or the auxiliary entry of a local or a file name
  Defined,   // a global definition, or its auxiliary entry
  Undefined  // a global referenced but not (yet) defined
};

// One 18-byte symbol-table entry, main or auxiliary. A plain record: the
// symbols of an input file are held in one array, released at once.
class FileSymbol {
 public:
  FileSymbol() { entry.n_scnum = -1; }

  // A large link holds hundreds of thousands of these, at 56 bytes each.

  Symbol* linkerSymbol = nullptr;  // not owned
  // Empty for auxiliary entries. A view into the names of the file the
  // entry was read from, so a name is held once however many entries share
  // it; the file keeps them.
  std::string_view name;
  int32_t outIndex = 0;  // index in the output symbol table
  SymbolEntry entry;
  // Auxiliary format class of the owning main entry; 0 on main entries. A
  // class of 0 does not mean "main entry": use isAux for that.
  int16_t auxClass = 0;
  EntryKind kind = EntryKind::None;  // None for auxiliary entries
  // True for an entry that was read as the auxiliary entry of the entry
  // before it. This, not auxClass, tells main from auxiliary entries.
  bool isAux = false;
};
static_assert(sizeof(FileSymbol) == 56, "a symbol record is kept small: a large link holds many");

// The symbol table of a file, entry by entry: an input file's lists its own
// records (see ListSymbolRecords); the output's and hand-built tables refer
// to records held elsewhere (mostly those of the input files).
using SymbolList = std::vector<FileSymbol*>;

// One relocation entry: a plain record, held by value in the array of the
// input section that read it. It is the entry's only record: the output
// section that the input section is merged into works on it there (see
// ForEachRelocation).
class Relocation {
 public:
  // The address of the field: input-relative as read, moved with its section
  // by merging and by placement.
  int32_t r_vaddr = 0;
  // Low 16 bits 0xFFFF: section-relative. Otherwise an index into the
  // symbol table of the input file until the output symbol table exists,
  // an index into that one afterwards.
  int32_t r_symndx = -1;
  int16_t r_disp = 0;
  uint16_t r_type = 0;

  bool IsSectionRelative() const { return (uint32_t(r_symndx) & 0xFFFF) == 0xFFFF; }
};

class Section;

// One part of an output section: an input section merged into it, or the
// gap of fill words that page alignment left before the next part.
struct SectionPiece {
  bool gap = false;
  // The input file and the input section of an input part; null for a gap.
  // Not owned: the input files outlive the output.
  ObjectFile* file = nullptr;
  Section* section = nullptr;
  uint32_t offset = 0;  // words from the start of the output section
  uint32_t length = 0;  // words
  uint16_t fill = 0;    // the fill word of a gap
};

// One section. The working fields are each fact of the section once: the
// reader decodes its header into them, and the writer encodes the output's
// headers from them; neither header is kept.
class Section {
 public:
  virtual ~Section() = default;

  std::string name;
  // Output section: the symbols placed in it. Not owned. (An input
  // section's entries are found by their section number.)
  std::vector<FileSymbol*> symbols;
  uint16_t runAddress = 0;   // s_vaddr
  uint16_t loadAddress = 0;  // s_paddr: the address its symbols and fields use
  // In 16-bit words. For an output section while merging, also where the
  // next part goes.
  uint32_t size = 0;
  uint16_t flags = 0;
  uint8_t page = 0;            // the memory page it was read from or placed in
  std::vector<uint16_t> data;  // exactly `size` words once read or merged
  // Input section: its relocation entries as read. An output section has
  // none of its own: its entries are those of the input sections in its
  // pieces.
  std::vector<Relocation> relocations;
  // Output section: its parts in address order, as merging laid them out.
  std::vector<SectionPiece> pieces;

  bool IsPageAligned() const { return (flags & kPageAlignMask) != 0; }
  // The number of relocation entries ForEachRelocation visits.
  size_t RelocationCount() const {
    size_t count = relocations.size();
    for (const SectionPiece& piece : pieces)
      if (piece.section != nullptr) count += piece.section->relocations.size();
    return count;
  }
};

// Calls visit(entry, file) for every relocation entry of `section` in the
// order of the words they patch: a section's own entries first (an input
// section's, with a null file), then those of each input section merged into
// it, with the input file that section was read from. Stops at the first
// visit that returns false, and returns false then.
template <typename Visit>
bool ForEachRelocation(Section& section, Visit&& visit) {
  for (Relocation& entry : section.relocations)
    if (!visit(entry, static_cast<const ObjectFile*>(nullptr))) return false;
  for (SectionPiece& piece : section.pieces) {
    if (piece.section == nullptr) continue;
    const ObjectFile* file = piece.file;
    for (Relocation& entry : piece.section->relocations)
      if (!visit(entry, file)) return false;
  }
  return true;
}

using SectionTable = std::vector<std::unique_ptr<Section>>;

// The image of one COFF file.
class ObjectFile {
 public:
  virtual ~ObjectFile() = default;

  FileHeader fileHeader;
  OptionalHeader optHeader;
  SectionTable sections;
  // The symbol table in order. The records of an input file are held in
  // symbolRecords, one array sized once by the reader, so that they never
  // move, and its table lists them. The output's table mostly refers to
  // records of the input files; ownedSymbols holds the few records made one
  // by one (the output's own).
  SymbolList symbols;
  std::vector<FileSymbol> symbolRecords;
  std::vector<std::unique_ptr<FileSymbol>> ownedSymbols;
  // Input: the size as stored, including its 4-byte size field (0: none).
  // Output: the byte count of the names alone. An input file's table is
  // kept in `names`, where its symbols' names point; the output's is written
  // straight from its symbols' names.
  int32_t stringTableSize = 0;
  int32_t longHeader = 1;
  std::string fileName;
  // Input files: the names of its symbols, which are views into this
  // buffer: the file's string table as it was stored, then the names that
  // were held in the entries themselves. The file's bytes go once read; the
  // names are all of them that the link needs later.
  std::vector<char> names;
  // Output file: the position of each section in `sections` by exact name,
  // kept by the section lookups of merging and allocation so that they do
  // not rescan the table for every input section. Rebuilt from the table
  // whenever it is out of step with it.
  std::unordered_map<std::string, size_t> sectionIndex;

  // Appends a record this file owns to the end of its symbol table.
  // The table becomes symbolRecords, in order.
  void ListSymbolRecords() {
    symbols.clear();
    symbols.reserve(symbolRecords.size());
    for (FileSymbol& record : symbolRecords) symbols.push_back(&record);
  }
  FileSymbol* AddOwnedSymbol(std::unique_ptr<FileSymbol> symbol) {
    FileSymbol* raw = symbol.get();
    ownedSymbols.push_back(std::move(symbol));
    symbols.push_back(raw);
    return raw;
  }
};

// The global symbol table's record for one symbol-table entry.
// The records live in the link context's arena and are released together.
class Symbol {
 public:
  Symbol() = default;
  Symbol(FileSymbol* s, SymbolState st, ObjectFile* f, uint32_t number)
      : symbol(s), file(f), state(st), sectionNumber(number) {}

  // The output section, or null. The output's sections are only ever
  // appended, so a number stays right for the whole link.
  Section* OutputSection(const ObjectFile& output) const {
    return sectionNumber == 0 || sectionNumber > output.sections.size() ? nullptr
                                                                        : output.sections[sectionNumber - 1].get();
  }

  // A large link holds a record for each of millions of names; the section
  // is a number rather than a pointer to keep each record at 24 bytes.
  FileSymbol* symbol = nullptr;
  ObjectFile* file = nullptr;
  SymbolState state = SymbolState::None;
  // 1 + the position of the output section in the output's section table,
  // which is also its section number there; 0 for none.
  uint32_t sectionNumber = 0;
};

}  // namespace qrx
