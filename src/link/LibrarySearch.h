// The library search: which members of the libraries a link needs.
//
// Once every object file is read, a member is linked when it defines a
// global (C_EXT in a section, or absolute) whose name is still undefined:
// referenced by an object file or by a member already linked, or asked for
// by -e or --undefined. For each such name the first library that defines
// it, in the order the libraries were named, and in it the first member, is
// taken. Names compare as resolution compares them, without regard to case.
//
// Every member's definitions stand in one table from the start, so the
// search runs until nothing changes without passing over a library again
// for each name, and neither the position of a library among the arguments
// nor the order of the libraries' own dependencies matters: a member may
// need one of another library named before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "coff/ObjectModel.h"
#include "coff/ObjectReader.h"

namespace qrx {

// Whether resolution takes the entry as a global: a definition or a
// reference, not a C_FILE entry.
bool IsGlobalEntry(uint8_t sclass, EntryKind kind);

// What a member's global entry means to the search.
enum class EntryRole : uint8_t {
  Offers,      // defines the name in a section or as an absolute value: may be linked for it
  Defines,     // defines it otherwise: once linked, the name is defined
  References,  // needs it
};

// The role of an entry as ScanObjectSymbols gives it; false for an entry
// that is not a global.
bool RoleOf(const ScannedSymbol& symbol, EntryRole& role);

// The global entries of the members of all libraries, each name copied once
// into a buffer of its own, so that none of the libraries' bytes need stay
// in memory for the search. Members are counted over all libraries in
// order. The entries are kept in parts, each a stretch of consecutive
// members, so that several threads can each fill one.
class LibrarySymbols {
 public:
  class Part {
   public:
    // Room for the entries of `bytes` of members, without touching it.
    void Reserve(size_t bytes);
    // Appends an entry to the member being added.
    void Add(std::string_view name, EntryRole role);
    // Closes the member being added.
    void EndMember() { memberEnd_.push_back(uint32_t(entries_.size())); }

   private:
    friend class LibrarySymbols;
    struct Entry {
      uint32_t at;
      uint32_t length : 24;
      uint32_t role : 8;
    };
    std::string names_;
    std::vector<Entry> entries_;
    std::vector<uint32_t> memberEnd_;
  };

  // The parts, to be filled in member order: part k from member firsts[k].
  void Split(const std::vector<size_t>& firsts);
  Part& PartAt(size_t k) { return parts_[k]; }
  size_t MemberCount() const;
  // Calls f(name, role) for each entry of member `m` in table order.
  template <class F>
  void ForEach(size_t m, F&& f) const {
    size_t k = parts_.size() - 1;
    while (firsts_[k] > m) --k;
    const Part& part = parts_[k];
    const size_t local = m - firsts_[k];
    for (uint32_t i = local == 0 ? 0 : part.memberEnd_[local - 1]; i < part.memberEnd_[local]; ++i) {
      const Part::Entry& e = part.entries_[i];
      f(std::string_view(part.names_).substr(e.at, e.length), EntryRole(e.role));
    }
  }

 private:
  std::vector<size_t> firsts_;
  std::vector<Part> parts_;
};

// One library as the search sees it. Its members are `memberNames.size()`
// consecutive members of all libraries, from `firstMember` on.
struct SearchedLibrary {
  std::string path;    // as the library was named
  bool whole = false;  // --whole-library: every member is linked
  size_t firstMember = 0;
  std::vector<std::string_view> memberNames;
};

// A name that the search is asked for beyond the object files' references,
// and who asked ("-e", "--undefined").
struct SearchRoot {
  std::string name;
  std::string origin;
};

// A member to link and why: the name that pulled it, as the reference
// spells it, and the printed name of the file or member whose reference it
// satisfied (or the option that asked for the name). A member of a
// --whole-library has no name and is needed by "--whole-library".
struct LinkedMember {
  size_t library = 0;
  size_t member = 0;  // within its library
  std::string symbol;
  std::string neededBy;
};

// The members to link, in link order: by library in the order given, then
// by member in library order, whatever order the search met them in.
// `objects` are the object files of the link, in order.
std::vector<LinkedMember> SearchLibraries(const std::vector<const ObjectFile*>& objects,
                                          const std::vector<SearchedLibrary>& libraries, const LibrarySymbols& symbols,
                                          const std::vector<SearchRoot>& roots);

}  // namespace qrx
