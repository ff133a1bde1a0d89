// How many errors a step of a link counted, for the phases that only count
// them.
#pragma once

#include <cstdint>

#include "base/LinkContext.h"

namespace qrx::test {

template <typename Step>
int32_t ErrorsCountedBy(const LinkContext& ctx, Step&& step) {
  const int32_t before = ctx.diag.errors();
  step();
  return ctx.diag.errors() - before;
}

}  // namespace qrx::test
