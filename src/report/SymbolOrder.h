// The two orders of the map's symbol list, by name and by value, worked out
// in steps beside the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "base/Arena.h"
#include "coff/ObjectModel.h"
#include "link/Ctx.h"
#include "report/InsertionOrder.h"

namespace qrx {

// The order of the name column depends only on the global definitions'
// names, which are known once the input files are read: in a link without
// errors, collecting the symbols makes a global definition of every main
// entry that defines a name, in file order, and no later phase changes a
// name. The order of the value column depends on the values too, which are
// final once the sections are placed. So the driver can work out the first
// while the symbols are collected, and the second beside the phases that
// follow.
struct MapSymbolOrder {
  // The block that the large tables below lie in; it goes last.
  std::unique_ptr<Arena> arena;
  // The main entries of the global definitions, in their order; auxiliary
  // entries are not listed.
  ArenaArray<const FileSymbol*> listed;
  // Each listed entry's name length, or 255 for 255 and more: lines can be
  // measured without going back to the entries.
  ArenaArray<uint8_t> nameLength;
  // Indices into `listed`, in the order of each column.
  ArenaArray<uint32_t> byName;
  ArenaArray<uint32_t> byValue;
  // The names once more, one after the other in the order of the name
  // column: its lines then read them in order, and the other column's from
  // one small block rather than from entries all over the input files.
  // nameStart[k] is where the k-th name begins (one more marks the end);
  // nameRank[i] is the place of listed entry i in the name order. All three
  // are empty when the names would not fit in 4 GiB, and the names are read
  // from the entries.
  ArenaArray<char> nameText;
  ArenaArray<uint32_t> nameStart;
  ArenaArray<uint32_t> nameRank;
  // Each listed entry's value: the low 16 bits of n_value.
  ArenaArray<uint16_t> values;
  // The room that MapValueOrder works in, which MapNameOrder takes: fresh
  // pages are slow to take, and the names are known well before the values.
  ArenaArray<uint32_t> rankOfValue;
  ArenaArray<uint32_t> valueRank;
  InsertionScratch insertion;
  // A large table is worked out and written in this many parts, each on a
  // thread of its own.
  size_t parts = 1;
  // The room that the text of each part is put together in, taken with the
  // rest (see report/MapFile.cpp).
  std::vector<ArenaArray<char>> textBuffers;
};

// The name at place k of the name order.
inline std::string_view NameInOrder(const MapSymbolOrder& order, size_t k) {
  if (order.nameStart.empty()) return order.listed[order.byName[k]]->name;
  return std::string_view(order.nameText.data() + order.nameStart[k], order.nameStart[k + 1] - order.nameStart[k]);
}

// The name of listed entry `index`.
inline std::string_view NameOfEntry(const MapSymbolOrder& order, uint32_t index) {
  if (order.nameStart.empty()) return order.listed[index]->name;
  return NameInOrder(order, order.nameRank[index]);
}

// Where MapNameOrder finds the entries it lists.
enum class MapListing {
  // The global definitions that collecting the symbols made.
  Collected,
  // The main entries of the input files that define a name. They are known
  // before the symbols are collected, and collecting them reads but never
  // changes what they are listed by, so the order can be worked out at the
  // same time.
  InputDefinitions,
};

MapSymbolOrder MapNameOrder(const Ctx& ctx, MapListing listing);
// Once the symbols are collected: MapNameOrder's result if it lists exactly
// the global definitions, else a new one made from them.
MapSymbolOrder MapMatchCollected(const Ctx& ctx, MapSymbolOrder order);
// Once the sections are placed: adds the values and their order to a result
// that lists the global definitions.
MapSymbolOrder MapValueOrder(MapSymbolOrder order);

}  // namespace qrx
