// Completing the optional header of the output. Its section headers are
// encoded by the writer from the sections' working fields.
#pragma once

#include "base/LinkContext.h"

namespace qrx {

void FillOptionalHeader(LinkContext& ctx);
void SetEntryPoint(LinkContext& ctx);

}  // namespace qrx
