#include "driver/Driver.h"

#include <cerrno>
#include <cstdlib>
#include <new>
#include <unistd.h>

#include "base/Report.h"
#include "base/Status.h"
#include "cmdfile/CommandFile.h"
#include "coff/ObjectReader.h"
#include "coff/OutputWriter.h"
#include "driver/Options.h"
#include "driver/OutputNames.h"
#include "driver/PhaseStats.h"
#include "link/Allocation.h"
#include "link/OutputHeaders.h"
#include "link/OutputSymbols.h"
#include "link/SectionMerging.h"
#include "link/SymbolTable.h"
#include "map/MapFile.h"

namespace qrx {

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitNoWorkingDirectory = 3;
// What the steps before the link proper return when the run goes on.
constexpr int kGoOn = -1;

void PrintErrorPart(LinkContext& ctx) {
  if (ctx.errorCount == 1)
    Report(ctx, "%d Error, ", ctx.errorCount);
  else
    Report(ctx, "%d Errors, ", ctx.errorCount);
}

void PrintCommandFileSummary(LinkContext& ctx) {
  PrintErrorPart(ctx);
  if (ctx.warningCount == 1)
    Report(ctx, "%d Warning\nErrors in command file - Linker aborted\nCan't generate output file\n", ctx.warningCount);
  else
    Report(ctx, "%d Warnings\nErrors in command file - Linker aborted\nCan't generate output file\n", ctx.warningCount);
}

void PrintLinkErrorSummary(LinkContext& ctx) {
  PrintErrorPart(ctx);
  if (ctx.warningCount == 1)
    Report(ctx, "%d Warning\n>>errors - Linker aborted\n", ctx.warningCount);
  else
    Report(ctx, "%d Warnings\n>>errors - Linker aborted\n", ctx.warningCount);
}

void PrintSuccessSummary(LinkContext& ctx) {
  if (ctx.warningCount == 0)
    Report(ctx, "No Errors, No Warnings\n");
  else if (ctx.warningCount == 1)
    Report(ctx, "No Errors, %d Warning\n", ctx.warningCount);
  else
    Report(ctx, "No Errors, %d Warnings\n", ctx.warningCount);
}

bool WorkingDirectoryAvailable() {
  // No fixed buffer: a deep working directory is not a failure.
  char* cwd = getcwd(nullptr, 0);
  if (!cwd && errno == ENOMEM) throw std::bad_alloc();
  if (!cwd) return false;
  std::free(cwd);
  return true;
}

// SOURCE_DATE_EPOCH, when it holds a decimal number of seconds, fixes the
// time stamps so that a link can be reproduced byte for byte.
std::optional<int64_t> SourceDateEpoch() {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (!text || !*text) return std::nullopt;
  int64_t seconds = 0;
  for (const char* p = text; *p; ++p) {
    if (*p < '0' || *p > '9') return std::nullopt;
    seconds = seconds * 10 + (*p - '0');
    if (seconds > int64_t(0xFFFFFFFF)) return std::nullopt;
  }
  return seconds;
}

// Stops the run: the state is released and the status handed back.
int Stop(LinkContext& ctx, int status) {
  ReleaseLinkState(ctx);
  return status;
}

// Stops the run after its summary line, which --stats follows.
int Finish(LinkContext& ctx, PhaseStats& stats, int status) {
  ReleaseLinkState(ctx);
  stats.Lap(ctx, "release");
  if (stats.Enabled()) stats.Print(ctx);
  return status;
}

// Takes one scanned switch into the settings. False when its value is refused
// (the usage text has been printed).
bool ApplySwitch(LinkContext& ctx, int code, const std::string& value) {
  switch (code) {
    case 'e':
      if (!SetEntrySymbol(ctx.settings, value)) {
        // Cut like an over-long name in the command file; not counted.
        Report(ctx, ">>warning: Symbol name too long\n");
      }
      return true;
    case 'f':
      if (!ConvertFillValue(value, ctx.settings.fillValue)) {
        PrintUsage(ctx, kUsageInvalidFill, value);
        return false;
      }
      return true;
    case 'm': {
      std::array<uint16_t, 4> values{};
      if (!ConvertLayoutValues(value, values)) {
        PrintUsage(ctx, kUsagePlain, value);
        return false;
      }
      ctx.settings.defaultLayoutRequested = true;
      ctx.settings.layoutStart = values[0];
      ctx.settings.layoutLength = values[1];
      ctx.settings.uvarsStart = values[2];
      ctx.settings.uvarsLength = values[3];
      return true;
    }
    case 'n': {
      uint16_t start = 0;
      if (!ConvertSymbolStart(value, start)) {
        PrintUsage(ctx, kUsagePlain, value);
        return false;
      }
      ctx.settings.symbolStart = start;
      return true;
    }
    case 'o':
      ctx.settings.outputFileName = value;
      return true;
    case kArgStats:
      // A long option of the command line alone.
      ctx.settings.printStats = true;
      return true;
    default:
      if (SetSwitch(ctx.settings, char(code))) return true;
      PrintUsage(ctx, kUsageInvalidSwitch, value);
      return false;
  }
}

// Steps 1 to 4: the command line. Returns kGoOn to go on, else the exit status.
int ScanCommandLine(LinkContext& ctx, int argc, char** argv) {
  int index = 1;
  std::string value;
  while (index < argc) {
    std::string argument = argv[index];
    int code = ScanArgument(index, argc, argv, value);
    switch (code) {
      case kArgCommandFile:
        if (!ctx.settings.commandFileName.empty()) {
          Report(ctx, ">>error : more than one linker command file\n");
          return Stop(ctx, kExitFailure);
        }
        ctx.settings.commandFileName = value;
        break;
      case kArgObjectFile:
        AddObjectFile(ctx, value);
        break;
      case kArgHelp:
        PrintUsage(ctx, kUsagePlain, value);
        return Stop(ctx, kExitSuccess);
      case kArgRejected:
        PrintUsage(ctx, kUsageInvalidSwitch, argument);
        return Stop(ctx, kExitFailure);
      default:
        if (!ApplySwitch(ctx, code, value)) return Stop(ctx, kExitFailure);
        break;
    }
  }
  return kGoOn;
}

// Step 7: the command file. Returns kGoOn to go on, else the exit status.
int ReadCommandFile(LinkContext& ctx, PhaseStats& stats) {
  if (ctx.settings.defaultLayoutRequested || ctx.settings.commandFileName.empty()) return kGoOn;
  FILE* input = std::fopen(ctx.settings.commandFileName.c_str(), "r");
  if (!input) {
    Report(ctx, "Unable to open linker command file %s\n", ctx.settings.commandFileName.c_str());
    return Stop(ctx, kExitFailure);
  }
  int parsed = ParseCommandFile(ctx, input);
  std::fclose(input);
  if (parsed != kStatusOk || ctx.errorCount != 0) {
    stats.Lap(ctx, "command file");
    PrintCommandFileSummary(ctx);
    return Finish(ctx, stats, kExitFailure);
  }
  return kGoOn;
}

// The phases in order, from the command line to the summary line.
int RunPhases(LinkContext& ctx, int argc, char** argv) {
  if (argc < 2) {
    PrintUsage(ctx, kUsagePlain, "");
    return kExitFailure;
  }
  if (!WorkingDirectoryAvailable()) {
    PrintUsage(ctx, kUsagePlain, "");
    return kExitNoWorkingDirectory;
  }
  if (!ctx.settings.fixedTime) ctx.settings.fixedTime = SourceDateEpoch();

  // Times from here on, when --stats asks for them.
  PhaseStats stats;
  if (int status = ScanCommandLine(ctx, argc, argv); status != kGoOn) return status;
  if (ctx.settings.printStats) stats.Enable();
  stats.Lap(ctx, "command line", DescribeCommandLine);

  // The banner is printed whatever -q says.
  Report(ctx, "Orvanel Linker\tVersion 2.0\n");
  Report(ctx, "%s", kNoticeLine);

  // The command file's switches and object files come after the command line's.
  ctx.commandFileLine = 1;
  if (int status = ReadCommandFile(ctx, stats); status != kGoOn) return status;

  // Accept the command file's layout, or build a default one.
  ctx.errorCount = 0;
  uint16_t symbolStart = ctx.settings.symbolStart ? *ctx.settings.symbolStart : ctx.settings.layoutStart;
  if (SetUpDefaultLayout(ctx, ctx.settings.defaultLayoutRequested, ctx.settings.layoutStart, ctx.settings.layoutLength, ctx.settings.uvarsStart,
                         ctx.settings.uvarsLength, symbolStart) != kStatusOk) {
    stats.Lap(ctx, "command file");
    PrintCommandFileSummary(ctx);
    return Finish(ctx, stats, kExitFailure);
  }
  stats.Lap(ctx, "command file", DescribeCommandFile);

  // Read every object file; a file that cannot be read ends the link.
  if (ReadObjectFiles(ctx) != kStatusOk) return Stop(ctx, kExitFailure);
  stats.Lap(ctx, "read", DescribeInputFiles);
  // Same-named sections become one output section.
  if (MergeSections(ctx) != kStatusOk) return Stop(ctx, kExitFailure);
  stats.Lap(ctx, "merge", DescribeMerge);
  // Resolve globals across files; multiple definitions are counted and
  // reported with the undefined symbols below.
  (void)CollectSymbols(ctx);
  stats.Lap(ctx, "collect symbols", DescribeSymbols);
  // The output symbol table, and relocation entries that index it.
  if (BuildOutputSymbolTable(ctx) != kStatusOk) return Stop(ctx, kExitFailure);
  RemapRelocationSymbols(ctx);
  stats.Lap(ctx, "output symbol table", DescribeOutputSymbols);
  // Place every section in its block and patch the relocated fields.
  if (AllocateSections(ctx) != kStatusOk) return Stop(ctx, kExitFailure);
  stats.Lap(ctx, "allocate and relocate", DescribeAllocation);

  (void)ReportUndefinedSymbols(ctx);
  stats.Lap(ctx, "undefined symbols");
  if (ctx.errorCount != 0) {
    PrintLinkErrorSummary(ctx);
    return Finish(ctx, stats, kExitFailure);
  }

  // Complete the headers and the symbol table, then write the executable.
  ctx.errorCount = 0;
  FillOptionalHeader(ctx);
  FinishSectionHeaders(ctx);
  AddSectionEndSymbols(ctx);
  BuildOutputStringTable(ctx);
  LayOutOutputFile(ctx);
  if (ctx.settings.outputFileName.empty()) ctx.settings.outputFileName = "a.out";
  const std::string mapName = DeriveMapFileName(ctx.settings.outputFileName);
  // Neither file may replace an input, the command file or the other one.
  if (CheckOutputNames(ctx, ctx.settings.outputFileName, ctx.settings.generateMap ? &mapName : nullptr) !=
      kStatusOk) {
    PrintLinkErrorSummary(ctx);
    return Finish(ctx, stats, kExitFailure);
  }
  (void)WriteOutputFile(ctx, ctx.settings.outputFileName);
  stats.Lap(ctx, "write output", DescribeOutputFile);

  // The map is written whatever became of the executable.
  if (ctx.settings.generateMap) {
    (void)WriteMapFile(ctx, mapName);
    stats.Lap(ctx, "write map", DescribeMapFile);
  }

  if (ctx.errorCount != 0) {
    PrintLinkErrorSummary(ctx);
    return Finish(ctx, stats, kExitFailure);
  }
  PrintSuccessSummary(ctx);
  return Finish(ctx, stats, kExitSuccess);
}

}  // namespace

int RunLinker(LinkContext& ctx, int argc, char** argv) {
  // A phase that cannot get the memory it needs ends the link here, with
  // a word, whatever phase it was; the reader handles its own.
  try {
    return RunPhases(ctx, argc, argv);
  } catch (const std::bad_alloc&) {
    ReportError(ctx, ">>fatal error : out of memory\n");
    return Stop(ctx, kExitFailure);
  }
}

}  // namespace qrx
