// The map's symbol orders. The name order sorts the folded names by their
// bytes, which a radix sort does in a few passes; the value order ranks the
// 16-bit values through a table. Both then follow the binary insertion of
// report/InsertionOrder.h among equal keys.
#include "report/SymbolOrder.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "base/FetchAhead.h"
#include "base/Parallel.h"
#include "link/LinkerSymbols.h"

namespace qrx {

namespace {

// Calls each(symbol) for the main entries of the global definitions, in their
// order; the records of auxiliary entries are not listed.
template <typename Each>
void ForEachCollectedDefinition(const Ctx& ctx, const Each& each) {
  for (const Symbol* record : ctx.symbols->definitions) {
    if (record == nullptr || record->symbol == nullptr || record->symbol->isAux) continue;
    each(record->symbol);
  }
}

// Calls each(symbol) for the main entries of the input files that define a
// global name, file by file: the global definitions that collecting the
// symbols makes of them when no name is defined twice (a link with a name
// defined twice writes no map). Only what the reader set is read, never
// what collecting changes.
template <typename Each>
void ForEachInputDefinition(const Ctx& ctx, const Each& each) {
  for (const auto& file : ctx.inputFiles) {
    for (const FileSymbol* symbol : file->symbols) {
      if (symbol->isAux || symbol->kind != EntryKind::Definition || symbol->entry.n_sclass == C_FILE) continue;
      each(symbol);
    }
  }
}

// The most entries a listing can give, seen without going through them.
size_t MostListed(const Ctx& ctx, MapListing listing) {
  if (listing == MapListing::Collected) return ctx.symbols->definitions.size();
  size_t count = 0;
  for (const auto& file : ctx.inputFiles) count += file->symbols.size();
  return count;
}

// The names in the order of the name column, one after the other.
void LayOutNames(MapSymbolOrder& order, Arena* arena) {
  const size_t count = order.listed.size();
  order.nameStart = ArrayIn<uint32_t>(arena, count + 1);
  order.nameRank = ArrayIn<uint32_t>(arena, count);
  uint64_t at = 0;
  for (size_t k = 0; k < count; ++k) {
    const uint32_t index = order.byName[k];
    order.nameStart[k] = uint32_t(at);
    order.nameRank[index] = uint32_t(k);
    const size_t length = order.nameLength[index];
    at += length < 255 ? length : order.listed[index]->name.size();
    if (at > UINT32_MAX) {
      order.nameStart = ArrayIn<uint32_t>(nullptr, 0);
      order.nameRank = ArrayIn<uint32_t>(nullptr, 0);
      return;
    }
  }
  order.nameStart[count] = uint32_t(at);
  order.nameText = ArrayIn<char>(arena, 0);
  order.nameText.resize(size_t(at));
  // The entries are read in their order, which is that of the input files'
  // names; the copies go where the name order puts them.
  for (size_t index = 0; index < count; ++index) {
    const std::string_view name = order.listed[index]->name;
    // A name the file could not supply is empty and may point nowhere.
    if (name.empty()) continue;
    std::memcpy(order.nameText.data() + order.nameStart[order.nameRank[index]], name.data(), name.size());
  }
}

// Whether `listed` holds exactly the main entries of the global definitions, in
// their order.
bool ListsCollectedDefinitions(const Ctx& ctx, const ArenaArray<const FileSymbol*>& listed) {
  size_t at = 0;
  for (const Symbol* record : ctx.symbols->definitions) {
    const FileSymbol* symbol = record != nullptr ? record->symbol : nullptr;
    // The listed entry, as almost every record is; otherwise it must be one
    // that is not listed.
    if (at < listed.size() && symbol == listed[at]) {
      ++at;
      continue;
    }
    if (symbol != nullptr && !symbol->isAux) return false;
  }
  return at == listed.size();
}

// A name's sort key: its first sixteen folded bytes as two big-endian
// numbers, zero-padded, which decide almost every comparison; the rest of a
// longer name is folded only when two heads are equal.
struct NameKey {
  uint64_t head[2];
  uint32_t index;  // into the listed symbols
  uint32_t length;
};
constexpr uint32_t kHeadBytes = 16;

// Up to eight bytes of `text` as a big-endian number, zero-padded, with the
// letters A-Z folded to lower case all at once.
inline uint64_t FoldedHeadWord(const char* text, size_t size) {
  unsigned char b[8] = {};
  if (size != 0) std::memcpy(b, text, std::min<size_t>(size, 8));
  uint64_t word = uint64_t(b[0]) << 56 | uint64_t(b[1]) << 48 | uint64_t(b[2]) << 40 | uint64_t(b[3]) << 32 |
                  uint64_t(b[4]) << 24 | uint64_t(b[5]) << 16 | uint64_t(b[6]) << 8 | uint64_t(b[7]);
  // A byte is an upper-case letter when its low seven bits reach 'A' but not
  // past 'Z' and its top bit is clear; adding to the low seven bits of each
  // byte stays inside the byte.
  constexpr uint64_t kEach = 0x0101010101010101u;
  const uint64_t low = word & (0x7F * kEach);
  const uint64_t fromA = low + (0x80 - 'A') * kEach;
  const uint64_t pastZ = low + (0x80 - 'Z' - 1) * kEach;
  const uint64_t upper = fromA & ~pastZ & ~word & (0x80 * kEach);
  word |= upper >> 2;
  return word;
}

// Folded names compare as their bytes do (unsigned, the shorter first on a
// common beginning). This is the rest of the comparison, once two heads are
// equal: the names agree on their first min(16, length) bytes, and a name
// shorter than 16 ends in zero padding, which no name byte is.
int CompareEqualHeads(const NameKey& a, const NameKey& b, const FileSymbol* const* listed) {
  if (a.length > kHeadBytes && b.length > kHeadBytes) {
    const std::string_view x = listed[a.index]->name;
    const std::string_view y = listed[b.index]->name;
    const size_t common = std::min(a.length, b.length);
    for (size_t k = kHeadBytes; k < common; ++k) {
      const unsigned char fx = FoldByte(uint8_t(x[k]));
      const unsigned char fy = FoldByte(uint8_t(y[k]));
      if (fx != fy) return fx < fy ? -1 : 1;
    }
  }
  return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
}

int CompareNames(const NameKey& a, const NameKey& b, const FileSymbol* const* listed) {
  if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
  if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
  return CompareEqualHeads(a, b, listed);
}

// Byte `depth` (from 0) of a key's head.
unsigned HeadByte(const NameKey& key, unsigned depth) {
  return unsigned(key.head[depth / 8] >> (56 - 8 * (depth % 8))) & 0xFF;
}

// Sorts keys that agree on their first `depth` head bytes: by the byte at
// `depth`, through `scratch` (room for as many keys), then each group by the
// bytes after it. Names that share long beginnings are common (a prefix per
// module), and a byte that all keys share costs one counting pass and no
// moves. A small group, or one whose heads are equal, is finished by
// comparison.
void SortNameKeys(NameKey* keys, size_t count, unsigned depth, NameKey* scratch, const FileSymbol* const* listed) {
  constexpr size_t kSmallGroup = 64;
  auto less = [listed](const NameKey& a, const NameKey& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0];
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1];
    return CompareEqualHeads(a, b, listed) < 0;
  };
  uint32_t size[256];
  unsigned lowest = 0;
  unsigned highest = 0;
  for (;;) {
    if (count < kSmallGroup || depth == kHeadBytes) {
      std::sort(keys, keys + count, less);
      return;
    }
    std::fill(std::begin(size), std::end(size), 0);
    lowest = 255;
    highest = 0;
    for (size_t i = 0; i < count; ++i) {
      const unsigned byte = HeadByte(keys[i], depth);
      ++size[byte];
      lowest = std::min(lowest, byte);
      highest = std::max(highest, byte);
    }
    if (lowest != highest) break;
    ++depth;
  }
  uint32_t next[256];
  uint32_t at = 0;
  for (unsigned b = lowest; b <= highest; ++b) {
    next[b] = at;
    at += size[b];
  }
  for (size_t i = 0; i < count; ++i) scratch[next[HeadByte(keys[i], depth)]++] = keys[i];
  std::copy(scratch, scratch + count, keys);
  // Byte 0 is the padding of names that have ended: their heads are equal.
  size_t from = 0;
  for (unsigned b = lowest; b <= highest; ++b) {
    if (size[b] > 1) {
      if (b == 0)
        std::sort(keys + from, keys + from + size[b], less);
      else
        SortNameKeys(keys + from, size[b], depth + 1, scratch, listed);
    }
    from += size[b];
  }
}

