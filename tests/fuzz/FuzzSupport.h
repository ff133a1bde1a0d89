// Shared set-up for the fuzz targets: a fresh link context whose messages go
// nowhere.
#pragma once

#include <cstdio>

#include "base/LinkContext.h"

namespace qrx {

struct QuietContext {
  QuietContext() {
    sink = std::fopen("/dev/null", "w");
    ctx.out = sink;
    ctx.err = sink;
    ctx.settings.fixedTime = 0;
  }
  ~QuietContext() {
    ReleaseLinkState(ctx);
    std::fclose(sink);
  }
  FILE* sink;
  LinkContext ctx;
};

}  // namespace qrx
