// An ordered list of linker symbol records with an index by case-folded name,
// so that name lookups do not walk the list. Lookups give exactly what a walk
// from the front would: the first live record of a main entry whose symbol's
// name matches. Records of auxiliary entries have no name of their own; they
// are kept in order but never found by name, so that an entry with an empty
// name cannot be taken for one of them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "coff/ObjectModel.h"

namespace qrx {

// Names are equal when they have the same length and equal bytes after tolower.
std::string FoldName(std::string_view name);

class ArrayOfLinkerSymbols {
 public:
  size_t size() const;
  bool empty() const { return size() == 0; }
  CLinkerSymbol* operator[](size_t i) const;

  // Owning lists.
  CLinkerSymbol* Append(std::unique_ptr<CLinkerSymbol> record);
  // Takes the record (found by identity) out, keeping the order of the rest.
  // Returns null when it is not in the list.
  std::unique_ptr<CLinkerSymbol> Remove(CLinkerSymbol* record);
  // The first record of a main entry whose symbol's name equals `name`
  // without regard to case.
  CLinkerSymbol* FindByName(std::string_view name) const;
  void Clear();

 private:
  void Compact() const;

  // Removed records leave a null slot until the next indexed access.
  mutable std::vector<std::unique_ptr<CLinkerSymbol>> records_;
  mutable size_t holes_ = 0;
  struct NameEntry {
    CLinkerSymbol* first = nullptr;
    size_t count = 0;
  };
  struct Slot {
    size_t index = 0;
    std::string key;
    bool named = false;  // entered in byName_
  };
  std::unordered_map<std::string, NameEntry> byName_;
  mutable std::unordered_map<const CLinkerSymbol*, Slot> slotOf_;
};

}  // namespace qrx
