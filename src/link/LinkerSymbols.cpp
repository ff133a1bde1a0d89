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
  const size_t count = hashes_.size();
  const uint32_t stored = Stored(hash);
  size_t i = Home(hash);
  for (uint32_t h; (h = hashes_[i]) != 0; i = i + 1 == count ? 0 : i + 1) {
    // A slot whose record is not filled in yet is the one just made for this
    // very probe's caller; it matches nothing else.
    if (h == stored && records_[i] && SameFoldedName(records_[i]->symbol->name, name)) break;
  }
  return i;
}

void GlobalNameTable::Reserve(size_t names) {
  // A little over twice: the table grows when it would pass half full.
  const size_t capacity = 2 * names + 1024;
  if (hashes_.size() < capacity) Rebuild(capacity);
}

void GlobalNameTable::Grow() { Rebuild(hashes_.empty() ? 1024 : 2 * hashes_.size()); }

void GlobalNameTable::Rebuild(size_t capacity) {
  std::vector<uint32_t> oldHashes = std::move(hashes_);
  std::vector<Symbol*> oldRecords = std::move(records_);
  hashes_.assign(capacity, 0);
  records_.assign(capacity, nullptr);
  for (size_t j = 0; j < oldHashes.size(); ++j) {
    if (oldHashes[j] == 0) continue;
    size_t i = Home(oldHashes[j]);
    while (hashes_[i] != 0) {
      if (++i == capacity) i = 0;
    }
    hashes_[i] = oldHashes[j];
    records_[i] = oldRecords[j];
  }
}

Symbol*& GlobalNameTable::FindOrInsert(std::string_view name, uint32_t hash) {
  // At most half full, so probe runs stay short.
  if (2 * (used_ + 1) > hashes_.size()) Grow();
  const size_t i = Probe(name, hash);
  if (hashes_[i] == 0) {
    // Counted now: the caller fills the slot before the next probe.
    hashes_[i] = Stored(hash);
    ++used_;
  }
  return records_[i];
}

Symbol* GlobalNameTable::Find(std::string_view name) const {
  if (hashes_.empty()) return nullptr;
  return records_[Probe(name, NameHash(name))];
}

void GlobalNameTable::Clear() {
  hashes_.clear();
  hashes_.shrink_to_fit();
  records_.clear();
  records_.shrink_to_fit();
  used_ = 0;
}

}  // namespace qrx
