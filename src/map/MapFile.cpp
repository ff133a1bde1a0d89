// The map file: a text listing of the finished link for its user. It looks
// like this (a tab follows "Linker", "NAME:" and "SYMBOL:"):
//
//   **********************************************
//   Orvanel Linker	Version 2.0
//   **********************************************
//   Mon Mar  4 09:05:00 2024
//
//
//   OUTPUT FILE NAME:	<motor.out>
//   ENTRY POINT SYMBOL:	"main" address: 1000
//
//   MEMORY CONFIGURATION
//
//             name      origin    length
//             ----      ------    ------
//   PAGE  0:  VECT      0000      0040
//             PROG      1000      2000
//
//   PAGE  1:  DATA      0300      0500
//
//
//   GLOBAL SYMBOLS
//
//   address   name                          address   name
//   -------   ----                          -------   ----
//   0310      Buffer                        0300      count
//   0300      count                         0310      Buffer
//   1020      init                          1000      main
//   1000      main                          1020      init
//
//   [4 global symbols]
//
// The heading lines and every symbol line end with the blanks that pad their
// last column. The left half of a symbol line lists the globals by name, the
// right half by value; the two halves of one line are in general different
// symbols. Users compare maps across links, so the order among equal names
// and equal values is part of the format (see map/InsertionOrder.h).
#include "map/MapFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <future>
#include <string_view>
#include <vector>

#include "base/Cores.h"
#include "base/FileWriting.h"
#include "base/Report.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "map/InsertionOrder.h"
#include "map/MapSections.h"
#include "map/TextOut.h"

namespace qrx {

namespace {

constexpr char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The local time in the C library's ctime form, newline included. The year
// is printed in full, so a far-off time stamp cannot overrun anything; a time
// that the C library cannot convert gives an empty line.
std::string CtimeLine(int64_t seconds) {
  // ctime itself picks up a changed TZ each time; localtime_r need not.
  tzset();
  std::time_t when = std::time_t(seconds);
  std::tm local{};
  if (int64_t(when) != seconds || localtime_r(&when, &local) == nullptr) return "\n";
  std::string line;
  AppendFormat(line, "%.3s %.3s%3d %.2d:%.2d:%.2d %lld\n", kDays[local.tm_wday], kMonths[local.tm_mon], local.tm_mday,
               local.tm_hour, local.tm_min, local.tm_sec, (long long)local.tm_year + 1900);
  return line;
}

struct ListedSymbol {
  std::string_view name;
  uint16_t value;  // the low 16 bits of n_value
  const CLinkerSymbol* record;
};

// The main entries of GlobalDefinitions, in their order; the records of
// auxiliary entries are not listed.
std::vector<ListedSymbol> CollectListedSymbols(const LinkContext& ctx) {
  std::vector<ListedSymbol> listed;
  listed.reserve(ctx.GlobalDefinitions->size());
  for (const CLinkerSymbol* record : *ctx.GlobalDefinitions) {
    if (record == nullptr || record->symbol == nullptr || record->symbol->isAux) continue;
    const CSymbol* symbol = record->symbol;
    listed.push_back({symbol->name, uint16_t(uint32_t(symbol->entry.n_value)), record});
  }
  return listed;
}

// Dense ranks of the names in folded order: equal names share a rank. The
// names are folded once into one buffer; two folded names then compare as
// their bytes do (unsigned, the shorter first on a common beginning), first
// on their first sixteen bytes as two big-endian numbers, which decide
// almost every comparison without touching the buffer.
std::vector<uint32_t> RankNames(const std::vector<ListedSymbol>& listed, size_t& rankCount) {
  constexpr uint32_t kHeadBytes = 16;
  struct Key {
    uint64_t head[2];  // the first sixteen folded bytes, zero-padded
    uint32_t at;       // where the folded name starts in `folded`
    uint32_t length;
    uint32_t index;
  };
  size_t total = 0;
  for (const ListedSymbol& s : listed) total += s.name.size();
  std::string folded;
  folded.reserve(total);
  std::vector<Key> keys(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) {
    const std::string_view name = listed[i].name;
    Key& key = keys[i];
    key.at = uint32_t(folded.size());
    key.length = uint32_t(name.size());
    key.index = uint32_t(i);
    key.head[0] = key.head[1] = 0;
    for (size_t k = 0; k < name.size(); ++k) {
      const unsigned char c = FoldByte(uint8_t(name[k]));
      folded.push_back(char(c));
      if (k < kHeadBytes) key.head[k / 8] |= uint64_t(c) << (8 * (7 - k % 8));
    }
  }
  const char* base = folded.data();
  auto byLength = [](const Key& a, const Key& b) { return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1); };
  auto compare = [base, byLength](const Key& a, const Key& b) {
    if (a.head[0] != b.head[0]) return a.head[0] < b.head[0] ? -1 : 1;
    if (a.head[1] != b.head[1]) return a.head[1] < b.head[1] ? -1 : 1;
    // Equal heads: the names agree on their first min(16, length) bytes, and
    // a name shorter than 16 ends in zero padding, which no name byte is.
    if (a.length <= kHeadBytes || b.length <= kHeadBytes) return byLength(a, b);
    const uint32_t common = std::min(a.length, b.length) - kHeadBytes;
    const int order = std::memcmp(base + a.at + kHeadBytes, base + b.at + kHeadBytes, common);
    if (order != 0) return order;
    return byLength(a, b);
  };
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) { return compare(a, b) < 0; });
  std::vector<uint32_t> rank(listed.size());
  uint32_t current = 0;
  for (size_t k = 0; k < keys.size(); ++k) {
    if (k > 0 && compare(keys[k - 1], keys[k]) < 0) ++current;
    rank[keys[k].index] = current;
  }
  rankCount = keys.empty() ? 0 : size_t(current) + 1;
  return rank;
}

