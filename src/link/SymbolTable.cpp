#include "link/SymbolTable.h"

#include <algorithm>
#include <vector>

#include "base/Diagnostics.h"
#include "base/Parallel.h"
#include "link/SectionMerging.h"

namespace qrx {

namespace {

// The number of the output section an entry belongs to: the output section
// named like the entry's own section, or 0 for entries without a section. A
// section number beyond the file's section table cannot come from the
// reader, but it must not index past the table either: such an entry has no
// section.
uint32_t SectionOf(Ctx& ctx, const FileSymbol& symbol, ObjectFile& file) {
  int scnum = symbol.entry.n_scnum;
  if (scnum <= 0 || size_t(scnum) > file.sections.size()) return 0;
  return FindOrAddOutputSectionNumber(ctx, file.sections[size_t(scnum) - 1]->name);
}

// What collecting one file's entries looks up again and again: the output
// section of each of its sections, found once, and the hash of each global
// entry's name, computed ahead so that the table's slot can be fetched
// before the entry's turn.
struct FileLookups {
  uint32_t OutputSectionOf(Ctx& ctx, const FileSymbol& symbol, ObjectFile& file) {
    const int scnum = symbol.entry.n_scnum;
    if (scnum <= 0 || size_t(scnum) > outputOf.size()) return SectionOf(ctx, symbol, file);
    uint32_t& number = outputOf[size_t(scnum) - 1];
    if (number == 0) number = SectionOf(ctx, symbol, file);
    return number;
  }

