#include "cmdfile/MemoryConfig.h"

#include <algorithm>
#include <new>

#include "base/Diagnostics.h"

namespace qrx {

int MemoryPage::FindBlock(const std::string& name) const {
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i]->name == name) return int(i);
  }
  return -1;
}

BlockCheck MemoryPage::CheckBlock(const std::string& name, uint16_t origin, uint16_t length) const {
  // Computed in 32 bits: a block may end exactly at 0x10000, one word past
  // the last address.
  uint32_t end = uint32_t(origin) + length;
  if (length == 0 || end > 0x10000) return BlockCheck::BadLength;
  for (const auto& b : blocks) {
    if (b->name == name) return BlockCheck::NameTaken;
    if (end > b->origin && origin < b->End()) return BlockCheck::Overlap;
  }
  return BlockCheck::Acceptable;
}

size_t MemoryPage::InsertBlock(std::unique_ptr<MemoryBlock> block) {
  auto place = std::partition_point(blocks.begin(), blocks.end(),
                                    [&](const std::unique_ptr<MemoryBlock>& b) { return b->origin < block->origin; });
  const size_t index = size_t(place - blocks.begin());
  blocks.insert(place, std::move(block));
  return index;
}

MemoryBlock* FindBlockOfRule(MemoryConfiguration& memory, const std::string& name, int32_t page, int32_t* holder) {
  for (const auto& p : memory.memoryPages) {
    if (page != -1 && p->page != page) continue;
    const int index = p->FindBlock(name);
    if (index >= 0) {
      if (holder) *holder = p->page;
      return p->blocks[size_t(index)].get();
    }
    // Page numbers are unique: the named page lacking the block ends it.
    if (page != -1) return nullptr;
  }
  return nullptr;
}

void SelectPage(LayoutContext& ctx, int32_t page) {
  if (!FindPage(*ctx.memory, page)) ctx.memory->memoryPages.push_back(std::make_unique<MemoryPage>(page));
  ctx.memory->currentPage = page;
}

MemoryPage* FindPage(MemoryConfiguration& memory, int32_t page) {
  for (auto& p : memory.memoryPages) {
    if (p->page == page) return p.get();
  }
  return nullptr;
}

void DefineMemoryBlock(LayoutContext& ctx, const std::string& name, int32_t origin, int32_t length,
                       int32_t symbolOffset) {
  if (name.empty()) {
    ctx.diag.error(">>error, line %d: Invalid memory block name\n", ctx.commandFileLine);
    return;
  }
  // Block names are unique across all pages; the message names the page
  // that already holds the name.
  for (const auto& p : ctx.memory->memoryPages) {
    if (p->FindBlock(name) >= 0) {
      ctx.diag.error(">>error, line %d: Block name %s overlap in page %d\n", ctx.commandFileLine, name.c_str(),
                     p->page);
      return;
    }
  }

  const int32_t pageNumber = ctx.memory->currentPage;
  MemoryPage* page = FindPage(*ctx.memory, pageNumber);
  if (!page) {
    // A MEMORY directive may describe blocks before any page prefix. They
    // go into the current page (1 at that point), created just as a page
    // prefix would create it, so that no block lives outside a page.
    SelectPage(ctx, pageNumber);
    page = FindPage(*ctx.memory, pageNumber);
  }

  // Origins and lengths are 16-bit quantities; the command file may write
  // wider numbers, of which only the low 16 bits count.
  const uint16_t origin16 = uint16_t(uint32_t(origin));
  const uint16_t length16 = uint16_t(uint32_t(length));
  switch (page->CheckBlock(name, origin16, length16)) {
    case BlockCheck::BadLength:
      ctx.diag.error(">>error, line %d: Invalid length of block %s in page %d\n", ctx.commandFileLine, name.c_str(),
                     pageNumber);
      return;
    case BlockCheck::NameTaken:
      ctx.diag.error(">>error, line %d: Block name %s overlap in page %d\n", ctx.commandFileLine, name.c_str(),
                     pageNumber);
      return;
    case BlockCheck::Overlap:
      ctx.diag.error(">>error, line %d: Block %s overlaps with other defined block in page %d\n", ctx.commandFileLine,
                     name.c_str(), pageNumber);
      return;
    case BlockCheck::Acceptable:
      break;
  }

  // The symbol origin wraps around the 16-bit address space: a negative
  // offset (-N below the run address, say) is legitimate.
  const uint16_t symbolOrigin = uint16_t(uint32_t(origin16) + uint32_t(symbolOffset));
  try {
    page->InsertBlock(std::make_unique<MemoryBlock>(origin16, symbolOrigin, length16, name));
  } catch (const std::bad_alloc&) {
    ctx.diag.error(">>error : Not enough memory to define a new memory block %s\n", name.c_str());
  }
}

}  // namespace qrx