NameKey KeyOf(std::string_view name, size_t index) {
  NameKey key;
  key.head[0] = FoldedHeadWord(name.data(), name.size());
  key.head[1] = name.size() > 8 ? FoldedHeadWord(name.data() + 8, name.size() - 8) : 0;
  key.index = uint32_t(index);
  key.length = uint32_t(name.size());
  return key;
}

// The order of the name column, from the keys of the listed entries, which
// `keys` holds with room for as many again behind them.
void NameOrder(const ArenaArray<const FileSymbol*>& listed, ArenaArray<NameKey>& keys, ArenaArray<uint32_t>& order) {
  const size_t count = listed.size();
  SortNameKeys(keys.data(), count, 0, keys.data() + count, listed.data());
  bool ties = false;
  for (size_t k = 1; k < count && !ties; ++k) ties = CompareNames(keys[k - 1], keys[k], listed.data()) == 0;
  if (!ties) {
    // Every name differs, as in any link whose globals all resolved: the
    // insertion leaves them in sorted order.
    for (size_t k = 0; k < count; ++k) order[k] = keys[k].index;
    return;
  }
  // Equal names keep the order of the insertion, which the dense ranks of
  // the names give.
  std::vector<uint32_t> rank(count);
  uint32_t current = 0;
  for (size_t k = 0; k < count; ++k) {
    if (k > 0 && CompareNames(keys[k - 1], keys[k], listed.data()) < 0) ++current;
    rank[keys[k].index] = current;
  }
  const std::vector<uint32_t> inserted = BinaryInsertionOrderByRank(rank, count == 0 ? 0 : size_t(current) + 1);
  std::copy(inserted.begin(), inserted.end(), order.begin());
}

