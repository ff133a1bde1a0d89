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
// A link that searched libraries lists, between the memory configuration and
// the symbols, the members it linked in link order: the name that pulled
// each one in and the file or member whose reference that was.
//
//   LINKED LIBRARY MEMBERS
//
//   member              for symbol    referenced in
//   ------              ----------    -------------
//   rts.a(init.obj)     c_init        main.obj
//   rts.a(mul.obj)      mul32         rts.a(init.obj)
//
//   [2 members linked from 1 library]
//
// The heading lines and every symbol line end with the blanks that pad their
// last column. The left half of a symbol line lists the globals by name, the
// right half by value; the two halves of one line are in general different
// symbols. Users compare maps across links, so the order among equal names
// and equal values is part of the format (see report/InsertionOrder.h).
#include "report/MapFile.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numeric>
#include <string_view>
#include <utility>
#include <vector>

#include "base/Diagnostics.h"
#include "base/FetchAhead.h"
#include "base/FileWriting.h"
#include "base/Parallel.h"
#include "base/Product.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "report/MapSections.h"
#include "report/TextOut.h"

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

constexpr char kBlanks[] = "                                ";  // 32
constexpr size_t kNameColumn = 30;
// How far past its end the putting of a line may store blanks.
constexpr size_t kLineSlack = 16;

// "%04hX" of a 16-bit value: exactly four upper-case digits.
inline char* PutHex4(char* out, uint16_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  out[0] = kDigits[(value >> 12) & 15];
  out[1] = kDigits[(value >> 8) & 15];
  out[2] = kDigits[(value >> 4) & 15];
  out[3] = kDigits[value & 15];
  return out + 4;
}

// Copies `size` bytes, at most 32, with a few fixed-size moves that may
// overlap, instead of a call for every short name.
inline void CopyShort(char* out, const char* in, size_t size) {
  if (size >= 16) {
    std::memcpy(out, in, 16);
    std::memcpy(out + size - 16, in + size - 16, 16);
  } else if (size >= 8) {
    std::memcpy(out, in, 8);
    std::memcpy(out + size - 8, in + size - 8, 8);
  } else if (size >= 4) {
    std::memcpy(out, in, 4);
    std::memcpy(out + size - 4, in + size - 4, 4);
  } else if (size > 0) {
    out[0] = in[0];
    out[size / 2] = in[size / 2];
    out[size - 1] = in[size - 1];
  }
}

// "%04hX      %-30s": the value, six blanks, the name and blanks up to 30
// columns (a longer name is not cut). A short name is stored over a run of
// blanks, which may reach past the column.
inline char* PutColumn(char* out, uint16_t value, std::string_view name) {
  out = PutHex4(out, value);
  std::memcpy(out, kBlanks, 8);
  out += 6;
  if (name.size() <= kNameColumn) {
    std::memcpy(out, kBlanks, 32);
    CopyShort(out, name.data(), name.size());
    return out + kNameColumn;
  }
  std::memcpy(out, name.data(), name.size());
  return out + name.size();
}

size_t ColumnLength(std::string_view name) { return 10 + std::max(kNameColumn, name.size()); }

// The length of a column that shows the listed entry `index`.
size_t ColumnLength(const MapSymbolOrder& order, uint32_t index) {
  const size_t length = order.nameLength[index];
  return length < 255 ? 10 + std::max(kNameColumn, length) : ColumnLength(order.listed[index]->name);
}

size_t LineLength(const MapSymbolOrder& order, size_t line) {
  return ColumnLength(order, order.byName[line]) + ColumnLength(order, order.byValue[line]) + 1;
}

