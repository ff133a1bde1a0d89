// Shared set-up for the fuzz targets: a fresh link context whose messages go
// nowhere.
#pragma once

#include <cstdio>

#include "link/Ctx.h"

namespace qrx {

struct QuietContext {
  QuietContext() {
    sink = std::fopen("/dev/null", "w");
    ctx.diag.out = sink;
    ctx.diag.err = sink;
  }
  ~QuietContext() {
    ReleaseLinkState(ctx);
    std::fclose(sink);
  }
  FILE* sink;
  // A target sets what it needs before its first phase.
  Config config = Fixed();
  Ctx ctx{config};

 private:
  static Config Fixed() {
    Config config = DefaultConfig();
    config.fixedTime = 0;
    return config;
  }
};

}  // namespace qrx
