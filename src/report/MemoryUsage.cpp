// The memory usage table looks like this (origins in hexadecimal, the other
// figures in decimal words):
//
//   MEMORY USAGE (in 16-bit words, not bytes)
//
//   page  name      origin    length      used      free  used %
//   ----  ----      ------    ------      ----      ----  ------
//      0  VECT      0000          64         2        62   3.13%
//      0  PROG      1000        8192        25      8167   0.31%
//      1  DATA      0300        1280      1302         0 101.72%
//   section .bss overflows DATA (page 1) by 22 words
//
// When a section did not fit, as here, its block shows the words it would
// have needed, above 100 %, and a last line says by how much it overflowed.
#include "report/MemoryUsage.h"

#include <cmath>
#include <cstdio>

#include "base/Diagnostics.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "report/TextOut.h"

namespace qrx {

std::vector<BlockUsage> ComputeMemoryUsage(const Ctx& ctx) {
  std::vector<BlockUsage> usage;
  for (const auto& page : ctx.memory->memoryPages) {
    for (const auto& block : page->blocks) {
      BlockUsage u;
      u.name = block->name;
      u.page = page->page;
      u.origin = block->origin;
      u.length = block->length;
      // nextFree 0 means that nothing was placed; a block at origin 0 that
      // was filled has a nextFree above it.
      u.used = block->nextFree == 0 ? 0 : block->nextFree - block->origin;
      const auto& overflow = ctx.record.overflow;
      if (overflow && overflow->block == block->name && overflow->page == page->page) {
        u.used = overflow->needed;
        u.overflow = overflow;
        u.overflowSection = ctx.outputFile->sections[overflow->section]->name;
      }
      u.free = u.used < u.length ? u.length - u.used : 0;
      // Rounded here once, so that the table and the JSON report agree.
      u.percent = u.length == 0 ? 0.0 : std::round(10000.0 * double(u.used) / double(u.length)) / 100.0;
      usage.push_back(std::move(u));
    }
  }
  return usage;
}

namespace {

std::string Words(uint32_t n) { return std::to_string(n) + (n == 1 ? " word" : " words"); }

}  // namespace

std::vector<BudgetUse> EvaluateBudgets(const Ctx& ctx, const std::vector<BlockUsage>& usage) {
  std::vector<BudgetUse> uses;
  for (const MemoryBudget& budget : ctx.config.reports.memoryBudgets) {
    bool named = false;
    for (const BlockUsage& block : usage) {
      if (!budget.limit.Names(block.page, block.name)) continue;
      named = true;
      BudgetUse use;
      use.budget = &budget;
      use.block = &block;
      use.limit = budget.limit.WordsFor(block.length);
      use.held = block.used <= use.limit;
      uses.push_back(use);
    }
    if (!named) uses.push_back({&budget, nullptr, 0, false});
  }
  return uses;
}

int CheckMemoryBudgets(Ctx& ctx) {
  if (ctx.config.reports.memoryBudgets.empty()) return 0;
  const std::vector<BlockUsage> usage = ComputeMemoryUsage(ctx);
  int counted = 0;
  for (const BudgetUse& use : EvaluateBudgets(ctx, usage)) {
    if (use.held) continue;
    ++counted;
    if (!use.block) {
      ctx.diag.error(">>error : --memory-budget %s names no block of the memory configuration\n",
                     use.budget->text.c_str());
      continue;
    }
    // A percentage limit is repeated as given, with the length it was taken of.
    std::string given;
    if (use.budget->limit.percent) {
      char text[64];
      std::snprintf(text, sizeof text, " (%.2f %% of %u)", *use.budget->limit.percent, unsigned(use.block->length));
      given = text;
    }
    ctx.diag.error(">>error : block %s uses %s, over its budget of %s%s\n", use.block->name.c_str(),
                   Words(use.block->used).c_str(), Words(use.limit).c_str(), given.c_str());
  }
  return counted;
}

std::string FormatMemoryUsage(const std::vector<BlockUsage>& usage, const std::vector<BudgetUse>& budgets) {
  std::string text = "MEMORY USAGE (in 16-bit words, not bytes)\n\n";
  const bool withBudgets = !budgets.empty();
  if (withBudgets) {
    AppendFormat(text, "%-6s%-10s%-6s%10s%10s%10s%8s%10s\n", "page", "name", "origin", "length", "used", "free",
                 "used %", "budget");
    AppendFormat(text, "%-6s%-10s%-6s%10s%10s%10s%8s%10s\n", "----", "----", "------", "------", "----", "----",
                 "------", "------");
  } else {
    AppendFormat(text, "%-6s%-10s%-6s%10s%10s%10s%8s\n", "page", "name", "origin", "length", "used", "free", "used %");
    AppendFormat(text, "%-6s%-10s%-6s%10s%10s%10s%8s\n", "----", "----", "------", "------", "----", "----", "------");
  }
  for (const BlockUsage& u : usage) {
    // A name longer than its column pushes the rest of its line right, as
    // in the map.
    AppendFormat(text, "%4d  %-10s%04hX  %10u%10u%10u%7.2f%%", int(u.page), u.name.c_str(), u.origin,
                 unsigned(u.length), unsigned(u.used), unsigned(u.free), u.percent);
    if (withBudgets) {
      // The tightest budget on the block, if any.
      const BudgetUse* tightest = nullptr;
      for (const BudgetUse& use : budgets) {
        if (use.block && use.block->page == u.page && use.block->name == u.name &&
            (!tightest || use.limit < tightest->limit))
          tightest = &use;
      }
      if (tightest)
        AppendFormat(text, "%10u%s", unsigned(tightest->limit), tightest->held ? "" : " over");
      else
        AppendFormat(text, "%10s", "-");
    }
    text += '\n';
  }
  for (const BlockUsage& u : usage) {
    if (!u.overflow) continue;
    const unsigned by = unsigned(u.used - u.length);
    AppendFormat(text, "section %s overflows %s (page %d) by %u %s\n", u.overflowSection.c_str(), u.name.c_str(),
                 int(u.page), by, by == 1 ? "word" : "words");
  }
  return text;
}

}  // namespace qrx