// The symbol lines `from` .. `to` - 1, "%04hX      %-30s%04hX      %-30s\n"
// each: the name column on the left, the value column on the right. They
// are put into `buffer`, which goes to `emit` whenever it fills, so the text
// of a large table is never held whole, and the buffer, used again and
// again, stays in the cache instead of taking fresh pages.
template <typename Emit>
void PutSymbolLines(const MapSymbolOrder& order, size_t from, size_t to, ArenaArray<char>& buffer, const Emit& emit) {
  char* const start = buffer.data();
  char* const limit = start + buffer.size() - kLineSlack;
  char* out = start;
  // The names of the right-hand column, in the order of the values, lie
  // all over the block of names: they are fetched ahead.
  constexpr size_t kAhead = 8;
  const bool laidOut = !order.nameStart.empty();
  for (size_t k = from; k < to; ++k) {
    if (laidOut && k + 2 * kAhead < to) FetchAhead(&order.nameRank[order.byValue[k + 2 * kAhead]]);
    if (laidOut && k + kAhead < to) {
      const uint32_t ahead = order.nameRank[order.byValue[k + kAhead]];
      FetchAhead(&order.nameStart[ahead]);
      FetchAhead(order.nameText.data() + order.nameStart[ahead]);
    }
    const uint32_t left = order.byName[k];
    const uint32_t right = order.byValue[k];
    const std::string_view leftName = NameInOrder(order, k);
    const std::string_view rightName = NameOfEntry(order, right);
    const size_t length = ColumnLength(leftName) + ColumnLength(rightName) + 1;
    if (length > size_t(limit - out)) {
      emit(start, size_t(out - start));
      out = start;
      if (length > size_t(limit - out)) {
        // A line too long for the buffer goes out in pieces.
        char value[16];
        for (const auto& [index, name] : {std::pair{left, leftName}, std::pair{right, rightName}}) {
          PutHex4(value, order.values[index]);
          std::memcpy(value + 4, kBlanks, 6);
          emit(value, 10);
          emit(name.data(), name.size());
          if (name.size() < kNameColumn) emit(kBlanks, kNameColumn - name.size());
        }
        emit("\n", 1);
        continue;
      }
    }
    out = PutColumn(out, order.values[left], leftName);
    out = PutColumn(out, order.values[right], rightName);
    *out++ = '\n';
  }
  emit(start, size_t(out - start));
}

void AppendHeader(const Ctx& ctx, std::string& map) {
  map += "**********************************************\n";
  AppendFormat(map, "%s\tVersion %s\n", kProductName, kProductVersion);
  map += "**********************************************\n";
  map += CtimeLine(StampTime(ctx.config));
  map += "\n\n";
  AppendFormat(map, "OUTPUT FILE NAME:\t<%s>\n", ctx.config.outputFileName.c_str());
  uint16_t entry = ctx.outputFile ? uint16_t(uint32_t(ctx.outputFile->optHeader.entry)) : 0;
  AppendFormat(map, "ENTRY POINT SYMBOL:\t\"%s\" address: %04hX\n\n", ctx.config.entrySymbolName.c_str(), entry);
}

void AppendMemoryConfiguration(const Ctx& ctx, std::string& map) {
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

// The table of the members that the library search linked, when libraries
// were named; nothing otherwise. Each column is as wide as its widest entry.
void AppendLinkedMembers(const Ctx& ctx, std::string& map) {
  const std::vector<LibraryRecord>& libraries = ctx.record.libraries;
  if (libraries.empty()) return;
  const std::vector<LinkedMemberRecord>& members = ctx.record.linkedMembers;
  std::vector<std::array<std::string, 3>> rows = {{"member", "for symbol", "referenced in"},
                                                  {"------", "----------", "-------------"}};
  for (const LinkedMemberRecord& member : members)
    rows.push_back({member.file, member.symbol.empty() ? "-" : member.symbol, member.neededBy});
  size_t widths[2] = {0, 0};
  for (const auto& row : rows)
    for (size_t c = 0; c < 2; ++c) widths[c] = std::max(widths[c], row[c].size());
  map += "\nLINKED LIBRARY MEMBERS\n\n";
  for (const auto& row : rows) {
    AppendFormat(map, "%-*s%-*s%s\n", int(widths[0] + 4), row[0].c_str(), int(widths[1] + 4), row[1].c_str(),
                 row[2].c_str());
  }
  AppendFormat(map, "\n[%zu member%s linked from %zu librar%s]\n", members.size(), members.size() == 1 ? "" : "s",
               libraries.size(), libraries.size() == 1 ? "y" : "ies");
}

}  // namespace

