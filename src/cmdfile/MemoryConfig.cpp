#include "cmdfile/MemoryConfig.h"

#include <algorithm>
#include <new>

#include "base/Diagnostics.h"
#include "base/LinkContext.h"

namespace qrx {

int CMemBlocksArray::FindBlock(const std::string& name) const {
  for (size_t i = 0; i < blocks.size(); ++i) {
    if (blocks[i]->name == name) return int(i);
  }
  return -1;
}

BlockCheck CMemBlocksArray::CheckBlock(const std::string& name, uint16_t origin, uint16_t length) const {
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

size_t CMemBlocksArray::InsertBlock(std::unique_ptr<CMemoryBlock> block) {
  auto place = std::partition_point(blocks.begin(), blocks.end(),
                                    [&](const std::unique_ptr<CMemoryBlock>& b) { return b->origin < block->origin; });
  const size_t index = size_t(place - blocks.begin());
  blocks.insert(place, std::move(block));
  return index;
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
    page->InsertBlock(std::make_unique<CMemoryBlock>(origin16, symbolOrigin, length16, name));
  } catch (const std::bad_alloc&) {
    ctx.diag.error(">>error : Not enough memory to define a new memory block %s\n", name.c_str());
  }
}

}  // namespace qrx
