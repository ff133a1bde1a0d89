#include "driver/LinkContext.h"

namespace qrx {

LinkContext::LinkContext() = default;
LinkContext::~LinkContext() { ReleaseLinkState(*this); }

int64_t LinkContext::CurrentTime() const {
  if (fixedTime) return *fixedTime;
  return int64_t(std::time(nullptr));
}

void ReleaseLinkState(LinkContext& ctx) {
  ctx.objectFileNames.clear();
  ctx.memory.memoryPages.clear();
  ctx.sectionRuleList.clear();
  // The output's symbol table borrows most of its records from the input
  // files; only its own records are destroyed with it.
  ctx.outputFile.reset();
  ctx.NullClassSymbols.clear();
  ctx.LocalSymbols.Clear();
  ctx.GlobalDefinitions.Clear();
  ctx.UndefinedReferences.Clear();
  ctx.inputFiles.clear();
}

}  // namespace qrx
