// The target's memory: pages of named, non-overlapping blocks of word
// addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Diagnostics.h"
#include "cmdfile/SectionRules.h"

namespace qrx {

// One named address range.
class MemoryBlock {
 public:
  MemoryBlock(uint16_t origin, uint16_t symbolOrigin, uint16_t length, std::string name)
      : origin(origin), symbolOrigin(symbolOrigin), length(length), name(std::move(name)) {}
  virtual ~MemoryBlock() = default;

  uint16_t origin;
  uint16_t symbolOrigin;  // stands for `origin` in the symbol address space
  uint16_t length;
  std::string name;
  uint32_t nextFree = 0;  // 0: nothing placed yet

  // One past the last word, without 16-bit wrap: at most 0x10000.
  uint32_t End() const { return uint32_t(origin) + length; }
  bool Contains(uint32_t address) const { return origin <= address && address < End(); }
};

// What CheckBlock says of a new block.
enum class BlockCheck {
  Acceptable,
  BadLength,  // empty, or past the top of the address space
  NameTaken,  // a block of this page has the name
  Overlap,    // a block of this page shares a word with it
};

// The blocks of one page, in ascending order of origin.
class MemoryPage {
 public:
  explicit MemoryPage(int32_t page) : page(page) {}
  virtual ~MemoryPage() = default;

  int32_t page;
  std::vector<std::unique_ptr<MemoryBlock>> blocks;

  // Index of the first block named exactly `name`, or -1.
  int FindBlock(const std::string& name) const;
  // Whether a new block may join the page. The first block in the page's
  // order that has the name or shares a word decides between NameTaken and
  // Overlap.
  BlockCheck CheckBlock(const std::string& name, uint16_t origin, uint16_t length) const;
  // Takes over a block that CheckBlock accepted and puts it at its place by
  // origin; returns its index.
  size_t InsertBlock(std::unique_ptr<MemoryBlock> block);
};

// The memory blocks and the section rules that place sections in them: what
// MEMORY and SECTIONS define, or a built-in layout.
struct MemoryConfiguration {
  // In the order in which each page was first selected.
  std::vector<std::unique_ptr<MemoryPage>> memoryPages;
  int32_t currentPage = 1;
  SectionRuleList rules;  // in the order given
};

// What the command file and the built-in layouts build the memory
// configuration with: where it goes, where the messages go, and the line of
// the command file that they name.
struct LayoutContext {
  LayoutContext(Diagnostics& diag, MemoryConfiguration& memory) : diag(diag), memory(&memory) {}

  Diagnostics& diag;
  MemoryConfiguration* memory;  // never null
  int32_t commandFileLine = 1;
};

void SelectPage(LayoutContext& ctx, int32_t page);
MemoryPage* FindPage(MemoryConfiguration& memory, int32_t page);
// The block a section rule names: the block `name` in page `page`, or, for
// page -1, in the first page in list order that has one. Null when there is
// none; otherwise `holder`, when given, receives the number of its page.
MemoryBlock* FindBlockOfRule(MemoryConfiguration& memory, const std::string& name, int32_t page,
                             int32_t* holder = nullptr);
void DefineMemoryBlock(LayoutContext& ctx, const std::string& name, int32_t origin, int32_t length,
                       int32_t symbolOffset);

}  // namespace qrx
