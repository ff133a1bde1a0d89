// The global symbol table: the lists of symbol records in the order the
// link meets them, the arena that holds the records, and the one resolution
// table from a global name to its record.
//
// The lists are plain vectors that are only ever appended to. A name is
// resolved with one probe of the resolution table: at any time a name has at
// most one record among the global definitions and the pending references
// together, and that record's state says which of the two it is. A reference
// that becomes defined keeps its place in the references; its state is
// Defined now, which is what "no longer undefined" means.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/Arena.h"
#include "base/FetchAhead.h"
#include "coff/ObjectModel.h"

namespace qrx {

// Names are equal when they have the same length and equal bytes after the
// C library's tolower in the "C" locale.
inline unsigned char FoldByte(unsigned char c) { return (c >= 'A' && c <= 'Z') ? uint8_t(c - 'A' + 'a') : c; }
bool SameFoldedName(std::string_view a, std::string_view b);
uint64_t FoldedNameHash(std::string_view name);

// Maps a folded global name to the one record that stands for it. Open
// addressing with linear probing; a hash picks its first slot by scaling it
// to the table's size, so the size can be exactly what a link needs (twice
// its names) rather than the next power of two. The slots are two arrays:
// 32 bits of each name's hash, where a probe runs, and the records, read only
// on a hash match. A record's name is read through its symbol. Four bytes of
// hash per slot keep a probe run within a cache line or two, and a large
// link's table at half the size of one that kept a copy of each name's view.
class GlobalNameTable {
 public:
  // The record slot for `name`: null when the name has no record yet, in
  // which case the caller must store one there before the next call.
  // `hash` is NameHash(name).
  Symbol*& FindOrInsert(std::string_view name, uint32_t hash);
  Symbol*& FindOrInsert(std::string_view name) { return FindOrInsert(name, NameHash(name)); }
  Symbol* Find(std::string_view name) const;
  // Asks the processor to fetch the slot where a probe for `hash` begins,
  // both its hash and its record: the caller reads the record the probe
  // returns, whether or not it is a new one.
  void Prefetch(uint32_t hash) const {
    const size_t home = Home(hash);
    FetchAhead(hashes_.data() + home);
    FetchAhead(records_.data() + home);
  }
  static uint32_t NameHash(std::string_view name) { return uint32_t(FoldedNameHash(name)); }
  // Makes room for `names` names at once, so that the table need not be
  // rebuilt while it fills.
  void Reserve(size_t names);
  size_t size() const { return used_; }
  void Clear();

 private:
  // A stored hash is never 0, which marks a free slot; the lowest bit is
  // given up for that.
  static uint32_t Stored(uint32_t hash) { return hash | 1; }
  // The slot where the probe for `hash` begins; the same for the hash as
  // stored.
  size_t Home(uint32_t hash) const { return size_t((uint64_t(Stored(hash)) * hashes_.size()) >> 32); }
  size_t Probe(std::string_view name, uint32_t hash) const;
  void Grow();
  void Rebuild(size_t capacity);

  std::vector<uint32_t> hashes_;  // Stored(hash); 0: free
  std::vector<Symbol*> records_;  // null only until the caller fills a new slot
  size_t used_ = 0;
};

// The records of the link's symbols and the lists that order them; the
// lists hold records of `records`.
struct SymbolTable {
  std::vector<Symbol*> locals;       // file names and locals, auxiliary entries included
  std::vector<Symbol*> definitions;  // global definitions in the order they were met
  // Every record that a first reference made, in that order; one whose
  // state is Defined has been defined since and is no longer undefined.
  std::vector<Symbol*> references;
  std::vector<Symbol*> nullClass;  // the locals of storage class C_NULL, also in `locals`
  // One record per global name, defined or pending. Only collecting
  // symbols looks names up; the table goes once every name is resolved.
  std::unique_ptr<GlobalNameTable> names = std::make_unique<GlobalNameTable>();
  Arena records;  // every record of the lists, released at once
};

}  // namespace qrx
