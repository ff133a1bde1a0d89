// Completing the optional header of the output. Its section headers are
// encoded by the writer from the sections' working fields.
#pragma once

#include "link/Ctx.h"

namespace qrx {

void FillOptionalHeader(Ctx& ctx);
void SetEntryPoint(Ctx& ctx);

}  // namespace qrx
