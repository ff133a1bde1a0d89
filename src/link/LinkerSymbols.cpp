#include "link/LinkerSymbols.h"

namespace qrx {

bool SameFoldedName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (FoldByte(uint8_t(a[i])) != FoldByte(uint8_t(b[i]))) return false;
  }
  return true;
}

uint64_t FoldedNameHash(std::string_view name) {
  // FNV-1a over the folded bytes.
  uint64_t hash = 0xcbf29ce484222325ull;
  for (char c : name) {
    hash ^= FoldByte(uint8_t(c));
    hash *= 0x100000001b3ull;
  }
  return hash;
}

size_t GlobalNameTable::Probe(std::string_view name, uint32_t hash) const {
  const size_t count = slots_.size();
  size_t i = Home(hash);
  while (slots_[i].record &&
         !(slots_[i].hash == hash && SameFoldedName(std::string_view(slots_[i].name, slots_[i].length), name))) {
    if (++i == count) i = 0;
  }
  return i;
}

void GlobalNameTable::Reserve(size_t names) {
  // A little over twice: the table grows when it would pass half full.
  const size_t capacity = 2 * names + 1024;
  if (slots_.size() < capacity) Rebuild(capacity);
}

void GlobalNameTable::Grow() { Rebuild(slots_.empty() ? 1024 : 2 * slots_.size()); }

void GlobalNameTable::Rebuild(size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  for (const Slot& slot : old) {
    if (!slot.record) continue;
    size_t i = Home(slot.hash);
    while (slots_[i].record) {
      if (++i == capacity) i = 0;
    }
    slots_[i] = slot;
  }
}

CLinkerSymbol*& GlobalNameTable::FindOrInsert(std::string_view name, uint32_t hash) {
  // At most half full, so probe runs stay short.
  if (2 * (used_ + 1) > slots_.size()) Grow();
  Slot& slot = slots_[Probe(name, hash)];
  if (!slot.record) {
    // Counted now: the caller fills the slot before the next probe.
    slot.hash = hash;
    slot.name = name.data();
    slot.length = uint32_t(name.size());
    ++used_;
  }
  return slot.record;
}

CLinkerSymbol* GlobalNameTable::Find(std::string_view name) const {
  if (slots_.empty()) return nullptr;
  return slots_[Probe(name, NameHash(name))].record;
}

void GlobalNameTable::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  used_ = 0;
}

}  // namespace qrx
