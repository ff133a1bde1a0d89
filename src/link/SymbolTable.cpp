#include "link/SymbolTable.h"

#include "base/Report.h"
#include "base/Status.h"
#include "link/SectionMerging.h"

namespace qrx {

namespace {

// The output section an entry belongs to: the output section named like the
// entry's own section, or null for entries without a section. A section
// number beyond the file's section table cannot come from the reader, but it
// must not index past the table either: such an entry has no section.
CSection* SectionOf(LinkContext& ctx, const CSymbol& symbol, CInternalCoffFormat& file) {
  int scnum = symbol.entry.n_scnum;
  if (scnum <= 0 || size_t(scnum) > file.sections.size()) return nullptr;
  return FindOrAddOutputSection(ctx, file.sections[size_t(scnum) - 1]->name);
}

// The entry after `index`, or null when `index` is the last entry of the file.
CSymbol* NextEntry(CInternalCoffFormat& file, size_t index) {
  return index + 1 < file.symbols.size() ? file.symbols[index + 1] : nullptr;
}

// Gives `entry` a record of `kind` in `list`.
CLinkerSymbol* AddRecord(ArrayOfLinkerSymbols& list, CSymbol* entry, int32_t kind, CInternalCoffFormat& file,
                         CSection* section) {
  CLinkerSymbol* record = list.Append(std::make_unique<CLinkerSymbol>(entry, kind, &file, section));
  entry->linkerSymbol = record;
  return record;
}

// The auxiliary entry of the entry at `index`: the next entry, when the
// reader took it as one. A main entry that merely follows (after a C_FILE
// entry without auxiliary count, or an entry claiming two or more) is never
// swallowed: it would leave a global unrelocated and out of the lists.
CSymbol* AuxiliaryEntryOf(CInternalCoffFormat& file, size_t index) {
  CSymbol* next = NextEntry(file, index);
  return next && next->isAux ? next : nullptr;
}

// Records the auxiliary entry of the entry at `index` in `list`, when it has
// one, and moves the index past it.
void TakeAuxiliaryEntry(ArrayOfLinkerSymbols& list, int32_t kind, CInternalCoffFormat& file, size_t& index) {
  CSymbol* aux = AuxiliaryEntryOf(file, index);
  if (!aux) return;
  AddRecord(list, aux, kind, file, nullptr);
  ++index;
}

int ClassifyDefinition(LinkContext& ctx, size_t& index, CInternalCoffFormat& file, CSymbol* symbol) {
  if (CLinkerSymbol* earlier = FindDefinition(ctx, symbol->name)) {
    ReportError(ctx, ">>symbol %s multiply defined: %s and %s\n", symbol->name.c_str(),
                earlier->file->fileName.c_str(), file.fileName.c_str());
    // The duplicate and its auxiliary entry stay out of every list.
    if (AuxiliaryEntryOf(file, index)) ++index;
    return kStatusMultiplyDefined;
  }
  CSection* section = SectionOf(ctx, *symbol, file);
  if (CLinkerSymbol* referenced = FindUndefined(ctx, symbol->name)) {
    // The record the references are tied to becomes the definition's, so
    // every earlier reference reaches the definition through it.
    std::unique_ptr<CLinkerSymbol> record = RemoveUndefined(ctx, referenced);
    record->kind = (record->kind & ~kSymbolReference) | kSymbolDefinition;
    record->symbol = symbol;
    record->file = &file;
    record->section = section;
    symbol->linkerSymbol = record.get();
    ctx.GlobalDefinitions->Append(std::move(record));
  } else {
    AddRecord(*ctx.GlobalDefinitions, symbol, kSymbolDefinition, file, section);
  }
  TakeAuxiliaryEntry(*ctx.GlobalDefinitions, kSymbolDefinition, file, index);
  return kStatusOk;
}

int ClassifyReference(LinkContext& ctx, size_t& index, CInternalCoffFormat& file, CSymbol* symbol) {
  if (CLinkerSymbol* pending = FindUndefined(ctx, symbol->name)) {
    symbol->linkerSymbol = pending;
    return kStatusOk;
  }
  if (CLinkerSymbol* definition = FindDefinition(ctx, symbol->name)) {
    symbol->linkerSymbol = definition;
    return kStatusOk;
  }
  AddRecord(*ctx.UndefinedReferences, symbol, kSymbolReference, file, nullptr);
  // References are never emitted, so their auxiliary entry needs no record;
  // it is stepped over and leaves the reference's record as it is.
  if (AuxiliaryEntryOf(file, index)) ++index;
  return kStatusOk;
}

}  // namespace

int CollectSymbols(LinkContext& ctx) {
  int status = kStatusOk;
  for (auto& file : ctx.inputFiles) {
    int fileStatus = CollectFileSymbols(ctx, *file);
    if (fileStatus != kStatusOk) status = fileStatus;
  }
  return status;
}

int CollectFileSymbols(LinkContext& ctx, CInternalCoffFormat& file) {
  int status = kStatusOk;
  for (size_t index = 0; index < file.symbols.size(); ++index) {
    int symbolStatus = ClassifySymbol(ctx, index, file);
    if (symbolStatus != kStatusOk) status = symbolStatus;
  }
  return status;
}

int ClassifySymbol(LinkContext& ctx, size_t& index, CInternalCoffFormat& file) {
  CSymbol* symbol = file.symbols[index];
  // An auxiliary entry its main entry did not take (that of a reference tied
  // to an earlier record) gets nothing. Its bytes are not a main entry's, so
  // the byte where a storage class would be says nothing about it.
  if (symbol->isAux) return kStatusOk;
  if (symbol->entry.n_sclass == C_FILE) {
    AddRecord(*ctx.LocalSymbols, symbol, 0x30, file, nullptr);
    // Its file-name entry, when it has one.
    TakeAuxiliaryEntry(*ctx.LocalSymbols, kSymbolLocal, file, index);
    return kStatusOk;
  }
  switch (symbol->kind) {
    case kSymbolLocal: {
      CLinkerSymbol* record = AddRecord(*ctx.LocalSymbols, symbol, kSymbolLocal, file, SectionOf(ctx, *symbol, file));
      if (symbol->entry.n_sclass == C_NULL) ctx.NullClassSymbols.push_back(record);
      TakeAuxiliaryEntry(*ctx.LocalSymbols, kSymbolLocal, file, index);
      return kStatusOk;
    }
    case kSymbolDefinition:
      return ClassifyDefinition(ctx, index, file, symbol);
    case kSymbolReference:
      return ClassifyReference(ctx, index, file, symbol);
    default:
      // The reader gives main entries no other kind.
      return kStatusOk;
  }
}

CLinkerSymbol* FindDefinition(LinkContext& ctx, const std::string& name) {
  return ctx.GlobalDefinitions->FindByName(name);
}

CLinkerSymbol* FindUndefined(LinkContext& ctx, const std::string& name) {
  return ctx.UndefinedReferences->FindByName(name);
}

std::unique_ptr<CLinkerSymbol> RemoveUndefined(LinkContext& ctx, CLinkerSymbol* record) {
  return ctx.UndefinedReferences->Remove(record);
}

int ReportUndefinedSymbols(LinkContext& ctx) {
  if (ctx.UndefinedReferences->empty() && ctx.NullClassSymbols.empty()) return kStatusOk;
  Report(ctx, "undefined\t\t\tfirst referenced\n");
  Report(ctx, " symbol  \t\t\t    in file\n");
  Report(ctx, "---------\t\t\t----------------\n");
  for (size_t i = 0; i < ctx.UndefinedReferences->size(); ++i) {
    const CLinkerSymbol* record = ctx.UndefinedReferences[i];
    Report(ctx, "%s\t\t\t%s\n", record->symbol->name.c_str(), record->file->fileName.c_str());
  }
  for (const CLinkerSymbol* record : ctx.NullClassSymbols) {
    Report(ctx, "%s\t\t\t%s\n", record->symbol->name.c_str(), record->file->fileName.c_str());
  }
  const char* output = ctx.settings.outputFileName.empty() ? "a.out" : ctx.settings.outputFileName.c_str();
  ReportError(ctx, ">> symbol referencing errors - %s not build\n", output);
  return kStatusUndefinedSymbols;
}

}  // namespace qrx
