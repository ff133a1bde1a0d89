#include "link/LibrarySearch.h"

#include <deque>

#include "coff/Archive.h"
#include "link/LinkerSymbols.h"

namespace qrx {

namespace {

// Open addressing over a power of two of slots, which hold 1 + the index of
// an entry (0: empty); an entry is found by its folded name.
class Slots {
 public:
  void Size(size_t entries) {
    size_t count = 16;
    while (count < 2 * entries) count *= 2;
    slots_.assign(count, 0);
  }
  size_t Count() const { return slots_.size(); }
  // The slot of the entry that `same` accepts, or the empty slot where it
  // would go.
  template <class Same>
  uint32_t& Probe(uint32_t hash, Same&& same) {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
      uint32_t& slot = slots_[i];
      if (slot == 0 || same(slot - 1)) return slot;
    }
  }

 private:
  std::vector<uint32_t> slots_;
};

// The names defined so far.
class NameSet {
 public:
  explicit NameSet(size_t expected) { slots_.Size(expected); }
  bool Contains(std::string_view name, uint32_t hash) { return Slot(name, hash) != 0; }
  void Insert(std::string_view name, uint32_t hash) {
    uint32_t& slot = Slot(name, hash);
    if (slot != 0) return;
    names_.push_back({name, hash});
    slot = uint32_t(names_.size());
    if (2 * names_.size() > slots_.Count()) Rehash();
  }

 private:
  struct Name {
    std::string_view name;
    uint32_t hash;
  };
  uint32_t& Slot(std::string_view name, uint32_t hash) {
    return slots_.Probe(hash,
                        [&](uint32_t i) { return names_[i].hash == hash && SameFoldedName(names_[i].name, name); });
  }
  void Rehash() {
    slots_.Size(names_.size() * 2);
    for (size_t i = 0; i < names_.size(); ++i)
      slots_.Probe(names_[i].hash, [](uint32_t) { return false; }) = uint32_t(i + 1);
  }

  Slots slots_;
  std::vector<Name> names_;
};

// A name to find, and the printed name of whoever referenced it.
struct Wanted {
  std::string_view name;
  const std::string* neededBy = nullptr;
};

uint32_t HashOf(std::string_view name) { return uint32_t(FoldedNameHash(name)); }

class Search {
 public:
  Search(const std::vector<SearchedLibrary>& libraries, const LibrarySymbols& symbols, size_t objectNames)
      : libraries_(libraries), symbols_(symbols), defined_(objectNames) {
    // The first library, and in it the first member, that offers a name
    // keeps it: the members come in that order.
    for (size_t m = 0; m < symbols.MemberCount(); ++m)
      symbols.ForEach(m, [&](std::string_view name, EntryRole role) {
        if (role == EntryRole::Offers) offers_.push_back({name, HashOf(name), uint32_t(m)});
      });
    offerSlots_.Size(offers_.size());
    for (size_t i = 0; i < offers_.size(); ++i) {
      uint32_t& slot = OfferSlot(offers_[i].name, offers_[i].hash);
      if (slot == 0) slot = uint32_t(i + 1);
    }
    size_t members = 0;
    for (const SearchedLibrary& library : libraries) {
      libraryOf_.resize(library.firstMember, 0);
      libraryOf_.insert(libraryOf_.end(), library.memberNames.size(), uint32_t(&library - libraries.data()));
      members = library.firstMember + library.memberNames.size();
    }
    linked_.assign(members, nullptr);
  }

  void Define(std::string_view name) { defined_.Insert(name, HashOf(name)); }
  void Want(std::string_view name, const std::string* neededBy) {
    if (!defined_.Contains(name, HashOf(name))) wanted_.push_back({name, neededBy});
  }

  // Links member `m` (counted over all libraries) for the reason given, once.
  void Link(size_t m, std::string_view symbol, const std::string& neededBy) {
    if (linked_[m]) return;
    const SearchedLibrary& library = libraries_[libraryOf_[m]];
    const size_t inLibrary = m - library.firstMember;
    reasons_.push_back({libraryOf_[m], inLibrary, std::string(symbol), neededBy});
    printed_.push_back(MemberPrintedName(library.path, std::string(library.memberNames[inLibrary])));
    linked_[m] = &reasons_.back();
    symbols_.ForEach(m, [&](std::string_view name, EntryRole role) {
      if (role != EntryRole::References) Define(name);
    });
    symbols_.ForEach(m, [&](std::string_view name, EntryRole role) {
      if (role == EntryRole::References) Want(name, &printed_.back());
    });
  }

