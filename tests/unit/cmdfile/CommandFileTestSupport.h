// Helpers shared by the command-file tests: a link context whose messages
// are captured, and a plain-text picture of everything the command file can
// change, so that a case can state its whole expected outcome in one string.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "CapturedOutput.h"
#include "base/Config.h"
#include "base/Diagnostics.h"
#include "cmdfile/MemoryConfig.h"
#include "cmdfile/SectionRules.h"

#include <gtest/gtest.h>

namespace qrx::test {

// What a command file is read into, its messages captured in memory, with
// the line counter at 1 as the driver starts it.
class CapturedContext {
 public:
  std::string Messages() { return output_.Text(); }

  Config config;  // the switches and object files
  Diagnostics diag;
  MemoryConfiguration memory;  // the blocks and rules
  LayoutContext ctx{diag, memory};

 private:
  CapturedOutput output_{ctx};
};

// The memory configuration, one line per page ("page 0: A@0x0000+0x0010"),
// the symbol origin added where it differs from the origin; then one line
// per rule (".text > PROG page 0", "page -" for no page).
inline std::string DescribeLayout(const LayoutContext& ctx) {
  std::string text;
  char line[160];
  for (const auto& page : ctx.memory->memoryPages) {
    std::snprintf(line, sizeof line, "page %d:", page->page);
    text += line;
    for (const auto& b : page->blocks) {
      std::snprintf(line, sizeof line, " %s@0x%04x+0x%04x", b->name.c_str(), b->origin, b->length);
      text += line;
      if (b->symbolOrigin != b->origin) {
        std::snprintf(line, sizeof line, "(sym 0x%04x)", b->symbolOrigin);
        text += line;
      }
    }
    text += "\n";
  }
  for (const auto& rule : ctx.memory->rules) {
    if (rule->page == -1)
      std::snprintf(line, sizeof line, "%s > %s page -\n", rule->sectionName.c_str(), rule->blockName.c_str());
    else
      std::snprintf(line, sizeof line, "%s > %s page %d\n", rule->sectionName.c_str(), rule->blockName.c_str(),
                    rule->page);
    text += line;
  }
  return text;
}

// Every setting the command file can change, listed only where it differs
// from the starting value, in brackets where blanks matter. The switch
// flags are listed by their letters. A context prepared by PrepareSettings
// starts with -a and -b undone, so that those two switches show.
inline void PrepareSettings(Config& config) {
  config.absoluteOutput = false;
  config.mergeDebugInfo = true;
}

inline std::string DescribeSettings(const Config& config) {
  std::string text;
  std::string flags;
  if (config.absoluteOutput) flags += " a";
  if (!config.mergeDebugInfo) flags += " b";
  if (config.makeGlobalsStatic) flags += " h";
  if (config.quietRun) flags += " q";
  if (config.stripSymbols) flags += " s";
  if (config.warnUnplacedSections) flags += " w";
  if (config.coffVersion0) flags += " v0";
  if (config.generateMap) flags += " i";
  if (!flags.empty()) text += "flags" + flags + "\n";
  for (const auto& name : config.objectFileNames) text += "object [" + name + "]\n";
  if (!config.outputFileName.empty()) text += "output [" + config.outputFileName + "]\n";
  if (!config.entrySymbolName.empty()) text += "entry [" + config.entrySymbolName + "]\n";
  if (config.fillValue != 0) {
    char line[32];
    std::snprintf(line, sizeof line, "fill 0x%04x\n", config.fillValue);
    text += line;
  }
  return text;
}

inline  // Errors and warnings are counted, except the warning for a long entry name.
    void
    ExpectCounts(const LayoutContext& ctx, const std::string& messages) {
  int errors = 0;
  int warnings = 0;
  size_t start = 0;
  while (start < messages.size()) {
    size_t end = messages.find('\n', start);
    std::string line = messages.substr(start, end - start);
    if (line.rfind(">>error", 0) == 0) ++errors;
    if (line.rfind(">>warning", 0) == 0 && line.find("Symbol name too long") == std::string::npos) ++warnings;
    start = end == std::string::npos ? messages.size() : end + 1;
  }
  EXPECT_EQ(ctx.diag.errors(), errors);
  EXPECT_EQ(ctx.diag.warnings(), warnings);
}

}  // namespace qrx::test
