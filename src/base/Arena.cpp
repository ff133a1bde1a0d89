#include "base/Arena.h"

#include <sys/mman.h>

#include <cstdint>

namespace qrx {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
// Where a block from the heap starts: Take aligns within the block, which
// holds for any alignment up to this one.
constexpr std::align_val_t kHeapAlignment{64};

}  // namespace

Arena::Arena(size_t bytes) {
  if (bytes == 0) return;
  blocks_.reserve(1);
  // A block of huge pages must start on a huge page.
  const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  Block block;
  block.mappedSize = length + kHugePage;
  block.mapped = mmap(nullptr, block.mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block.mapped == MAP_FAILED) throw std::bad_alloc();
  const uintptr_t start = (reinterpret_cast<uintptr_t>(block.mapped) + kHugePage - 1) / kHugePage * kHugePage;
  block.base = reinterpret_cast<std::byte*>(start);
  block.size = length;
  // Only a request: without huge pages the block is taken a page at a time.
  // Its pages are taken as they are first written, not all at once: taking
  // them in one go would hold up the link's own taking of pages meanwhile.
  (void)madvise(block.base, block.size, MADV_HUGEPAGE);
  blocks_.push_back(block);
}

void* Arena::Take(size_t bytes, size_t alignment) {
  if (blocks_.empty()) return nullptr;
  const Block& block = blocks_.back();
  const size_t at = (used_ + alignment - 1) / alignment * alignment;
  if (at > block.size || bytes > block.size - at) return nullptr;
  used_ = at + bytes;
  return block.base + at;
}

bool Arena::Owns(const void* p) const {
  for (const Block& block : blocks_)
    if (p >= block.base && p < block.base + block.size) return true;
  return false;
}

void Arena::AddBlock(size_t bytes) {
  Block& block = blocks_.emplace_back();
  try {
    block.base = static_cast<std::byte*>(::operator new(bytes, kHeapAlignment));
  } catch (...) {
    blocks_.pop_back();
    throw;
  }
  block.size = bytes;
  used_ = 0;
}

void Arena::Clear() {
  for (const Block& block : blocks_) {
    if (block.mapped)
      munmap(block.mapped, block.mappedSize);
    else
      ::operator delete(block.base, kHeapAlignment);
  }
  blocks_.clear();
  blocks_.shrink_to_fit();
  used_ = 0;
}

}  // namespace qrx