  std::vector<uint32_t> outputOf;                 // 0: not looked up yet
  const std::vector<uint32_t>* hashes = nullptr;  // null: computed when needed
};

bool IsGlobalEntry(const FileSymbol& symbol) {
  return !symbol.isAux && symbol.entry.n_sclass != C_FILE &&
         (symbol.kind == EntryKind::Definition || symbol.kind == EntryKind::Reference);
}

// The entry after `index`, or null when `index` is the last entry of the file.
FileSymbol* NextEntry(ObjectFile& file, size_t index) {
  return index + 1 < file.symbols.size() ? file.symbols[index + 1] : nullptr;
}

// Gives `entry` a record in `state` in `list`.
Symbol* AddRecord(Ctx& ctx, std::vector<Symbol*>& list, FileSymbol* entry, SymbolState state, ObjectFile& file,
                  uint32_t section) {
  Symbol* record = NewSymbol(ctx, entry, state, &file, section);
  list.push_back(record);
  entry->linkerSymbol = record;
  return record;
}

// The auxiliary entry of the entry at `index`: the next entry, when the
// reader took it as one. A main entry that merely follows (after a C_FILE
// entry without auxiliary count, or an entry claiming two or more) is never
// swallowed: it would leave a global unrelocated and out of the lists.
FileSymbol* AuxiliaryEntryOf(ObjectFile& file, size_t index) {
  FileSymbol* next = NextEntry(file, index);
  return next && next->isAux ? next : nullptr;
}

// Records the auxiliary entry of the entry at `index` in `list`, when it has
// one, and moves the index past it.
void TakeAuxiliaryEntry(Ctx& ctx, std::vector<Symbol*>& list, SymbolState state, ObjectFile& file, size_t& index) {
  FileSymbol* aux = AuxiliaryEntryOf(file, index);
  if (!aux) return;
  AddRecord(ctx, list, aux, state, file, 0);
  ++index;
}

// The name's one record: a definition's, or that of its first reference
// while it is undefined. `slot` is its place in the resolution table.
void ClassifyDefinition(Ctx& ctx, size_t& index, ObjectFile& file, FileSymbol* symbol, Symbol*& slot,
                        FileLookups& lookups) {
  if (slot && slot->state == SymbolState::Defined) {
    ctx.diag.error(">>symbol %.*s multiply defined: %s and %s\n", int(symbol->name.size()), symbol->name.data(),
                   slot->file->fileName.c_str(), file.fileName.c_str());
    ctx.record.multiplyDefined.push_back({std::string(symbol->name), slot->file->fileName, file.fileName});
    // The duplicate and its auxiliary entry stay out of every list.
    if (AuxiliaryEntryOf(file, index)) ++index;
    return;
  }
  const uint32_t section = lookups.OutputSectionOf(ctx, *symbol, file);
  if (Symbol* referenced = slot) {
    // The record the references are tied to becomes the definition's, so
    // every earlier reference reaches the definition through it. It stays
    // in the references, where its state now says it is defined.
    referenced->state = SymbolState::Defined;
    referenced->symbol = symbol;
    referenced->file = &file;
    referenced->sectionNumber = section;
    symbol->linkerSymbol = referenced;
    ctx.symbols->definitions.push_back(referenced);
  } else {
    // `slot` refers into the table, which finding the section does not touch.
    slot = AddRecord(ctx, ctx.symbols->definitions, symbol, SymbolState::Defined, file, section);
  }
  TakeAuxiliaryEntry(ctx, ctx.symbols->definitions, SymbolState::Defined, file, index);
}

void ClassifyReference(Ctx& ctx, size_t& index, ObjectFile& file, FileSymbol* symbol, Symbol*& slot) {
  // Pending or defined, the name's record is the one to be tied to.
  if (slot) {
    symbol->linkerSymbol = slot;
    return;
  }
  slot = AddRecord(ctx, ctx.symbols->references, symbol, SymbolState::Undefined, file, 0);
  // References are never emitted, so their auxiliary entry needs no record;
  // it is stepped over and leaves the reference's record as it is.
  if (AuxiliaryEntryOf(file, index)) ++index;
}

// Classifies the entry at `index`, as ClassifySymbol does.
void Classify(Ctx& ctx, size_t& index, ObjectFile& file, FileLookups& lookups) {
  FileSymbol* symbol = file.symbols[index];
  // An auxiliary entry its main entry did not take (that of a reference tied
  // to an earlier record) gets nothing. Its bytes are not a main entry's, so
  // the byte where a storage class would be says nothing about it.
  if (symbol->isAux) return;
  if (symbol->entry.n_sclass == C_FILE) {
    AddRecord(ctx, ctx.symbols->locals, symbol, SymbolState::FileName, file, 0);
    // Its file-name entry, when it has one.
    TakeAuxiliaryEntry(ctx, ctx.symbols->locals, SymbolState::Local, file, index);
    return;
  }
  switch (symbol->kind) {
    case EntryKind::Local: {
      Symbol* record = AddRecord(ctx, ctx.symbols->locals, symbol, SymbolState::Local, file,
                                 lookups.OutputSectionOf(ctx, *symbol, file));
      if (symbol->entry.n_sclass == C_NULL) ctx.symbols->nullClass.push_back(record);
      TakeAuxiliaryEntry(ctx, ctx.symbols->locals, SymbolState::Local, file, index);
      return;
    }
    case EntryKind::Definition:
    case EntryKind::Reference: {
      const uint32_t hash = lookups.hashes ? (*lookups.hashes)[index] : GlobalNameTable::NameHash(symbol->name);
      Symbol*& slot = ctx.symbols->names->FindOrInsert(symbol->name, hash);
      if (symbol->kind == EntryKind::Definition)
        ClassifyDefinition(ctx, index, file, symbol, slot, lookups);
      else
        ClassifyReference(ctx, index, file, symbol, slot);
      return;
    }
    default:
      // The reader gives main entries no other kind.
      return;
  }
}

}  // namespace

namespace {

// What collecting a file needs to know ahead of its turn. It depends on the
// file alone, so in a large link it is worked out for every file at once, on
// several threads, before the first file is collected.
struct FileAhead {
  std::vector<uint32_t> hashes;  // the hash of each global entry's name; 0 elsewhere
  size_t definitions = 0;
  size_t definitionEntries = 0;  // the definitions and their auxiliary entries
};

void LookAhead(const ObjectFile& file, FileAhead& ahead) {
  const auto& symbols = file.symbols;
  ahead.hashes.assign(symbols.size(), 0);
  for (size_t i = 0; i < symbols.size(); ++i) {
    const FileSymbol& symbol = *symbols[i];
    if (IsGlobalEntry(symbol)) ahead.hashes[i] = GlobalNameTable::NameHash(symbol.name);
    if (symbol.isAux || symbol.kind != EntryKind::Definition) continue;
    ++ahead.definitions;
    ahead.definitionEntries += 1 + (i + 1 < symbols.size() && symbols[i + 1]->isAux);
  }
}

// Below this many entries in all, one thread does it sooner than several
// can be started.
constexpr size_t kEntriesForThreads = size_t(1) << 16;
constexpr size_t kMostThreads = 8;

std::vector<FileAhead> LookAheadAll(const Ctx& ctx) {
  const auto& files = ctx.inputFiles;
  std::vector<FileAhead> ahead(files.size());
  size_t entries = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    // Taken here, so the arrays come from this thread's heap, where the
    // memory they leave once used is found again by what collecting makes.
    ahead[i].hashes.reserve(files[i]->symbols.size());
    entries += files[i]->symbols.size();
  }
  const size_t threads = entries < kEntriesForThreads ? 1 : std::min({UsableCores(), kMostThreads, files.size()});
  // Every thread takes every threads-th file, so the large and the small
  // ones are shared out evenly; this thread takes the first share.
  ParallelFor(threads, [&](size_t first) {
    for (size_t i = first; i < files.size(); i += threads) LookAhead(*files[i], ahead[i]);
  });
  return ahead;
}

void CollectFileSymbolsAhead(Ctx& ctx, ObjectFile& file, const std::vector<uint32_t>& hashes) {
  FileLookups lookups;
  lookups.outputOf.assign(file.sections.size(), 0);
  lookups.hashes = &hashes;
  // How far ahead of its turn an entry's slot is fetched.
  constexpr size_t kAhead = 16;
  for (size_t index = 0; index < file.symbols.size(); ++index) {
    if (index + kAhead < file.symbols.size()) ctx.symbols->names->Prefetch(hashes[index + kAhead]);
    Classify(ctx, index, file, lookups);
  }
}

}  // namespace

