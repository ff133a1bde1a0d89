#include "link/OutputSymbols.h"

#include <bit>
#include <iterator>
#include <string>
#include <vector>

#include "base/Diagnostics.h"
#include "base/Status.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "link/Relocation.h"
#include "link/SectionMerging.h"

namespace qrx {

namespace {

// Auxiliary format classes this linker emits as they are.
constexpr int32_t kFileNameFormat = 0x001;
constexpr int32_t kStaticFormat = 0x002;
// Each single one of these is a format it does not know.
constexpr int32_t kUnknownFormats = 0x004 | 0x008 | 0x010 | 0x020 | 0x040 | 0x080 | 0x100;

bool IsUnknownFormat(int32_t auxClass) {
  return std::popcount(uint32_t(auxClass)) == 1 && (auxClass & kUnknownFormats) != 0;
}

// Whether the symbol is in the output table, at its outIndex.
bool IsEmitted(const ObjectFile& output, const FileSymbol* symbol) {
  return symbol->outIndex >= 0 && size_t(symbol->outIndex) < output.symbols.size() &&
         output.symbols[size_t(symbol->outIndex)] == symbol;
}

// Whether the first word of `aux`, the auxiliary entry of `owner`, indexes
// the owner's symbol table: the tag index of an entry of structure, union or
// enumeration type (including arrays of them, pointers to them and functions
// returning them) and of an end-of-structure entry. A tag definition's own
// auxiliary entry keeps its size and end index there instead.
bool HoldsTagIndex(const FileSymbol& owner) {
  uint8_t sclass = owner.entry.n_sclass;
  if (sclass == C_EOS) return true;
  if (sclass == C_STRTAG || sclass == C_UNTAG || sclass == C_ENTAG) return false;
  uint16_t basic = owner.entry.n_type & 15;
  return basic == T_STRUCT || basic == T_UNION || basic == T_ENUM;
}

// The sections that get start and end symbols, and the names of their ends.
struct EndNames {
  const char* start;
  const char* end;
};
constexpr EndNames kEndNames[] = {{".text", "etext"}, {".data", "edata"}, {".bss", "ebss"}};

// An auxiliary entry whose tag index is rewritten once every output index is
// known. The original word is the index into its input file's table.
struct PendingTag {
  FileSymbol* aux;
  const ObjectFile* file;
  uint32_t inputIndex;
};

class OutputTableBuilder {
 public:
  explicit OutputTableBuilder(Ctx& ctx) : ctx_(ctx), output_(*ctx.outputFile) {}

  void Walk(const std::vector<Symbol*>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
      const Symbol* record = list[i];
      FileSymbol* symbol = record->symbol;
      Emit(*record, symbol);
      // The record after a main entry with auxiliary entries holds the one it
      // took, unless the entry ended its file and took none: an auxiliary
      // entry's record always directly follows the record that took it.
      if (symbol->isAux || symbol->entry.n_numaux == 0 || i + 1 >= list.size()) continue;
      const Symbol* next = list[i + 1];
      if (next->file != record->file || !next->symbol->isAux) continue;
      CheckAuxiliaryEntry(*symbol, *next);
      Emit(*next, next->symbol);
      ++i;
    }
  }

  // Every output index is known now: each pending tag index moves to the
  // tagged entry's output position, or to 0 when that entry was not emitted.
  void RewriteTagIndexes() {
    for (const PendingTag& tag : pending_) {
      const FileSymbol* tagged = tag.file->symbols[tag.inputIndex];
      tag.aux->entry.SetFirstWord(IsEmitted(output_, tagged) ? uint32_t(tagged->outIndex) : 0);
    }
  }

  Status status() const { return status_; }

 private:
  void Emit(const Symbol& record, FileSymbol* symbol) {
    if (Section* section = record.OutputSection(output_)) {
      symbol->entry.n_scnum = int16_t(record.sectionNumber);
      section->symbols.push_back(symbol);
    }
    symbol->outIndex = int32_t(output_.symbols.size());
    output_.symbols.push_back(symbol);
  }

  void CheckAuxiliaryEntry(const FileSymbol& owner, const Symbol& auxRecord) {
    FileSymbol* aux = auxRecord.symbol;
    int32_t auxClass = aux->auxClass;
    if (auxClass == kFileNameFormat || auxClass == kStaticFormat) return;
    if (IsUnknownFormat(auxClass)) {
      ctx_.diag.error(">>special symbol format unknown : %.*s\n", int(aux->name.size()), aux->name.data());
      status_ = Status::UnsupportedAuxEntry;
      return;
    }
    if (!HoldsTagIndex(owner)) return;
    uint32_t word = aux->entry.FirstWord();
    // 0 is no tag: entry 0 of a file is its C_FILE entry, never a tag.
    if (word == 0 || word >= auxRecord.file->symbols.size()) return;
    pending_.push_back(PendingTag{aux, auxRecord.file, word});
  }

