/*
 * Times the phases of a link and prints one line per phase with a summary of what it handled.
 * Ending a phase stores its name, its elapsed milliseconds and the text its describer builds from
 * the context; Print later writes the stored entries in the order the phases ended, then their
 * sum. The describers only read the context, so each must run while the data it counts is in the
 * state its phase left.
 */
#include "driver/PhaseStats.h"

#include <sys/stat.h>

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <utility>

#include "base/Diagnostics.h"
#include "cmdfile/SectionRules.h"
#include "coff/ObjectModel.h"
#include "driver/Options.h"
#include "link/LinkerSymbols.h"

namespace qrx {

void PhaseStats::Phase::End() {
  // Clearing the pointer first makes End() a one-time act: the destructor calls it again after an
  // explicit End(), and that call finds null.
  PhaseStats* stats = std::exchange(stats_, nullptr);
  // Enabled is tested here and not at construction, so a phase begun before Enable() still gets
  // its line if it ends afterwards.
  if (!stats || !stats->enabled_) return;
  // The clock is read before the describer runs, so counting is not charged to the phase.
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_).count();
  // The entry keeps the name as a bare pointer, so the name must live until Print.
  stats->entries_.push_back({name_, ms, describe_ ? describe_(ctx_) : std::string()});
}

void PhaseStats::Print(Diagnostics& diag) const {
  double total = 0;
  for (const Entry& e : entries_) {
    total += e.milliseconds;
    if (e.handled.empty())
      diag.print("stats: %-22s%10.3f ms\n", e.phase, e.milliseconds);
    else
      diag.print("stats: %-22s%10.3f ms  %s\n", e.phase, e.milliseconds, e.handled.c_str());
  }
  // The total is the sum of the lines above, so time spent between phases or in describers is not
  // in it.
  diag.print("stats: %-22s%10.3f ms\n", "total", total);
}

namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char* format, ...) {
  // Longer text is cut to 255 characters, still terminated.
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  return line;
}

// "1 file", "2 files".
std::string Count(uintmax_t n, const char* one, const char* many) {
  return Format("%" PRIuMAX " %s", n, n == 1 ? one : many);
}

size_t SectionsOf(const Ctx& ctx) {
  size_t n = 0;
  for (const auto& file : ctx.inputFiles) n += file->sections.size();
  return n;
}

size_t RelocationsOf(const SectionTable& sections) {
  size_t n = 0;
  for (const auto& section : sections) n += section->RelocationCount();
  return n;
}

// The size of a file just written; 0 when it is not there.
uintmax_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? uintmax_t(st.st_size) : 0;
}

}  // namespace

std::string DescribeCommandLine(const Ctx& ctx) {
  return Count(ctx.config.objectFileNames.size(), "object file", "object files");
}

std::string DescribeCommandFile(const Ctx& ctx) {
  // A command file may be named yet left unread when the default layout is requested; it then
  // counts as "0 files".
  const bool read = !ctx.config.defaultLayoutRequested && !ctx.config.commandFileName.empty();
  return Count(read ? 1 : 0, "file", "files") + ", " +
         Count(ctx.memory->rules.size(), "section rule", "section rules") + ", " +
         Count(ctx.config.objectFileNames.size(), "object file", "object files") + " in all";
}

std::string DescribeInputFiles(const Ctx& ctx) {
  size_t symbols = 0, relocations = 0;
  for (const auto& file : ctx.inputFiles) {
    symbols += file->symbols.size();
    relocations += RelocationsOf(file->sections);
  }
  std::string handled = Count(ctx.inputFiles.size(), "file", "files") + ", " +
                        Count(SectionsOf(ctx), "section", "sections") + ", " + Count(symbols, "symbol", "symbols") +
                        ", " + Count(relocations, "relocation entry", "relocation entries");
  // Counted as the reader's warnings report them, right after the files are read.
  uintmax_t unapplied = 0;
  // Each record carries its own count, so records of 3 and 2 add " (5 not applied)".
  for (const UnappliedRelocations& entries : ctx.record.unappliedRelocations) unapplied += entries.count;
  if (unapplied != 0) handled += Format(" (%" PRIuMAX " not applied)", unapplied);
  return handled;
}

std::string DescribeMerge(const Ctx& ctx) {
  const size_t outputs = ctx.outputFile ? ctx.outputFile->sections.size() : 0;
  return Count(SectionsOf(ctx), "section", "sections") + " into " + Count(outputs, "output section", "output sections");
}

std::string DescribeSymbols(const Ctx& ctx) {
  size_t symbols = 0;
  for (const auto& file : ctx.inputFiles) symbols += file->symbols.size();
  return Count(symbols, "symbol", "symbols") + ", " +
         Count(ctx.symbols->definitions.size(), "global definition", "global definitions");
}

std::string DescribeOutputSymbols(const Ctx& ctx) {
  return Count(ctx.outputFile ? ctx.outputFile->symbols.size() : 0, "symbol", "symbols");
}

std::string DescribeAllocation(const Ctx& ctx) {
  // An empty text makes Print use the short form, with the time alone.
  if (!ctx.outputFile) return std::string();
  return Count(ctx.outputFile->sections.size(), "section", "sections") + ", " +
         Count(RelocationsOf(ctx.outputFile->sections), "relocation entry", "relocation entries");
}

std::string DescribeOutputFile(const Ctx& ctx) {
  // The file may not be in its place yet: the writer counted its bytes.
  return Count(ctx.record.outputBytes, "byte", "bytes");
}

std::string DescribeMapFile(const Ctx& ctx) { return Count(FileSize(ctx.config.mapFileName), "byte", "bytes"); }

}  // namespace qrx