void CollectSymbols(Ctx& ctx) {
  std::vector<FileAhead> ahead = LookAheadAll(ctx);
  // Every definition names a name of its own or is reported: room for that
  // many names spares the table its rebuilds while it fills.
  // The list of definitions gets room for them and their auxiliary entries:
  // grown by doubling, it would hold two copies for a moment.
  size_t definitions = 0, definitionEntries = 0;
  for (const FileAhead& file : ahead) {
    definitions += file.definitions;
    definitionEntries += file.definitionEntries;
  }
  ctx.symbols->names->Reserve(definitions);
  ctx.symbols->definitions.reserve(ctx.symbols->definitions.size() + definitionEntries);
  for (size_t i = 0; i < ctx.inputFiles.size(); ++i) {
    CollectFileSymbolsAhead(ctx, *ctx.inputFiles[i], ahead[i].hashes);
    // Its memory goes back as soon as it has served.
    std::vector<uint32_t>().swap(ahead[i].hashes);
  }
}

void CollectFileSymbols(Ctx& ctx, ObjectFile& file) {
  FileAhead ahead;
  LookAhead(file, ahead);
  CollectFileSymbolsAhead(ctx, file, ahead.hashes);
}

void ClassifySymbol(Ctx& ctx, size_t& index, ObjectFile& file) {
  FileLookups lookups;
  Classify(ctx, index, file, lookups);
}

Symbol* FindDefinition(const Ctx& ctx, std::string_view name) {
  Symbol* record = ctx.symbols->names->Find(name);
  return record && record->state == SymbolState::Defined ? record : nullptr;
}

Symbol* FindUndefined(const Ctx& ctx, std::string_view name) {
  Symbol* record = ctx.symbols->names->Find(name);
  return record && IsStillUndefined(*record) ? record : nullptr;
}

std::vector<const Symbol*> StillUndefined(const Ctx& ctx) {
  std::vector<const Symbol*> pending;
  for (const Symbol* record : ctx.symbols->references) {
    if (IsStillUndefined(*record)) pending.push_back(record);
  }
  return pending;
}

void ReportUndefinedSymbols(Ctx& ctx) {
  const std::vector<const Symbol*> pending = StillUndefined(ctx);
  if (pending.empty() && ctx.symbols->nullClass.empty()) return;
  ctx.diag.print("undefined\t\t\tfirst referenced\n");
  ctx.diag.print(" symbol  \t\t\t    in file\n");
  ctx.diag.print("---------\t\t\t----------------\n");
  auto row = [&ctx](const Symbol* record) {
    const std::string_view name = record->symbol->name;
    ctx.diag.print("%.*s\t\t\t%s\n", int(name.size()), name.data(), record->file->fileName.c_str());
  };
  for (const Symbol* record : pending) row(record);
  for (const Symbol* record : ctx.symbols->nullClass) row(record);
  ctx.diag.error(">> symbol referencing errors - %s not build\n", ctx.config.outputFileName.c_str());
}

}  // namespace qrx