// The values a symbol line can show.
constexpr size_t kValueCount = 0x10000;
// The room of each part of the text.
constexpr size_t kTextBuffer = size_t(256) << 10;

// In how many parts, each on a thread of its own, the value order and the
// text of a table of `count` symbols are worked out. Both can only begin
// once the sections are placed, and the executable is written meanwhile, on
// a core of its own.
size_t TableParts(size_t count) {
  constexpr size_t kLeastPerPart = size_t(32) << 10;
  constexpr size_t kMostParts = 3;
  const size_t cores = UsableCores();
  return std::max<size_t>(1, std::min({kMostParts, cores > 1 ? cores - 1 : 1, count / kLeastPerPart}));
}

// The order of the value column: values rank densely among those that
// occur. Works in the room that MapNameOrder took.
void ValueOrder(MapSymbolOrder& order) {
  ArenaArray<uint32_t>& rankOf = order.rankOfValue;
  rankOf.assign(kValueCount, 0);
  for (uint16_t value : order.values) rankOf[value] = 1;
  uint32_t distinct = 0;
  for (uint32_t& r : rankOf) r = r ? distinct++ : 0;
  order.valueRank.resize(order.values.size());
  for (size_t i = 0; i < order.values.size(); ++i) order.valueRank[i] = rankOf[order.values[i]];
  BinaryInsertionOrderByRank(order.valueRank, distinct, order.insertion, order.byValue, order.parts);
}

}  // namespace

