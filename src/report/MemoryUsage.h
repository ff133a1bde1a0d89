// How full each memory block is: the figures of --print-memory-usage, of the
// map's section allocation map and of the JSON report.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/Ctx.h"

namespace qrx {

struct BlockUsage {
  std::string name;
  int32_t page = 0;
  uint16_t origin = 0;
  uint32_t length = 0;
  // Words from the origin to the next free address, alignment gaps included.
  // For the block in which allocation stopped: to the end of the section that
  // did not fit, so above `length`.
  uint32_t used = 0;
  uint32_t free = 0;     // length - used, at least 0
  double percent = 0.0;  // 100 * used / length; 0 for a block of length 0
  // For the block in which allocation stopped: the section that did not fit.
  std::optional<AllocationOverflow> overflow;
  std::string overflowSection;
};

// Every block in the order of the map's memory configuration.
std::vector<BlockUsage> ComputeMemoryUsage(const Ctx& ctx);

// One --memory-budget applied to one block it names; a budget that names
// no block of the memory configuration has no `block`.
struct BudgetUse {
  const MemoryBudget* budget = nullptr;
  const BlockUsage* block = nullptr;  // into the usage it was evaluated on
  uint32_t limit = 0;                 // in words
  bool held = false;
};

// Each budget against the blocks it names, in the order the budgets were
// given and the blocks are listed.
std::vector<BudgetUse> EvaluateBudgets(const Ctx& ctx, const std::vector<BlockUsage>& usage);

// After allocation: a counted error for each block over a budget and for
// each budget that names no block. Returns how many were counted.
int CheckMemoryBudgets(Ctx& ctx);

// The table as printed, with its heading, and for a link whose allocation
// stopped, the line naming the section that overflowed its block. With
// budgets, a column gives each block's tightest budget, marked "over" when
// the block exceeds it.
std::string FormatMemoryUsage(const std::vector<BlockUsage>& usage, const std::vector<BudgetUse>& budgets = {});

}  // namespace qrx
