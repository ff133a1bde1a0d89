#include "report/References.h"

#include "coff/ObjectModel.h"
namespace qrx {

ReferencingFiles CollectReferencingFiles(const LinkContext& ctx) {
  ReferencingFiles references;
  for (const auto& file : ctx.inputFiles) {
    for (const CSymbol* symbol : file->symbols) {
      if (symbol->isAux || symbol->kind != kSymbolReference || symbol->linkerSymbol == nullptr) continue;
      auto& files = references[symbol->linkerSymbol];
      // Files are walked in order, so a repeat can only be the last one.
      if (files.empty() || files.back() != file.get()) files.push_back(file.get());
    }
  }
  return references;
}

}  // namespace qrx
