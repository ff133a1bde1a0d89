// Completing the optional header and the section headers of the output.
#pragma once

#include "base/LinkContext.h"

namespace qrx {

void FillOptionalHeader(LinkContext& ctx);
void SetEntryPoint(LinkContext& ctx);
void FinishSectionHeaders(LinkContext& ctx);

}  // namespace qrx
