#include "driver/Driver.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>

#include "base/FileWriting.h"
#include "base/Report.h"
#include "base/Status.h"
#include "cmdfile/CommandFile.h"
#include "coff/ObjectReader.h"
#include "coff/OutputWriter.h"
#include "base/Parallel.h"
#include "driver/DependencyFile.h"
#include "driver/Options.h"
#include "driver/OutputNames.h"
#include "driver/PhaseStats.h"
#include "driver/ResponseFiles.h"
#include "link/Allocation.h"
#include "link/OutputHeaders.h"
#include "link/OutputSymbols.h"
#include "link/SectionMerging.h"
#include "link/SymbolTable.h"
#include "report/HtmlReport.h"
#include "report/LinkReport.h"
#include "report/MapFile.h"
#include "report/MemoryUsage.h"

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
    case kArgPrintMemoryUsage:
      ctx.settings.reports.printMemoryUsage = true;
      return true;
    case kArgMapSections:
      ctx.settings.reports.mapSections = true;
      return true;
    case kArgCrossReference:
      ctx.settings.reports.crossReference = true;
      return true;
    case kArgReport:
      ctx.settings.reports.reportFile = value;
      return true;
    case kArgReportHtml:
      ctx.settings.reports.reportHtmlFile = value;
      return true;
    case kArgDependencyFile:
      ctx.settings.reports.dependencyFile = value;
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
      case kArgLongHelp:
        PrintLongUsage(ctx);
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

// The command file took part in the link unless -M set it aside.
bool CommandFileRead(const LinkContext& ctx) {
  return !ctx.settings.defaultLayoutRequested && !ctx.settings.commandFileName.empty();
}

bool WriteReportFile(LinkContext& ctx, const nlohmann::json& report, const std::string& path) {
  const std::string text = LinkReportText(report) + "\n";
  if (WriteWholeFile(path, text.data(), text.size()) != WriteStatus::Written) {
    ReportError(ctx, ">>error : Unable to generate report file %s\n", path.c_str());
    return false;
  }
  return true;
}

bool WriteDependencyFile(LinkContext& ctx, const std::string& path) {
  std::vector<std::string> prerequisites;
  auto add = [&](const std::string& name) {
    for (const std::string& known : prerequisites)
      if (known == name) return;
    prerequisites.push_back(name);
  };
  for (const std::string& name : ctx.settings.objectFileNames) add(name);
  if (CommandFileRead(ctx)) add(ctx.settings.commandFileName);
  const std::string text = FormatDependencyFile(ctx.settings.outputFileName, prerequisites);
  if (WriteWholeFile(path, text.data(), text.size()) != WriteStatus::Written) {
    ReportError(ctx, ">>error : Unable to generate dependency file %s\n", path.c_str());
    return false;
  }
  return true;
}

// Every report a long option asked for, from what the link knows as it ends
// with `status`. A report that cannot be written counts an error.
void WriteRequestedReports(LinkContext& ctx, int status) {
  ctx.record.exitStatus = status;
  const std::string& output = ctx.settings.outputFileName;
  ctx.record.mapFile = DeriveMapFileName(output.empty() ? "a.out" : output);
  // The report's data, built once for every report drawn from it.
  std::optional<nlohmann::json> report;
  auto data = [&]() -> const nlohmann::json& {
    if (!report) report = BuildLinkReport(ctx);
    return *report;
  };
  if (!ctx.settings.reports.reportFile.empty()) (void)WriteReportFile(ctx, data(), ctx.settings.reports.reportFile);
  if (!ctx.settings.reports.reportHtmlFile.empty())
    (void)WriteHtmlReport(ctx, data(), ctx.settings.reports.reportHtmlFile);
  // Only a finished output depends on its inputs; Make and Ninja read the
  // file only after a successful command anyway.
  if (status == kExitSuccess && !ctx.settings.reports.dependencyFile.empty())
    (void)WriteDependencyFile(ctx, ctx.settings.reports.dependencyFile);
}

enum class Summary { None, Link };

