#include "link/LinkerSymbols.h"

#include <cctype>

namespace qrx {

std::string FoldName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

size_t ArrayOfLinkerSymbols::size() const { return records_.size() - holes_; }

CLinkerSymbol* ArrayOfLinkerSymbols::operator[](size_t i) const {
  if (holes_ != 0) Compact();
  return records_[i].get();
}

CLinkerSymbol* ArrayOfLinkerSymbols::Append(std::unique_ptr<CLinkerSymbol> record) {
  CLinkerSymbol* raw = record.get();
  Slot slot{records_.size(), std::string(), false};
  if (raw->symbol && !raw->symbol->isAux) {
    slot.key = FoldName(raw->symbol->name);
    slot.named = true;
    NameEntry& entry = byName_[slot.key];
    if (entry.count++ == 0) entry.first = raw;
  }
  slotOf_[raw] = std::move(slot);
  records_.push_back(std::move(record));
  return raw;
}

std::unique_ptr<CLinkerSymbol> ArrayOfLinkerSymbols::Remove(CLinkerSymbol* record) {
  auto it = slotOf_.find(record);
  if (it == slotOf_.end()) return nullptr;
  std::unique_ptr<CLinkerSymbol> taken = std::move(records_[it->second.index]);
  Slot slot = std::move(it->second);
  slotOf_.erase(it);
  ++holes_;
  if (!slot.named) return taken;
  auto named = byName_.find(slot.key);
  if (--named->second.count == 0) {
    byName_.erase(named);
  } else if (named->second.first == record) {
    // Rare: several live records share the name (never in a list that keeps
    // one record per name). The next one in list order becomes the first match.
    named->second.first = nullptr;
    for (const auto& r : records_) {
      if (!r) continue;
      const Slot& other = slotOf_.at(r.get());
      if (other.named && other.key == slot.key) {
        named->second.first = r.get();
        break;
      }
    }
  }
  return taken;
}

CLinkerSymbol* ArrayOfLinkerSymbols::FindByName(std::string_view name) const {
  auto it = byName_.find(FoldName(name));
  return it == byName_.end() ? nullptr : it->second.first;
}

void ArrayOfLinkerSymbols::Clear() {
  records_.clear();
  holes_ = 0;
  byName_.clear();
  slotOf_.clear();
}

void ArrayOfLinkerSymbols::Compact() const {
  size_t out = 0;
  for (size_t in = 0; in < records_.size(); ++in) {
    if (!records_[in]) continue;
    if (out != in) records_[out] = std::move(records_[in]);
    slotOf_[records_[out].get()].index = out;
    ++out;
  }
  records_.resize(out);
  holes_ = 0;
}

}  // namespace qrx
