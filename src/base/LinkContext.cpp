#include "base/LinkContext.h"

#include <ctime>

namespace qrx {

namespace {

// What a link is given when nothing is set: the output a.out, its map a.map.
const Config& DefaultConfig() {
  static const Config config = [] {
    Config complete;
    CompleteConfig(complete);
    return complete;
  }();
  return config;
}

}  // namespace

LinkContext::LinkContext() : LinkContext(DefaultConfig()) {}
LinkContext::LinkContext(const Config& config) : config(config) {}
LinkContext::~LinkContext() { ReleaseLinkState(*this); }

int64_t LinkContext::CurrentTime() const {
  if (config.fixedTime) return *config.fixedTime;
  return int64_t(std::time(nullptr));
}

void ReleaseLinkState(LinkContext& ctx) {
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
  ctx.linkerRecords.Clear();
  ctx.inputFiles.clear();
  ctx.record = LinkRecord{};
}

}  // namespace qrx
