// Section rules: which output section goes into which memory block.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qrx {

struct LayoutContext;

class SectionRule {
 public:
  SectionRule(std::string sectionName, std::string blockName, int32_t page)
      : sectionName(std::move(sectionName)), blockName(std::move(blockName)), page(page) {}
  virtual ~SectionRule() = default;

  std::string sectionName;  // at most 8 characters, compared exactly
  std::string blockName;
  int32_t page;  // -1: no page given
};

using SectionRuleList = std::vector<std::unique_ptr<SectionRule>>;

// Appends the rule, or reports why it is refused (counted).
void DefineSectionRule(LayoutContext& ctx, const std::string& sectionName, const std::string& blockName, int32_t page);

}  // namespace qrx
