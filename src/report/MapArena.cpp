#include "report/MapArena.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace qrx {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

}  // namespace

MapArena::MapArena(size_t bytes) {
  if (bytes == 0) return;
  // A block of huge pages must start on a huge page.
  const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
  mappedSize_ = length + kHugePage;
  mapped_ = mmap(nullptr, mappedSize_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped_ == MAP_FAILED) {
    mapped_ = nullptr;
    throw std::bad_alloc();
  }
  const uintptr_t start = (reinterpret_cast<uintptr_t>(mapped_) + kHugePage - 1) / kHugePage * kHugePage;
  base_ = reinterpret_cast<std::byte*>(start);
  size_ = length;
  // Only a request: without huge pages the block is taken a page at a time.
  // Its pages are taken as they are first written, not all at once: taking
  // them in one go would hold up the link's own taking of pages meanwhile.
  (void)madvise(base_, size_, MADV_HUGEPAGE);
}

MapArena::~MapArena() {
  if (mapped_) munmap(mapped_, mappedSize_);
}

void* MapArena::Take(size_t bytes, size_t alignment) {
  const size_t at = (used_ + alignment - 1) / alignment * alignment;
  if (at > size_ || bytes > size_ - at) return nullptr;
  used_ = at + bytes;
  return base_ + at;
}

}  // namespace qrx