// "%04hX" of a 16-bit value: exactly four upper-case digits.
void AppendHex4(std::string& out, uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const char text[4] = {kDigits[(value >> 12) & 15], kDigits[(value >> 8) & 15], kDigits[(value >> 4) & 15],
                        kDigits[value & 15]};
  out.append(text, 4);
}

// "%-*s": the name, then blanks up to `width`; a longer name is not cut.
void AppendPadded(std::string& out, std::string_view name, size_t width) {
  out.append(name);
  if (name.size() < width) out.append(width - name.size(), ' ');
}

// One line "%04hX      %-30s%04hX      %-30s\n".
void AppendSymbolLine(std::string& out, const ListedSymbol& left, const ListedSymbol& right) {
  AppendHex4(out, left.value);
  out.append(6, ' ');
  AppendPadded(out, left.name, 30);
  AppendHex4(out, right.value);
  out.append(6, ' ');
  AppendPadded(out, right.name, 30);
  out.push_back('\n');
}

void AppendHeader(const LinkContext& ctx, std::string& map) {
  map += "**********************************************\n";
  map += "Orvanel Linker\tVersion 2.0\n";
  map += "**********************************************\n";
  map += CtimeLine(ctx.CurrentTime());
  map += "\n\n";
  AppendFormat(map, "OUTPUT FILE NAME:\t<%s>\n", ctx.settings.outputFileName.c_str());
  uint16_t entry = ctx.outputFile ? uint16_t(uint32_t(ctx.outputFile->optHeader.entry)) : 0;
  AppendFormat(map, "ENTRY POINT SYMBOL:\t\"%s\" address: %04hX\n\n", ctx.settings.entrySymbolName.c_str(), entry);
}

void AppendMemoryConfiguration(const LinkContext& ctx, std::string& map) {
  AppendFormat(map, "MEMORY CONFIGURATION\n\n          %-10s%-10s%-10s\n          %-10s%-10s%-10s\n", "name", "origin",
               "length", "----", "------", "------");
  for (const auto& page : ctx.memory->memoryPages) {
    AppendFormat(map, "PAGE %2d:  ", page->page);
    bool first = true;
    for (const auto& block : page->blocks) {
      // Names of later blocks line up with the first one, under "name".
      if (!first) map += "          ";
      AppendFormat(map, "%-10s%04hX      %04hX\n", block->name.c_str(), block->origin, block->length);
      first = false;
    }
    map += "\n";
  }
}

// The order of the name column.
std::vector<size_t> NameOrder(const std::vector<ListedSymbol>& listed) {
  size_t nameRanks = 0;
  const std::vector<uint32_t> nameRank = RankNames(listed, nameRanks);
  return BinaryInsertionOrderByRank(nameRank, nameRanks);
}

// Runs `work` on a thread of its own when one can be had, else when its
// result is asked for; either way get() hands back its result or rethrows
// what it threw.
template <typename Work>
auto Aside(Work work) {
  return std::async(std::launch::async | std::launch::deferred, std::move(work));
}

