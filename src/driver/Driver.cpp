#include "driver/Driver.h"

#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <new>
#include <optional>

#include "base/Diagnostics.h"
#include "base/FileWriting.h"
#include "base/Parallel.h"
#include "base/Product.h"
#include "base/Status.h"
#include "cmdfile/CommandFile.h"
#include "coff/ObjectReader.h"
#include "coff/OutputWriter.h"
#include "driver/DependencyFile.h"
#include "driver/Options.h"
#include "driver/OutputNames.h"
#include "driver/PhaseStats.h"
#include "driver/ResponseFiles.h"
#include "link/Allocation.h"
#include "link/Libraries.h"
#include "link/OutputHeaders.h"
#include "link/OutputSymbols.h"
#include "link/Relocation.h"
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

// What a step before the link proper returns: the run's exit status when it
// ends the run there, nothing when the run goes on.
using Exit = std::optional<int>;

void PrintErrorPart(Ctx& ctx) {
  // The count holds warnings under --fatal-warnings: say why, as compilers do.
  if (ctx.diag.warningsCountedAsErrors() != 0) ctx.diag.print("Warnings treated as errors (--fatal-warnings)\n");
  if (ctx.diag.errors() == 1)
    ctx.diag.print("%d Error, ", ctx.diag.errors());
  else
    ctx.diag.print("%d Errors, ", ctx.diag.errors());
}

void PrintCommandFileSummary(Ctx& ctx) {
  PrintErrorPart(ctx);
  if (ctx.diag.warnings() == 1)
    ctx.diag.print("%d Warning\nErrors in command file - Linker aborted\nCan't generate output file\n",
                   ctx.diag.warnings());
  else
    ctx.diag.print("%d Warnings\nErrors in command file - Linker aborted\nCan't generate output file\n",
                   ctx.diag.warnings());
}

void PrintLinkErrorSummary(Ctx& ctx) {
  PrintErrorPart(ctx);
  if (ctx.diag.warnings() == 1)
    ctx.diag.print("%d Warning\n>>errors - Linker aborted\n", ctx.diag.warnings());
  else
    ctx.diag.print("%d Warnings\n>>errors - Linker aborted\n", ctx.diag.warnings());
}

