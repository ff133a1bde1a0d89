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

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "base/FileWriting.h"
#include "base/Report.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "map/InsertionOrder.h"

namespace qrx {

namespace {

void Appendf(std::string& out, const char* format, ...) QRX_PRINTF(2, 3);

void Appendf(std::string& out, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list measure;
  va_copy(measure, args);
  int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length > 0) {
    size_t start = out.size();
    out.resize(start + size_t(length) + 1);
    std::vsnprintf(&out[start], size_t(length) + 1, format, args);
    out.resize(start + size_t(length));
  }
  va_end(args);
}

constexpr char kDays[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr char kMonths[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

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
  Appendf(line, "%.3s %.3s%3d %.2d:%.2d:%.2d %lld\n", kDays[local.tm_wday], kMonths[local.tm_mon],
          local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, (long long)local.tm_year + 1900);
  return line;
}

// Names compare byte by byte after tolower, unsigned; a name that begins
// another comes first. `a` and `b` are already folded.
int CompareFoldedNames(const std::string& a, const std::string& b) {
  size_t common = a.size() < b.size() ? a.size() : b.size();
  int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (order != 0) return order;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

struct ListedSymbol {
  const CSymbol* symbol;
  std::string foldedName;
  uint16_t value;  // the low 16 bits of n_value
};

// The main entries of GlobalDefinitions, in their order; the records of
// auxiliary entries are not listed.
std::vector<ListedSymbol> CollectListedSymbols(const LinkContext& ctx) {
  std::vector<ListedSymbol> listed;
  for (size_t i = 0; i < ctx.GlobalDefinitions->size(); ++i) {
    const CLinkerSymbol* record = ctx.GlobalDefinitions[i];
    if (record == nullptr || record->symbol == nullptr || record->symbol->isAux) continue;
    const CSymbol* symbol = record->symbol;
    listed.push_back({symbol, FoldName(symbol->name), uint16_t(uint32_t(symbol->entry.n_value))});
  }
  return listed;
}

void AppendHeader(const LinkContext& ctx, std::string& map) {
  map += "**********************************************\n";
  map += "Orvanel Linker\tVersion 2.0\n";
  map += "**********************************************\n";
  map += CtimeLine(ctx.CurrentTime());
  map += "\n\n";
  Appendf(map, "OUTPUT FILE NAME:\t<%s>\n", ctx.settings.outputFileName.c_str());
  uint16_t entry = ctx.outputFile ? uint16_t(uint32_t(ctx.outputFile->optHeader.entry)) : 0;
  Appendf(map, "ENTRY POINT SYMBOL:\t\"%s\" address: %04hX\n\n", ctx.settings.entrySymbolName.c_str(), entry);
}

void AppendMemoryConfiguration(const LinkContext& ctx, std::string& map) {
  Appendf(map, "MEMORY CONFIGURATION\n\n          %-10s%-10s%-10s\n          %-10s%-10s%-10s\n", "name",
          "origin", "length", "----", "------", "------");
  for (const auto& page : ctx.memory->memoryPages) {
    Appendf(map, "PAGE %2d:  ", page->page);
    bool first = true;
    for (const auto& block : page->blocks) {
      // Names of later blocks line up with the first one, under "name".
      if (!first) map += "          ";
      Appendf(map, "%-10s%04hX      %04hX\n", block->name.c_str(), block->origin, block->length);
      first = false;
    }
    map += "\n";
  }
}

void AppendGlobalSymbols(const LinkContext& ctx, std::string& map) {
  Appendf(map, "\nGLOBAL SYMBOLS\n\n%-10s%-30s%-10s%-30s\n%-10s%-30s%-10s%-30s\n", "address", "name", "address",
          "name", "-------", "----", "-------", "----");
  std::vector<ListedSymbol> listed = CollectListedSymbols(ctx);
  std::vector<size_t> byName = BinaryInsertionOrder(listed.size(), [&](size_t a, size_t b) {
    return CompareFoldedNames(listed[a].foldedName, listed[b].foldedName);
  });
  std::vector<size_t> byValue = BinaryInsertionOrder(
      listed.size(), [&](size_t a, size_t b) { return int(listed[a].value) - int(listed[b].value); });
  for (size_t i = 0; i < listed.size(); ++i) {
    const ListedSymbol& left = listed[byName[i]];
    const ListedSymbol& right = listed[byValue[i]];
    Appendf(map, "%04hX      %-30s%04hX      %-30s\n", left.value, left.symbol->name.c_str(), right.value,
            right.symbol->name.c_str());
  }
  Appendf(map, "\n[%d global symbols]\n", int(listed.size()));
}

}  // namespace

bool WriteMapFile(LinkContext& ctx, const std::string& path) {
  std::string map;
  AppendHeader(ctx, map);
  AppendMemoryConfiguration(ctx, map);
  AppendGlobalSymbols(ctx, map);
  // A map cut short by a full disk would pass for a complete one: it is
  // reported like a map that cannot be created, and no partial file stays.
  if (WriteWholeFile(path, map.data(), map.size()) != WriteStatus::Written) {
    ReportError(ctx, ">>error : Unable to generate map file %s\n", path.c_str());
    return false;
  }
  return true;
}

}  // namespace qrx
