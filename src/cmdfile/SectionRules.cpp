#include "cmdfile/SectionRules.h"

#include <new>

#include "base/Diagnostics.h"
#include "cmdfile/MemoryConfig.h"

namespace qrx {

void DefineSectionRule(LayoutContext& ctx, const std::string& sectionName, const std::string& blockName, int32_t page) {
  if (sectionName.empty()) {
    ctx.diag.error(">>error, line %d: Invalid section name\n", ctx.commandFileLine);
    return;
  }
  if (blockName.empty()) {
    ctx.diag.error(">>error, line %d: Invalid memory block name\n", ctx.commandFileLine);
    return;
  }
  // Section names keep 8 characters, as in a section header.
  const std::string storedName = sectionName.substr(0, 8);

  // The block must exist now: rules are checked against the memory
  // configuration as it stands when they are defined.
  if (!FindBlockOfRule(*ctx.memory, blockName, page)) {
    if (page != -1)
      ctx.diag.error(">>error, line %d: Undefined memory block %s in page %d\n", ctx.commandFileLine, blockName.c_str(),
                     page);
    else
      ctx.diag.error(">>error, line %d: Undefined memory block %s\n", ctx.commandFileLine, blockName.c_str());
    return;
  }

  for (const auto& rule : ctx.memory->rules) {
    if (rule->sectionName == storedName) {
      ctx.diag.error(">>error, line %d: Duplicate section %s\n", ctx.commandFileLine, sectionName.c_str());
      return;
    }
  }

  ctx.memory->rules.push_back(std::make_unique<SectionRule>(storedName, blockName, page));
}

}  // namespace qrx
