#include "cmdfile/MemoryConfig.h"

#include <new>

#include "base/LinkContext.h"
#include "base/Report.h"

namespace qrx {

int CMemBlocksArray::FindBlock(const std::string& name) const {
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i]->name == name) return int(i);
  }
  return -1;
}

int CMemBlocksArray::FindBlockByOrigin(uint32_t address) const {
  size_t low = 0;
  size_t high = blocks.size();
  while (low < high) {
    size_t mid = (low + high) / 2;
    uint32_t origin = blocks[mid]->origin;
    if (address < origin) {
      high = mid;
    } else if (address > origin) {
      low = mid + 1;
    } else {
      return int(mid);
    }
  }
  return -1;
}

int CMemBlocksArray::ValidateBlock(const std::string& name, uint16_t origin, uint16_t length) const {
  // Computed in 32 bits: a block may end exactly at 0x10000, one word past
  // the last address.
  uint32_t end = uint32_t(origin) + length;
  if (length == 0 || end > 0x10000) return -3;
  for (const auto& b : blocks) {
    if (b->name == name) return -2;
    if (end > b->origin && origin < b->End()) return -4;
  }
  return 1;
}

int CMemBlocksArray::InsertBlock(std::unique_ptr<CMemoryBlock>& block) {
  if (blocks.empty()) {
    blocks.push_back(std::move(block));
    return 0;
  }
  if (FindBlock(block->name) >= 0) return -2;
  if (FindBlockByOrigin(block->origin) >= 0) return -1;

  size_t i = 0;
  while (i < blocks.size() && blocks[i]->origin < block->origin) {
    if (blocks[i]->Contains(block->origin)) return -3;
    ++i;
  }
  if (i == blocks.size()) {
    blocks.push_back(std::move(block));
    return int(blocks.size() - 1);
  }
  if (block->Contains(blocks[i]->origin)) return -3;
  blocks.insert(blocks.begin() + std::ptrdiff_t(i), std::move(block));
  return int(i);
}

CMemoryBlock* FindBlockOfRule(LinkContext& ctx, const std::string& name, int32_t page, int32_t* holder) {
  for (const auto& p : ctx.memory->memoryPages) {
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

void SelectPage(LinkContext& ctx, int32_t page) {
  if (!FindPage(ctx, page)) ctx.memory->memoryPages.push_back(std::make_unique<CMemBlocksArray>(page));
  ctx.memory->currentPage = page;
}

CMemBlocksArray* FindPage(LinkContext& ctx, int32_t page) {
  for (auto& p : ctx.memory->memoryPages) {
    if (p->page == page) return p.get();
  }
  return nullptr;
}

void DefineMemoryBlock(LinkContext& ctx, const std::string& name, int32_t origin, int32_t length,
                       int32_t symbolOffset) {
  if (name.empty()) {
    ReportError(ctx, ">>error, line %d: Invalid memory block name\n", ctx.commandFileLine);
    return;
  }
  // Block names are unique across all pages; the message names the page
  // that already holds the name.
  for (const auto& p : ctx.memory->memoryPages) {
    if (p->FindBlock(name) >= 0) {
      ReportError(ctx, ">>error, line %d: Block name %s overlap in page %d\n", ctx.commandFileLine, name.c_str(),
                  p->page);
      return;
    }
  }

  const int32_t pageNumber = ctx.memory->currentPage;
  CMemBlocksArray* page = FindPage(ctx, pageNumber);
  if (!page) {
    // A MEMORY directive may describe blocks before any page prefix. They
    // go into the current page (1 at that point), created just as a page
    // prefix would create it, so that no block lives outside a page.
    SelectPage(ctx, pageNumber);
    page = FindPage(ctx, pageNumber);
  }

  // Origins and lengths are 16-bit quantities; the command file may write
  // wider numbers, of which only the low 16 bits count.
  const uint16_t origin16 = uint16_t(uint32_t(origin));
  const uint16_t length16 = uint16_t(uint32_t(length));
  switch (page->ValidateBlock(name, origin16, length16)) {
    case -3:
      ReportError(ctx, ">>error, line %d: Invalid length of block %s in page %d\n", ctx.commandFileLine,
                  name.c_str(), pageNumber);
      return;
    case -2:
      ReportError(ctx, ">>error, line %d: Block name %s overlap in page %d\n", ctx.commandFileLine, name.c_str(),
                  pageNumber);
      return;
    case -4:
      ReportError(ctx, ">>error, line %d: Block %s overlaps with other defined block in page %d\n",
                  ctx.commandFileLine, name.c_str(), pageNumber);
      return;
    default:
      break;
  }

  // The symbol origin wraps around the 16-bit address space: a negative
  // offset (-N below the run address, say) is legitimate.
  const uint16_t symbolOrigin = uint16_t(uint32_t(origin16) + uint32_t(symbolOffset));
  int index = -1;
  try {
    auto block = std::make_unique<CMemoryBlock>(origin16, symbolOrigin, length16, name);
    index = page->InsertBlock(block);
  } catch (const std::bad_alloc&) {
    index = -1;
  }
  if (index < 0) {
    ReportError(ctx, ">>error : Not enough memory to define a new memory block %s\n", name.c_str());
  }
}

}  // namespace qrx