MapSymbolOrder MapNameOrder(const Ctx& ctx, MapListing listing) {
  MapSymbolOrder order;
  // A large table gets a block of its own, sized for the most entries the
  // listing can give: the entries and their name order, then the keys that
  // are sorted for it. What the later steps work in is taken where the keys
  // were, once they are done with.
  const size_t entries = MostListed(ctx, listing);
  const size_t parts = TableParts(entries);
  constexpr size_t kLeastForArena = size_t(16) << 10;
  if (entries >= kLeastForArena) {
    const size_t kept = entries * (sizeof(const FileSymbol*) + sizeof(uint8_t) + sizeof(uint32_t));
    const size_t keys = 2 * entries * sizeof(NameKey);
    // The names laid out (most are short), the value order's room with its
    // tables by rank for some thousands of distinct values, and the text's
    // buffers; longer names or many more distinct values take the rest from
    // the heap.
    constexpr size_t kNameBytes = 16;
    const size_t later = entries * (kNameBytes + sizeof(uint16_t) + 6 * sizeof(uint32_t)) +
                         sizeof(uint32_t) * (kValueCount + (1 + 4 * parts) * (size_t(16) << 10)) + parts * kTextBuffer;
    constexpr size_t kAlignments = 64 * 32;
    order.arena = std::make_unique<Arena>(kept + std::max(keys, later) + kAlignments);
  }
  Arena* arena = order.arena.get();
  order.listed = ArrayIn<const FileSymbol*>(arena, 0);
  order.listed.reserve(entries);
  order.nameLength = ArrayIn<uint8_t>(arena, 0);
  order.nameLength.reserve(entries);
  order.byName = ArrayIn<uint32_t>(arena, 0);
  order.byName.reserve(entries);
  const size_t mark = arena ? arena->Mark() : 0;
  {
    // Each entry's key is made as it is listed, while the entry is at hand.
    ArenaArray<NameKey> keys = ArrayIn<NameKey>(arena, 0);
    keys.reserve(2 * entries);
    const auto list = [&](const FileSymbol* symbol) {
      const std::string_view name = symbol->name;
      keys.push_back(KeyOf(name, order.listed.size()));
      order.nameLength.push_back(uint8_t(std::min<size_t>(name.size(), 255)));
      order.listed.push_back(symbol);
    };
    if (listing == MapListing::InputDefinitions)
      ForEachInputDefinition(ctx, list);
    else
      ForEachCollectedDefinition(ctx, list);
    order.byName.resize(order.listed.size());
    keys.resize(2 * order.listed.size());
    NameOrder(order.listed, keys, order.byName);
  }
  if (arena) arena->Release(mark);
  LayOutNames(order, arena);

  // The room for the value order, while the values are not yet known.
  const size_t count = order.listed.size();
  order.values = ArrayIn<uint16_t>(arena, count);
  order.byValue = ArrayIn<uint32_t>(arena, count);
  order.rankOfValue = ArrayIn<uint32_t>(arena, kValueCount);
  order.valueRank = ArrayIn<uint32_t>(arena, count);
  order.insertion.Reserve(arena, count, parts);
  order.parts = parts;
  // Room for a few thousand lines whose names fit their columns (81 bytes
  // each), or for what a small table needs.
  constexpr size_t kPlainLine = 81;
  const size_t buffer = std::min(kTextBuffer, count * kPlainLine + 64);
  for (size_t k = 0; k < parts; ++k) order.textBuffers.push_back(ArrayIn<char>(arena, buffer));
  return order;
}

MapSymbolOrder MapMatchCollected(const Ctx& ctx, MapSymbolOrder order) {
  if (ListsCollectedDefinitions(ctx, order.listed)) return order;
  return MapNameOrder(ctx, MapListing::Collected);
}

MapSymbolOrder MapValueOrder(MapSymbolOrder order) {
  // The entries lie in the files' arrays, mostly in order: each is fetched a
  // little ahead of its turn.
  constexpr size_t kAhead = 16;
  const size_t count = order.listed.size();
  const FileSymbol* const* listed = order.listed.data();
  for (size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) FetchAhead(&listed[i + kAhead]->entry);
    order.values[i] = uint16_t(uint32_t(listed[i]->entry.n_value));
  }
  ValueOrder(order);
  return order;
}

}  // namespace qrx