  Ctx& ctx_;
  ObjectFile& output_;
  std::vector<PendingTag> pending_;
  Status status_ = Status::Ok;
};

}  // namespace

Status BuildOutputSymbolTable(Ctx& ctx) {
  OutputFile(ctx);
  // Every list is sized once: the lists of a large link are the largest
  // blocks made here, and growing them by doubling would hold two copies.
  ObjectFile& output = *ctx.outputFile;
  std::vector<size_t> perSection(output.sections.size(), 0);
  for (const std::vector<Symbol*>* list : {&ctx.symbols->locals, &ctx.symbols->definitions}) {
    for (const Symbol* record : *list) {
      if (record->OutputSection(output)) ++perSection[record->sectionNumber - 1];
    }
  }
  for (size_t i = 0; i < output.sections.size(); ++i) {
    output.sections[i]->symbols.reserve(output.sections[i]->symbols.size() + perSection[i]);
  }
  output.symbols.reserve(output.symbols.size() + ctx.symbols->locals.size() + ctx.symbols->definitions.size() +
                         2 * std::size(kEndNames));
  OutputTableBuilder builder(ctx);
  builder.Walk(ctx.symbols->locals);
  builder.Walk(ctx.symbols->definitions);
  builder.RewriteTagIndexes();
  return builder.status();
}

void RemapRelocationSymbols(Ctx& ctx) {
  if (!ctx.outputFile) return;
  const ObjectFile& output = *ctx.outputFile;
  for (const auto& section : output.sections) {
    // Each entry indexes the symbol table of the input file its part came from.
    ForEachRelocation(*section, [&](Relocation& relocation, const ObjectFile* file) {
      if (relocation.IsSectionRelative()) return true;
      int32_t index = relocation.r_symndx;
      if (!file || index < 0 || size_t(index) >= file->symbols.size()) {
        ctx.diag.error(">>error: relocation symbol index %d out of range in section %s of file \"%s\"\n", index,
                       section->name.c_str(), file ? file->fileName.c_str() : "");
        relocation.r_symndx = kUnresolvedSymbolIndex;
        return true;
      }
      const FileSymbol* symbol = file->symbols[size_t(index)];
      if (symbol->kind == EntryKind::Reference && symbol->linkerSymbol) symbol = symbol->linkerSymbol->symbol;
      if (!IsEmitted(output, symbol)) {
        // Undefined or multiply defined: the undefined report or the
        // multiple definition fails the link; no index is made up for it.
        // An auxiliary entry left out (that of a reference) fails nothing
        // else, so the symbol-relative pass must report it.
        relocation.r_symndx = symbol->isAux ? kAuxiliarySymbolIndex : kUnresolvedSymbolIndex;
        return true;
      }
      if ((uint32_t(symbol->outIndex) & 0xFFFF) == 0xFFFF) {
        // Such an index would read as a section-relative entry and patch the
        // field with the section's address instead of the symbol's.
        ctx.diag.error(">>error: relocation symbol \"%.*s\" at output index %d cannot be relocated in section %s\n",
                       int(symbol->name.size()), symbol->name.data(), symbol->outIndex, section->name.c_str());
        relocation.r_symndx = kUnresolvedSymbolIndex;
        return true;
      }
      relocation.r_symndx = symbol->outIndex;
      return true;
    });
  }
}

void AddSectionEndSymbols(Ctx& ctx) {
  if (!ctx.outputFile) return;
  ObjectFile& output = *ctx.outputFile;
  auto add = [&output](const char* name, uint16_t value, int16_t scnum) {
    auto symbol = std::make_unique<FileSymbol>();
    symbol->name = name;
    symbol->entry.n_value = value;
    symbol->entry.n_scnum = scnum;
    symbol->entry.n_type = 0;
    symbol->entry.n_sclass = C_STAT;
    symbol->entry.n_numaux = 0;
    symbol->outIndex = int32_t(output.symbols.size());
    output.AddOwnedSymbol(std::move(symbol));
  };
  // End symbols go to the symbol table only: allocation is over, nothing
  // moves them any more.
  for (size_t i = 0; i < output.sections.size(); ++i) {
    const Section& section = *output.sections[i];
    for (const EndNames& names : kEndNames) {
      if (section.name != names.start) continue;
      int16_t scnum = int16_t(i + 1);
      add(names.start, section.runAddress, scnum);
      add(names.end, uint16_t(section.runAddress + section.size), scnum);
    }
  }
}

}  // namespace qrx
