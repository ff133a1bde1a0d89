#include "link/Ctx.h"

namespace qrx {

Ctx::Ctx() : Ctx(DefaultConfig()) {}
Ctx::Ctx(const Config& config) : config(config) {}
Ctx::~Ctx() { ReleaseLinkState(*this); }

void ReleaseLinkState(Ctx& ctx) {
  ctx.memory.reset();
  // The output's symbol table borrows most of its records from the input
  // files; only its own records are destroyed with it.
  ctx.outputFile.reset();
  ctx.symbols.reset();
  ctx.inputFiles.clear();
  ctx.record = LinkRecord{};
}

}  // namespace qrx
