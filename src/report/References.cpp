#include "report/References.h"

#include "coff/ObjectModel.h"
namespace qrx {

ReferencingFiles CollectReferencingFiles(const Ctx& ctx) {
  ReferencingFiles references;
  for (const auto& file : ctx.inputFiles) {
    for (const FileSymbol* symbol : file->symbols) {
      if (symbol->isAux || symbol->kind != EntryKind::Reference || symbol->linkerSymbol == nullptr) continue;
      auto& files = references[symbol->linkerSymbol];
      // Files are walked in order, so a repeat can only be the last one.
      if (files.empty() || files.back() != file.get()) files.push_back(file.get());
    }
  }
  return references;
}

}  // namespace qrx