// The order of the value column: values rank densely among those that occur.
std::vector<size_t> ValueOrder(const std::vector<ListedSymbol>& listed) {
  std::vector<uint32_t> valueRankOf(0x10000, 0);
  for (const ListedSymbol& s : listed) valueRankOf[s.value] = 1;
  uint32_t values = 0;
  for (uint32_t& r : valueRankOf) r = r ? values++ : 0;
  std::vector<uint32_t> valueRank(listed.size());
  for (size_t i = 0; i < listed.size(); ++i) valueRank[i] = valueRankOf[listed[i].value];
  return BinaryInsertionOrderByRank(valueRank, values);
}

// The symbol lines, as consecutive pieces of text. A large table is laid out
// on several threads, each piece into fresh memory of its own, which is also
// where most of the time of a large map goes: faulting that memory in.
std::vector<std::string> SymbolLines(const std::vector<ListedSymbol>& listed, const std::vector<size_t>& byName,
                                     const std::vector<size_t>& byValue) {
  constexpr size_t kLinesPerPiece = 8192;
  constexpr size_t kMostPieces = 8;
  const size_t pieces = std::max<size_t>(1, std::min({UsableCores(), kMostPieces, listed.size() / kLinesPerPiece}));
  std::vector<std::string> text(pieces);
  auto layOut = [&](size_t piece) {
    const size_t from = listed.size() * piece / pieces;
    const size_t to = listed.size() * (piece + 1) / pieces;
    size_t length = 0;
    for (size_t i = from; i < to; ++i)
      length += 21 + std::max<size_t>(30, listed[byName[i]].name.size()) +
                std::max<size_t>(30, listed[byValue[i]].name.size());
    std::string& out = text[piece];
    out.reserve(length);
    for (size_t i = from; i < to; ++i) AppendSymbolLine(out, listed[byName[i]], listed[byValue[i]]);
  };
  std::vector<std::future<void>> others;
  for (size_t piece = 1; piece < pieces; ++piece) others.push_back(Aside([&layOut, piece] { layOut(piece); }));
  layOut(0);
  for (std::future<void>& other : others) other.get();
  return text;
}

}  // namespace

std::vector<size_t> MapNameOrder(const LinkContext& ctx) { return NameOrder(CollectListedSymbols(ctx)); }

MapSymbolLines LayOutMapSymbols(const LinkContext& ctx, const std::function<std::vector<size_t>()>& nameOrder) {
  const std::vector<ListedSymbol> listed = CollectListedSymbols(ctx);
  MapSymbolLines lines;
  lines.count = listed.size();
  // The name order may still be being worked out: it is asked for last.
  const std::vector<size_t> byValue = ValueOrder(listed);
  const std::vector<size_t> byName = nameOrder();
  lines.text = SymbolLines(listed, byName, byValue);
  if (ctx.settings.reports.crossReference) {
    lines.globalsByName.reserve(byName.size());
    for (size_t index : byName) lines.globalsByName.push_back(listed[index].record);
  }
  return lines;
}

WriteStatus WriteMapText(const LinkContext& ctx, const std::string& path, const MapSymbolLines& lines) {
  // The whole text first: a link that runs out of memory on the way leaves
  // no file behind.
  std::string head;
  AppendHeader(ctx, head);
  AppendMemoryConfiguration(ctx, head);
  AppendFormat(head, "\nGLOBAL SYMBOLS\n\n%-10s%-30s%-10s%-30s\n%-10s%-30s%-10s%-30s\n", "address", "name", "address",
               "name", "-------", "----", "-------", "----");
  std::string tail;
  AppendFormat(tail, "\n[%d global symbols]\n", int(lines.count));
  if (ctx.settings.reports.mapSections) AppendSectionAllocationMap(ctx, tail);
  if (ctx.settings.reports.crossReference) AppendCrossReference(ctx, lines.globalsByName, tail);
  FileWriter file;
  if (!file.Open(path)) return WriteStatus::CannotCreate;
  file.Append(head);
  for (const std::string& piece : lines.text) file.Append(piece);
  file.Append(tail);
  return file.Finish();
}

bool ReportMapWrite(LinkContext& ctx, const std::string& path, WriteStatus status) {
  // A map cut short by a full disk would pass for a complete one: it is
  // reported like a map that cannot be created, and no partial file stays.
  if (status != WriteStatus::Written) {
    ReportError(ctx, ">>error : Unable to generate map file %s\n", path.c_str());
    return false;
  }
  return true;
}

bool WriteMapFile(LinkContext& ctx, const std::string& path) {
  return ReportMapWrite(ctx, path,
                        WriteMapText(ctx, path, LayOutMapSymbols(ctx, [&ctx] { return MapNameOrder(ctx); })));
}

}  // namespace qrx
