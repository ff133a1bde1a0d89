// The link driver: one run of the linker, phase by phase.
#pragma once

#include "base/LinkContext.h"

namespace qrx {

// Runs the linker on the command line; returns the process exit status:
// 0 success or help, 1 any error, 3 working directory unavailable.
int RunLinker(LinkContext& ctx, int argc, char** argv);

}  // namespace qrx