  // Until nothing changes: each wanted name that is still undefined pulls
  // the member that offers it, whose own references are wanted in turn.
  void Run() {
    while (!wanted_.empty()) {
      const Wanted wanted = wanted_.front();
      wanted_.pop_front();
      const uint32_t hash = HashOf(wanted.name);
      if (defined_.Contains(wanted.name, hash)) continue;
      const uint32_t slot = OfferSlot(wanted.name, hash);
      if (slot != 0) Link(offers_[slot - 1].member, wanted.name, *wanted.neededBy);
    }
  }

  std::vector<LinkedMember> InLinkOrder() const {
    std::vector<LinkedMember> members;
    members.reserve(reasons_.size());
    for (const LinkedMember* member : linked_)
      if (member) members.push_back(*member);
    return members;
  }

 private:
  uint32_t& OfferSlot(std::string_view name, uint32_t hash) {
    return offerSlots_.Probe(
        hash, [&](uint32_t i) { return offers_[i].hash == hash && SameFoldedName(offers_[i].name, name); });
  }

  // A name that a member offers; `member` counts over all libraries.
  struct Offer {
    std::string_view name;
    uint32_t hash;
    uint32_t member;
  };

  const std::vector<SearchedLibrary>& libraries_;
  const LibrarySymbols& symbols_;
  std::vector<Offer> offers_;
  Slots offerSlots_;
  NameSet defined_;
  std::vector<uint32_t> libraryOf_;
  std::deque<Wanted> wanted_;
  // Deques: the names and pointers into their elements stay valid as they
  // grow.
  std::deque<LinkedMember> reasons_;
  std::deque<std::string> printed_;
  std::vector<const LinkedMember*> linked_;
};

}  // namespace

bool IsGlobalEntry(uint8_t sclass, EntryKind kind) {
  return sclass != C_FILE && (kind == EntryKind::Definition || kind == EntryKind::Reference);
}

bool RoleOf(const ScannedSymbol& symbol, EntryRole& role) {
  if (!IsGlobalEntry(symbol.sclass, symbol.kind)) return false;
  if (symbol.kind == EntryKind::Reference) {
    role = EntryRole::References;
  } else if (symbol.sclass == C_EXT && (symbol.scnum > 0 || symbol.scnum == -1)) {
    role = EntryRole::Offers;
  } else {
    role = EntryRole::Defines;
  }
  return true;
}

void LibrarySymbols::Part::Reserve(size_t bytes) {
  // Each entry comes from an 18-byte symbol-table entry of its own.
  names_.reserve(bytes);
  entries_.reserve(bytes / kSymbolEntrySize);
}

void LibrarySymbols::Part::Add(std::string_view name, EntryRole role) {
  entries_.push_back({uint32_t(names_.size()), uint32_t(name.size()) & 0xFFFFFF, uint32_t(role)});
  names_.append(name.substr(0, 0xFFFFFF));
}

void LibrarySymbols::Split(const std::vector<size_t>& firsts) {
  firsts_ = firsts;
  parts_.assign(firsts.size(), Part());
}

size_t LibrarySymbols::MemberCount() const {
  size_t count = 0;
  for (const Part& part : parts_) count += part.memberEnd_.size();
  return count;
}

std::vector<LinkedMember> SearchLibraries(const std::vector<const ObjectFile*>& objects,
                                          const std::vector<SearchedLibrary>& libraries, const LibrarySymbols& symbols,
                                          const std::vector<SearchRoot>& roots) {
  size_t objectNames = 0;
  for (const ObjectFile* file : objects) objectNames += file->symbols.size();
  Search search(libraries, symbols, objectNames);
  const std::string whole = "--whole-library";
  // What the object files define first, then what they reference: a name
  // defined later in the list is not undefined.
  for (const ObjectFile* file : objects)
    for (const FileSymbol* symbol : file->symbols)
      if (!symbol->isAux && IsGlobalEntry(symbol->entry.n_sclass, symbol->kind) && symbol->kind == EntryKind::Definition)
        search.Define(symbol->name);
  for (const SearchedLibrary& library : libraries)
    if (library.whole)
      for (size_t m = 0; m < library.memberNames.size(); ++m) search.Link(library.firstMember + m, {}, whole);
  for (const ObjectFile* file : objects)
    for (const FileSymbol* symbol : file->symbols)
      if (!symbol->isAux && IsGlobalEntry(symbol->entry.n_sclass, symbol->kind) && symbol->kind == EntryKind::Reference)
        search.Want(symbol->name, &file->fileName);
  for (const SearchRoot& root : roots) search.Want(root.name, &root.origin);
  search.Run();
  return search.InLinkOrder();
}

}  // namespace qrx
