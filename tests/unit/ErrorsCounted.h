// How many errors a step of a link counted, for the phases that only count
// them.
#pragma once

#include <cstdint>

#include "base/Diagnostics.h"

namespace qrx::test {

template <typename Context, typename Step>
int32_t ErrorsCountedBy(const Context& ctx, Step&& step) {
  const int32_t before = ctx.diag.errors();
  step();
  return ctx.diag.errors() - before;
}

}  // namespace qrx::test