void PrintSuccessSummary(Ctx& ctx) {
  if (ctx.diag.warnings() == 0)
    ctx.diag.print("No Errors, No Warnings\n");
  else if (ctx.diag.warnings() == 1)
    ctx.diag.print("No Errors, %d Warning\n", ctx.diag.warnings());
  else
    ctx.diag.print("No Errors, %d Warnings\n", ctx.diag.warnings());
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
int Stop(Ctx& ctx, int status) {
  ReleaseLinkState(ctx);
  return status;
}

// Stops the run after its summary line, which --stats follows.
int Finish(Ctx& ctx, PhaseStats& stats, int status) {
  {
    PhaseStats::Phase phase(stats, ctx, "release");
    ReleaseLinkState(ctx);
  }
  if (stats.Enabled()) stats.Print(ctx.diag);
  return status;
}

// --memory-budget BLOCK=LIMIT: checked here, before anything is read, so that
// a mistyped budget costs no link. False, with the reason printed, when the
// text is refused.
bool AddMemoryBudget(Ctx& ctx, Config& config, const std::string& text) {
  MemoryBudget budget;
  budget.text = text;
  switch (ParseBlockLimit(text, true, budget.limit)) {
    case LimitProblem::None:
      config.reports.memoryBudgets.push_back(std::move(budget));
      return true;
    case LimitProblem::NoBlock:
      ctx.diag.print(">>error : --memory-budget %s names no block (BLOCK=LIMIT or PAGE:BLOCK=LIMIT)\n", text.c_str());
      return false;
    case LimitProblem::BadPage:
      ctx.diag.print(">>error : --memory-budget %s: the page before ':' is not a page number\n", text.c_str());
      return false;
    case LimitProblem::PercentOver100:
      ctx.diag.print(">>error : --memory-budget %s: a percentage over 100\n", text.c_str());
      return false;
    case LimitProblem::BadLimit:
    case LimitProblem::PercentAllowed:
      break;
  }
  ctx.diag.print(">>error : --memory-budget %s: LIMIT is not a number of words or a percentage\n", text.c_str());
  return false;
}

// Takes one scanned switch into the settings. False when its value is refused
// (the usage text has been printed).
bool ApplySwitch(Ctx& ctx, Config& config, int code, const std::string& value) {
  switch (code) {
    case 'e':
      if (!SetEntrySymbol(config, value)) {
        // Cut like an over-long name in the command file; not counted.
        ctx.diag.print(">>warning: Symbol name too long\n");
      }
      return true;
    case 'f':
      if (!ConvertFillValue(value, config.fillValue)) {
        PrintUsage(ctx.diag, kUsageInvalidFill, value);
        return false;
      }
      return true;
    case 'm': {
      std::array<uint16_t, 4> values{};
      if (!ConvertLayoutValues(value, values)) {
        PrintUsage(ctx.diag, kUsagePlain, value);
        return false;
      }
      config.defaultLayoutRequested = true;
      config.layoutStart = values[0];
      config.layoutLength = values[1];
      config.uvarsStart = values[2];
      config.uvarsLength = values[3];
      return true;
    }
    case 'n': {
      uint16_t start = 0;
      if (!ConvertSymbolStart(value, start)) {
        PrintUsage(ctx.diag, kUsagePlain, value);
        return false;
      }
      config.symbolStart = start;
      return true;
    }
    case 'o':
      config.outputFileName = value;
      return true;
    case kArgStats:
      // A long option of the command line alone.
      config.printStats = true;
      return true;
    case kArgPrintMemoryUsage:
      config.reports.printMemoryUsage = true;
      return true;
    case kArgMapSections:
      config.reports.mapSections = true;
      return true;
    case kArgCrossReference:
      config.reports.crossReference = true;
      return true;
    case kArgReport:
      config.reports.reportFile = value;
      return true;
    case kArgReportHtml:
      config.reports.reportHtmlFile = value;
      return true;
    case kArgDependencyFile:
      config.reports.dependencyFile = value;
      return true;
    case kArgFatalWarnings:
      config.fatalWarnings = true;
      return true;
    case kArgLibrary:
      config.libraries.push_back({value, true, false, config.objectFileNames.size()});
      return true;
    case kArgWholeLibrary:
      config.libraries.push_back({value, false, true, config.objectFileNames.size()});
      return true;
    case kArgLibraryPath:
      config.libraryPaths.push_back(value);
      return true;
    case kArgUndefined:
      config.undefinedNames.push_back(value);
      return true;
    case kArgTraceSymbol:
      config.traceSymbols.push_back(value);
      return true;
    case kArgMemoryBudget:
      return AddMemoryBudget(ctx, config, value);
    default:
      if (SetSwitch(config, char(code))) return true;
      PrintUsage(ctx.diag, kUsageInvalidSwitch, value);
      return false;
  }
}

// The switches and file names of the command line, in order.
Exit ScanCommandLine(Ctx& ctx, Config& config, int argc, char** argv) {
  int index = 1;
  std::string value;
  while (index < argc) {
    std::string argument = argv[index];
    int code = ScanArgument(index, argc, argv, value);
    // A library is one wherever it is named, and a file that begins as an
    // object does is one whatever its name. An object file's name is not
    // looked into here: the reader tells a library among them.
    if (code == kArgCommandFile) code = ClassifyFileByContents(value);
    switch (code) {
      case kArgCommandFile:
        if (!config.commandFileName.empty()) {
          ctx.diag.print(">>error : more than one linker command file\n");
          return Stop(ctx, kExitFailure);
        }
        config.commandFileName = value;
        break;
      case kArgObjectFile:
        AddObjectFile(config, value);
        break;
      case kArgLibraryFile:
        config.libraries.push_back({value, false, false, config.objectFileNames.size()});
        break;
      case kArgHelp:
        PrintUsage(ctx.diag, kUsagePlain, value);
        return Stop(ctx, kExitSuccess);
      case kArgLongHelp:
        PrintLongUsage(ctx.diag);
        return Stop(ctx, kExitSuccess);
      case kArgVersion:
        PrintVersion(ctx.diag);
        return Stop(ctx, kExitSuccess);
      case kArgRejected:
        PrintUsage(ctx.diag, kUsageInvalidSwitch, argument);
        return Stop(ctx, kExitFailure);
      default:
        if (!ApplySwitch(ctx, config, code, value)) return Stop(ctx, kExitFailure);
        break;
    }
  }
  return std::nullopt;
}

// The command line, where @FILE arguments stand for the words of FILE.
Exit TakeCommandLine(Ctx& ctx, Config& config, PhaseStats& stats, int argc, char** argv) {
  PhaseStats::Phase phase(stats, ctx, "command line", DescribeCommandLine);
  std::vector<std::string> arguments(argv, argv + argc);
  if (!ExpandResponseFiles(ctx.diag, arguments, ctx.record.commandLine, &config.responseFileNames))
    return Stop(ctx, kExitFailure);
  std::vector<char*> expanded;
  for (std::string& argument : ctx.record.commandLine) expanded.push_back(argument.data());
  expanded.push_back(nullptr);
  if (expanded.size() < 3) {
    // Response files that hold no words leave nothing to link.
    PrintUsage(ctx.diag, kUsagePlain, "");
    return Stop(ctx, kExitFailure);
  }
  if (const Exit exit = ScanCommandLine(ctx, config, int(expanded.size()) - 1, expanded.data())) return exit;
  if (config.printStats) stats.Enable();
  if (config.fatalWarnings) ctx.diag.countWarningsAsErrors();
  return std::nullopt;
}

void PrintBanner(Diagnostics& diag) {
  diag.print("%s\tVersion %s\n", kProductName, kProductVersion);
  diag.print("%s", kNoticeLine);
}

// Ends the run on a command file or layout that was refused: the command
// file's summary line, which --stats follows without the phase's counts.
int Refused(Ctx& ctx, PhaseStats& stats, PhaseStats::Phase& phase) {
  phase.Stopped();
  phase.End();
  PrintCommandFileSummary(ctx);
  return Finish(ctx, stats, kExitFailure);
}

// The command file's switches, object files, memory blocks and section
// rules, which come after the command line's, or a built-in layout; then
// what the switches leave to the linker is settled, once.
Exit TakeLayout(Ctx& ctx, Config& config, PhaseStats& stats) {
  PhaseStats::Phase phase(stats, ctx, "command file", DescribeCommandFile);
  LayoutContext layout(ctx.diag, *ctx.memory);
  if (!config.defaultLayoutRequested && !config.commandFileName.empty()) {
    FILE* input = std::fopen(config.commandFileName.c_str(), "r");
    if (!input) {
      // A run that ends here prints no --stats.
      phase.Cancel();
      ctx.diag.print("Unable to open linker command file %s\n", config.commandFileName.c_str());
      return Stop(ctx, kExitFailure);
    }
    const Status parsed = ParseCommandFile(layout, config, input);
    std::fclose(input);
    if (parsed != Status::Ok || ctx.diag.errors() != 0) return Refused(ctx, stats, phase);
  }
  const uint16_t symbolStart = config.symbolStart ? *config.symbolStart : config.layoutStart;
  if (SetUpDefaultLayout(layout, config, config.defaultLayoutRequested, config.layoutStart, config.layoutLength,
                         config.uvarsStart, config.uvarsLength, symbolStart) != Status::Ok)
    return Refused(ctx, stats, phase);
  CompleteConfig(config);
  return std::nullopt;
}

// The command file took part in the link unless -M set it aside.
bool CommandFileRead(const Ctx& ctx) {
  return !ctx.config.defaultLayoutRequested && !ctx.config.commandFileName.empty();
}

void WriteReportFile(Ctx& ctx, const LinkReport& report, const std::string& path) {
  const std::string text = LinkReportText(report) + "\n";
  if (WriteWholeFile(path, text.data(), text.size()) != WriteStatus::Written)
    ctx.diag.error(">>error : Unable to generate report file %s\n", path.c_str());
}

// The prerequisites of the dependency file, each once, in link order.
std::vector<std::string> DependencyPrerequisites(const Ctx& ctx) {
  std::vector<std::string> prerequisites;
  auto add = [&](const std::string& name) {
    for (const std::string& known : prerequisites)
      if (known == name) return;
    prerequisites.push_back(name);
  };
  for (const std::string& name : ctx.config.objectFileNames) add(name);
  for (const LibraryRecord& library : ctx.record.libraries) add(library.path);
  if (CommandFileRead(ctx)) add(ctx.config.commandFileName);
  return prerequisites;
}

// A name that Make or Ninja would read as something else (a line end makes
// a rule of the rest, a colon another target) is refused before the link
// begins, with no dependency file: a build that reads it would run or
// skip the wrong things.
bool CheckDependencyNames(Ctx& ctx) {
  if (ctx.config.reports.dependencyFile.empty()) return true;
  std::vector<std::string> names{ctx.config.outputFileName};
  for (std::string& name : DependencyPrerequisites(ctx)) names.push_back(std::move(name));
  // A library that --library finds is named by its folder and its name.
  for (const LibraryRequest& library : ctx.config.libraries) names.push_back(library.name);
  for (const std::string& folder : ctx.config.libraryPaths) names.push_back(folder);
  bool writable = true;
  for (const std::string& name : names) {
    if (WritableInDependencyFile(name)) continue;
    ctx.diag.error(">>error : file name \"%s\" cannot be written in dependency file %s\n", PrintableName(name).c_str(),
                   PrintableName(ctx.config.reports.dependencyFile).c_str());
    writable = false;
  }
  return writable;
}

void WriteDependencyFile(Ctx& ctx, const std::string& path) {
  const std::string text = FormatDependencyFile(ctx.config.outputFileName, DependencyPrerequisites(ctx));
  if (WriteWholeFile(path, text.data(), text.size()) != WriteStatus::Written)
    ctx.diag.error(">>error : Unable to generate dependency file %s\n", path.c_str());
}

// Every report a long option asked for, from what the link knows as it ends
// with `status`. A report that cannot be written counts an error.
void WriteRequestedReports(Ctx& ctx, int status) {
  ctx.record.exitStatus = status;
  // The report's data, built once for every report drawn from it.
  std::optional<LinkReport> report;
  auto data = [&]() -> const LinkReport& {
    if (!report) report = BuildLinkReport(ctx);
    return *report;
  };
  if (!ctx.config.reports.reportFile.empty()) WriteReportFile(ctx, data(), ctx.config.reports.reportFile);
  if (!ctx.config.reports.reportHtmlFile.empty()) WriteHtmlReport(ctx.diag, data(), ctx.config.reports.reportHtmlFile);
  // Only a finished output depends on its inputs; Make and Ninja read the
  // file only after a successful command anyway.
  if (status == kExitSuccess && !ctx.config.reports.dependencyFile.empty())
    WriteDependencyFile(ctx, ctx.config.reports.dependencyFile);
}

// How the link proper ended: the phase it stopped in (None when it ran to
// its end), and whether the exit has a summary line (a fatal stop has none).
struct Ending {
  LinkPhase stoppedAt = LinkPhase::None;
  bool summary = false;
};

// The phases of the link proper, each timed in a scope of its own. Those
// that can end the link say whether it goes on.

bool ReadInputs(Ctx& ctx, PhaseStats& stats) {
  PhaseStats::Phase phase(stats, ctx, "read", DescribeInputFiles);
  std::vector<size_t> librariesAmongObjects;
  InputFiles read = ReadObjectFiles(ctx.config.objectFileNames, ctx.diag, ctx.record, &librariesAmongObjects);
  ctx.inputFiles = std::move(read.files);
  if (read.status != Status::Ok) return false;
  // The members of the libraries that the object files need follow them.
  if (LinkLibraries(ctx, librariesAmongObjects) != Status::Ok) return false;
  // Fields of types the link does not patch are said, once per file,
  // section and type, before anything else is done with them.
  ReportUnappliedRelocations(ctx);
  return true;
}

bool Merge(Ctx& ctx, PhaseStats& stats) {
  PhaseStats::Phase phase(stats, ctx, "merge", DescribeMerge);
  return MergeSections(ctx) == Status::Ok;
}

void Collect(Ctx& ctx, PhaseStats& stats, MapWriter& map) {
  PhaseStats::Phase phase(stats, ctx, "collect symbols", DescribeSymbols);
  CollectSymbols(ctx);
  // No name is looked up after this: the table goes before the output is built.
  ctx.symbols->names.reset();
  map.SymbolsCollected();
}

bool BuildOutputSymbols(Ctx& ctx, PhaseStats& stats) {
  PhaseStats::Phase phase(stats, ctx, "output symbol table", DescribeOutputSymbols);
  if (BuildOutputSymbolTable(ctx) != Status::Ok) return false;
  RemapRelocationSymbols(ctx);
  return true;
}

bool Allocate(Ctx& ctx, PhaseStats& stats, MapWriter& map) {
  PhaseStats::Phase phase(stats, ctx, "allocate and relocate", DescribeAllocation);
  if (AllocateSections(ctx) != Status::Ok) return false;
  map.SectionsPlaced();
  return true;
}

void ReportUndefined(Ctx& ctx, PhaseStats& stats) {
  PhaseStats::Phase phase(stats, ctx, "undefined symbols");
  ReportUndefinedSymbols(ctx);
}

// The finished headers and symbol table, then the executable, while the
// map's text is written: it reads nothing that the executable's writer
// changes. Neither file may replace an input, the command file or the other.
// Nothing when a name is refused, else whether the executable was written
// into `executable`, which takes its name only at the end (see EndLink).
std::optional<bool> WriteOutput(Ctx& ctx, PhaseStats& stats, MapWriter& map, FileWriter& executable) {
  PhaseStats::Phase phase(stats, ctx, "write output", DescribeOutputFile);
  FillOptionalHeader(ctx);
  ctx.record.headersFilled = true;
  AddSectionEndSymbols(ctx);
  BuildOutputStringTable(*ctx.outputFile, ctx.config);
  LayOutOutputFile(*ctx.outputFile, ctx.config);
  if (CheckOutputNames(ctx) != Status::Ok) {
    phase.Cancel();
    return std::nullopt;
  }
  map.HeadersFinished();
  const bool written = WriteOutputFile(*ctx.outputFile, ctx.config, ctx.diag, ctx.config.outputFileName, executable);
  ctx.record.outputBytes = executable.Size();
  return written;
}

// The map's outcome, reported after the executable's as when the two are
// written in turn; true without -i.
bool WriteMap(Ctx& ctx, PhaseStats& stats, MapWriter& map) {
  if (!map.Enabled()) return true;
  PhaseStats::Phase phase(stats, ctx, "write map", DescribeMapFile);
  return map.Write(ctx.diag);
}

// The link proper, from the object files to the executable and the map.
Ending Link(Ctx& ctx, PhaseStats& stats, FileWriter& executable) {
  // Every object file in order, then the library members they need; a file
  // that cannot be read ends the link.
  if (!ReadInputs(ctx, stats)) return {LinkPhase::Read};
  // Same-named sections become one output section.
  if (!Merge(ctx, stats)) return {LinkPhase::Merge};
  // The map is worked out beside the rest; every way out of here, an
  // exception included, stops its thread before its input is released.
  MapWriter map(ctx);
  // Globals resolved across files; multiple definitions are counted.
  Collect(ctx, stats, map);
  // The output symbol table, and relocation entries that index it.
  if (!BuildOutputSymbols(ctx, stats)) return {LinkPhase::Symbols};
  // Every section placed in its block, every relocated field patched.
  if (!Allocate(ctx, stats, map)) return {LinkPhase::Allocate};
  // A block over its --memory-budget is a counted error, like the rest below.
  const int overBudget = CheckMemoryBudgets(ctx);
  // The symbols still undefined, counted as one error.
  ReportUndefined(ctx, stats);
  // Any error counted so far ends the link here; budgets alone, in allocation.
  if (ctx.diag.errors() != 0) return {ctx.diag.errors() == overBudget ? LinkPhase::Allocate : LinkPhase::Resolve, true};
  const std::optional<bool> written = WriteOutput(ctx, stats, map, executable);
  if (!written) return {LinkPhase::Write, true};
  // The map is written whatever became of the executable.
  const bool mapped = WriteMap(ctx, stats, map);
  if (!*written) return {LinkPhase::Write, true};
  return {mapped ? LinkPhase::None : LinkPhase::Map, true};
}

// Every exit at or after reading the object files comes through here, so
// that each requested report is written on every one of them: the reports,
// then the summary line (when the exit has one), then the memory usage
// table, then the state is released.
//
// The new `executable`, written but not yet in place, takes its name only
// after the reports, and only when the link has succeeded and every report
// could be written: a failed link leaves the old file as it was, so that
// Make does not take it as up to date. A map that cannot be written is the
// exception: the executable stays all the same, as it always has.
int EndLink(Ctx& ctx, PhaseStats& stats, Ending ending, FileWriter& executable) {
  ctx.record.stoppedAt = ending.stoppedAt;
  int status = ending.stoppedAt == LinkPhase::None && ctx.diag.errors() == 0 ? kExitSuccess : kExitFailure;
  const int32_t errorsBefore = ctx.diag.errors();
  WriteRequestedReports(ctx, status);
  const bool reportsWritten = ctx.diag.errors() == errorsBefore;
  if (reportsWritten && (status == kExitSuccess || ending.stoppedAt == LinkPhase::Map) && !executable.Commit())
    ctx.diag.fatal(">>fatal error : Unable to write in output file %s\n", ctx.config.outputFileName.c_str());
  if (ctx.diag.errors() != 0) status = kExitFailure;  // a report or the executable that could not be written
  if (ending.summary) {
    if (status == kExitSuccess)
      PrintSuccessSummary(ctx);
    else
      PrintLinkErrorSummary(ctx);
  }
  for (const std::string& line : ctx.record.traceLines) ctx.diag.print("%s\n", line.c_str());
  // Before allocation no block holds anything worth a table.
  if (ctx.config.reports.printMemoryUsage && ctx.record.allocationStarted) {
    const std::vector<BlockUsage> usage = ComputeMemoryUsage(ctx);
    ctx.diag.print("%s", FormatMemoryUsage(usage, EvaluateBudgets(ctx, usage)).c_str());
  }
  // A fatal stop has no summary line for --stats to follow.
  return ending.summary ? Finish(ctx, stats, status) : Stop(ctx, status);
}

// -i is a switch of the command line alone, so this is known once the
// configuration is complete; the warnings count like any other.
void WarnOfOptionsWithoutMap(Ctx& ctx) {
  if (ctx.config.generateMap) return;
  if (ctx.config.reports.mapSections) ctx.diag.warning(">>warning: --map-sections needs the map file (-i); ignored\n");
  if (ctx.config.reports.crossReference) ctx.diag.warning(">>warning: --cref needs the map file (-i); ignored\n");
}

// The phases in order, from the command line to the summary line.
int RunPhases(Ctx& ctx, Config& config, int argc, char** argv) {
  // Nothing to link without an argument, nor without a working directory.
  if (argc < 2) {
    PrintUsage(ctx.diag, kUsagePlain, "");
    return kExitFailure;
  }
  if (!WorkingDirectoryAvailable()) {
    PrintUsage(ctx.diag, kUsagePlain, "");
    return kExitNoWorkingDirectory;
  }
  // SOURCE_DATE_EPOCH fixes the time stamps, unless the caller has.
  if (!config.fixedTime) config.fixedTime = SourceDateEpoch();
  // The phases' times, when --stats asks for them.
  PhaseStats stats;
  // The switches and file names; help and a refused switch end the run.
  if (const Exit exit = TakeCommandLine(ctx, config, stats, argc, argv)) return *exit;
  // The banner, whatever -q says.
  PrintBanner(ctx.diag);
  // The command file or a built-in layout; the configuration is complete.
  if (const Exit exit = TakeLayout(ctx, config, stats)) return *exit;
  // The map's tables need the map: without -i their options are warned of.
  WarnOfOptionsWithoutMap(ctx);
  // The reports are written on failure too, so their names are checked
  // before anything is read or written; a refused name leaves no report.
  if (CheckReportNames(ctx) != Status::Ok) return Stop(ctx, kExitFailure);
  // A name the dependency file cannot hold is refused before the link.
  if (!CheckDependencyNames(ctx)) return Stop(ctx, kExitFailure);
  // The link proper, then the one way out that writes every report and
  // puts the new executable in place.
  FileWriter executable;
  return EndLink(ctx, stats, Link(ctx, stats, executable), executable);
}

}  // namespace

int RunLinker(int argc, char** argv, const RunOptions& options) {
  // Filled by the command line and the command file; read-only to the
  // phases after that.
  Config config;
  config.fixedTime = options.fixedTime;
  Ctx ctx(config);
  ctx.diag.out = options.out;
  ctx.diag.err = options.err;
  // A phase that cannot get the memory it needs ends the link here, with
  // a word, whatever phase it was; the reader handles its own.
  try {
    return RunPhases(ctx, config, argc, argv);
  } catch (const std::bad_alloc&) {
    ctx.diag.fatal(">>fatal error : out of memory\n");
    return Stop(ctx, kExitFailure);
  }
}

}  // namespace qrx