// Every exit at or after reading the object files comes through here, so
// that each requested report is written on every one of them: the reports,
// then the summary line (when the exit has one), then the memory usage
// table, then the state is released.
int EndLink(LinkContext& ctx, PhaseStats& stats, LinkPhase stoppedAt, Summary summary) {
  ctx.record.stoppedAt = stoppedAt;
  int status = stoppedAt == LinkPhase::None && ctx.errorCount == 0 ? kExitSuccess : kExitFailure;
  WriteRequestedReports(ctx, status);
  if (ctx.errorCount != 0) status = kExitFailure;  // a report that could not be written
  if (summary == Summary::Link) {
    if (status == kExitSuccess)
      PrintSuccessSummary(ctx);
    else
      PrintLinkErrorSummary(ctx);
  }
  // Before allocation no block holds anything worth a table.
  if (ctx.settings.reports.printMemoryUsage && ctx.record.allocationStarted)
    Report(ctx, "%s", FormatMemoryUsage(ComputeMemoryUsage(ctx)).c_str());
  // A fatal stop has no summary line for --stats to follow.
  return summary == Summary::Link ? Finish(ctx, stats, status) : Stop(ctx, status);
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
  // @FILE arguments stand for the words of FILE.
  std::vector<std::string> arguments(argv, argv + argc);
  if (!ExpandResponseFiles(ctx, arguments, ctx.record.commandLine)) return Stop(ctx, kExitFailure);
  std::vector<char*> expanded;
  for (std::string& argument : ctx.record.commandLine) expanded.push_back(argument.data());
  expanded.push_back(nullptr);
  if (expanded.size() < 3) {
    // Response files that hold no words leave nothing to link.
    PrintUsage(ctx, kUsagePlain, "");
    return Stop(ctx, kExitFailure);
  }
  if (int status = ScanCommandLine(ctx, int(expanded.size()) - 1, expanded.data()); status != kGoOn) return status;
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
  if (SetUpDefaultLayout(ctx, ctx.settings.defaultLayoutRequested, ctx.settings.layoutStart, ctx.settings.layoutLength,
                         ctx.settings.uvarsStart, ctx.settings.uvarsLength, symbolStart) != kStatusOk) {
    stats.Lap(ctx, "command file");
    PrintCommandFileSummary(ctx);
    return Finish(ctx, stats, kExitFailure);
  }
  stats.Lap(ctx, "command file", DescribeCommandFile);

  // The reports are written on failure too, so their names are checked
  // before anything is read or written; a refused name leaves no report.
  {
    const std::string& named = ctx.settings.outputFileName;
    const std::string outputName = named.empty() ? "a.out" : named;
    const std::string mapName = DeriveMapFileName(outputName);
    if (CheckReportNames(ctx, outputName, ctx.settings.generateMap ? &mapName : nullptr) != kStatusOk)
      return Stop(ctx, kExitFailure);
  }

  // From here on every exit goes through EndLink, which writes the reports.
  // Read every object file; a file that cannot be read ends the link.
  if (ReadObjectFiles(ctx) != kStatusOk) return EndLink(ctx, stats, LinkPhase::Read, Summary::None);
  stats.Lap(ctx, "read", DescribeInputFiles);
  // Same-named sections become one output section.
  if (MergeSections(ctx) != kStatusOk) return EndLink(ctx, stats, LinkPhase::Merge, Summary::None);
  stats.Lap(ctx, "merge", DescribeMerge);
  // The map is worked out on one thread beside the phases, each step as soon
  // as what it reads is settled: the name column while the symbols are
  // collected (the names are known once the files are read), the value
  // column once the sections are placed, and the text once the headers are
  // finished. Every exit below stops it and waits, as the state it reads is
  // released on the way out.
  enum MapStage { kSymbolsCollected = 1, kSectionsPlaced, kHeadersFinished };
  Progress mapProgress;
  std::string mapName;
  Beside<WriteStatus> map;
  if (ctx.settings.generateMap) {
    map = Beside<WriteStatus>([&ctx, &mapProgress, &mapName] {
      MapSymbolOrder order = MapNameOrder(ctx, MapListing::InputDefinitions);
      if (!mapProgress.WaitFor(kSymbolsCollected)) return WriteStatus::CannotCreate;
      order = MapMatchCollected(ctx, std::move(order));
      if (!mapProgress.WaitFor(kSectionsPlaced)) return WriteStatus::CannotCreate;
      order = MapValueOrder(std::move(order));
      if (!mapProgress.WaitFor(kHeadersFinished)) return WriteStatus::CannotCreate;
      return WriteMapText(ctx, mapName, order);
    });
  }
  auto endLink = [&](LinkPhase stoppedAt, Summary summary) {
    mapProgress.GiveUp();
    map.wait();
    return EndLink(ctx, stats, stoppedAt, summary);
  };
  // Resolve globals across files; multiple definitions are counted and
  // reported with the undefined symbols below.
  (void)CollectSymbols(ctx);
  // Every name is resolved now and none is looked up again: the resolution
  // table goes before the output is built.
  ctx.globalNames.Reset();
  mapProgress.Reach(kSymbolsCollected);
  stats.Lap(ctx, "collect symbols", DescribeSymbols);
  // The output symbol table, and relocation entries that index it.
  if (BuildOutputSymbolTable(ctx) != kStatusOk) return endLink(LinkPhase::Symbols, Summary::None);
  RemapRelocationSymbols(ctx);
  stats.Lap(ctx, "output symbol table", DescribeOutputSymbols);
  // Place every section in its block and patch the relocated fields.
  if (AllocateSections(ctx) != kStatusOk) return endLink(LinkPhase::Allocate, Summary::None);
  mapProgress.Reach(kSectionsPlaced);
  stats.Lap(ctx, "allocate and relocate", DescribeAllocation);

  (void)ReportUndefinedSymbols(ctx);
  stats.Lap(ctx, "undefined symbols");
  if (ctx.errorCount != 0) return endLink(LinkPhase::Resolve, Summary::Link);

  // Complete the headers and the symbol table, then write the executable.
  ctx.errorCount = 0;
  FillOptionalHeader(ctx);
  ctx.record.headersFilled = true;
  AddSectionEndSymbols(ctx);
  BuildOutputStringTable(ctx);
  LayOutOutputFile(ctx);
  if (ctx.settings.outputFileName.empty()) ctx.settings.outputFileName = "a.out";
  mapName = DeriveMapFileName(ctx.settings.outputFileName);
  // Neither file may replace an input, the command file or the other one.
  if (CheckOutputNames(ctx, ctx.settings.outputFileName, ctx.settings.generateMap ? &mapName : nullptr) != kStatusOk)
    return endLink(LinkPhase::Write, Summary::Link);
  // The map is written whatever becomes of the executable, and at the same
  // time: it reads only what the writer leaves alone, and its outcome is
  // reported after the executable's, as when the two are written in turn.
  mapProgress.Reach(kHeadersFinished);
  const bool written = WriteOutputFile(ctx, ctx.settings.outputFileName);
  stats.Lap(ctx, "write output", DescribeOutputFile);
  bool mapped = true;
  if (map.valid()) {
    mapped = ReportMapWrite(ctx, mapName, map.get());
    stats.Lap(ctx, "write map", DescribeMapFile);
  }

  LinkPhase failed = LinkPhase::None;
  if (!written) {
    failed = LinkPhase::Write;
  } else if (!mapped) {
    failed = LinkPhase::Map;
  }
  return endLink(failed, Summary::Link);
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