WriteStatus WriteMapText(const Ctx& ctx, const std::string& path, MapSymbolOrder& order) {
  // Everything that needs memory first: a link that runs out of it on the
  // way leaves no file behind.
  std::string head;
  AppendHeader(ctx, head);
  AppendMemoryConfiguration(ctx, head);
  AppendLinkedMembers(ctx, head);
  AppendFormat(head, "\nGLOBAL SYMBOLS\n\n%-10s%-30s%-10s%-30s\n%-10s%-30s%-10s%-30s\n", "address", "name", "address",
               "name", "-------", "----", "-------", "----");
  std::string tail;
  AppendFormat(tail, "\n[%d global symbols]\n", int(order.listed.size()));
  if (ctx.config.reports.mapSections) AppendSectionAllocationMap(ctx, tail);
  if (ctx.config.reports.crossReference) {
    // The cross reference keeps the order of the name column. The listed
    // symbols are the main entries of the global definitions, in order.
    std::vector<const Symbol*> records;
    records.reserve(order.listed.size());
    for (const Symbol* record : ctx.symbols->definitions)
      if (record != nullptr && record->symbol != nullptr && !record->symbol->isAux) records.push_back(record);
    std::vector<const Symbol*> globalsByName;
    globalsByName.reserve(order.byName.size());
    for (uint32_t index : order.byName) globalsByName.push_back(records[index]);
    AppendCrossReference(ctx, globalsByName, tail);
  }
  const size_t count = order.listed.size();
  const size_t parts = order.textBuffers.size();
  FileWriter file;
  if (!file.Open(path)) return WriteStatus::CannotCreate;
  file.Append(head);
  if (parts > 1 && file.CanWriteAt()) {
    // The lines are shared out evenly; each part counts the bytes of its
    // own, then writes them where they belong, all parts at once.
    std::vector<size_t> first(parts + 1);
    for (size_t k = 0; k <= parts; ++k) first[k] = count * k / parts;
    std::vector<uint64_t> at(parts, 0);
    ParallelFor(parts, [&](size_t k) {
      for (size_t line = first[k]; line < first[k + 1]; ++line) at[k] += LineLength(order, line);
    });
    uint64_t next = file.Leave(size_t(std::accumulate(at.begin(), at.end(), uint64_t(0))));
    for (uint64_t& start : at) next += std::exchange(start, next);
    ParallelFor(parts, [&](size_t k) {
      PutSymbolLines(order, first[k], first[k + 1], order.textBuffers[k],
                     [&file, &at, k](const char* data, size_t size) {
                       file.WriteAt(at[k], data, size);
                       at[k] += size;
                     });
    });
  } else {
    PutSymbolLines(order, 0, count, order.textBuffers[0],
                   [&file](const char* data, size_t size) { file.Append(data, size); });
  }
  file.Append(tail);
  return file.Finish();
}

bool ReportMapWrite(Diagnostics& diag, const std::string& path, WriteStatus status) {
  // A map cut short by a full disk would pass for a complete one: it is
  // reported like a map that cannot be created, and no partial file stays.
  if (status != WriteStatus::Written) {
    diag.error(">>error : Unable to generate map file %s\n", path.c_str());
    return false;
  }
  return true;
}

bool WriteMapFile(const Ctx& ctx, Diagnostics& diag, const std::string& path) {
  MapSymbolOrder order = MapValueOrder(MapNameOrder(ctx, MapListing::Collected));
  return ReportMapWrite(diag, path, WriteMapText(ctx, path, order));
}

MapWriter::MapWriter(const Ctx& ctx) : ctx_(ctx) {
  if (ctx.config.generateMap) map_ = Beside<WriteStatus>([this] { return Work(); });
}

MapWriter::~MapWriter() {
  progress_.GiveUp();
  map_.wait();
}

WriteStatus MapWriter::Work() {
  MapSymbolOrder order = MapNameOrder(ctx_, MapListing::InputDefinitions);
  if (!progress_.WaitFor(kSymbolsCollected)) return WriteStatus::CannotCreate;
  order = MapMatchCollected(ctx_, std::move(order));
  if (!progress_.WaitFor(kSectionsPlaced)) return WriteStatus::CannotCreate;
  order = MapValueOrder(std::move(order));
  if (!progress_.WaitFor(kHeadersFinished)) return WriteStatus::CannotCreate;
  return WriteMapText(ctx_, ctx_.config.mapFileName, order);
}

void MapWriter::SymbolsCollected() { progress_.Reach(kSymbolsCollected); }
void MapWriter::SectionsPlaced() { progress_.Reach(kSectionsPlaced); }
void MapWriter::HeadersFinished() { progress_.Reach(kHeadersFinished); }

bool MapWriter::Write(Diagnostics& diag) {
  if (!map_.valid()) return true;
  return ReportMapWrite(diag, ctx_.config.mapFileName, map_.get());
}

}  // namespace qrx
