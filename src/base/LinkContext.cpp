#include "base/LinkContext.h"

#include <ctime>

namespace qrx {

LinkContext::LinkContext() = default;
LinkContext::~LinkContext() { ReleaseLinkState(*this); }

int64_t LinkContext::CurrentTime() const {
  if (settings.fixedTime) return *settings.fixedTime;
  return int64_t(std::time(nullptr));
}

void ReleaseLinkState(LinkContext& ctx) {
  ctx.settings.objectFileNames.clear();
  ctx.memory.Reset();
  ctx.sectionRuleList.Reset();
  // The output's symbol table borrows most of its records from the input
  // files; only its own records are destroyed with it.
  ctx.outputFile.reset();
  ctx.NullClassSymbols.clear();
  ctx.LocalSymbols.Reset();
  ctx.GlobalDefinitions.Reset();
  ctx.UndefinedReferences.Reset();
  ctx.globalNames.Reset();
  ctx.linkerRecords.Reset();
  ctx.inputFiles.clear();
  ctx.record = LinkRecord{};
}

}  // namespace qrx
