/*
 * Copies the state of a link into plain report values and turns these into JSON. BuildLinkReport
 * reads the context through one helper for each larger part, and symbols are given their spans
 * only after both sections and symbols are listed. The to_json overloads, which nlohmann's json
 * finds by argument type, nest into one another to form the document that LinkReportText prints. A
 * link that stopped early can be reported too: what it did not reach stays an empty list or an
 * absent value, so zero is not mistaken for unknown.
 */
#include "report/LinkReport.h"

#include <algorithm>

#include <unordered_set>

#include "base/Product.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "link/SymbolTable.h"
#include "report/MemoryUsage.h"
#include "report/References.h"
#include "report/SymbolSpans.h"

namespace qrx {

namespace {

using nlohmann::json;

// Returns null when the link stopped at no phase, and the caller then leaves stoppedAt unset. The
// switch has no default, so a compiler that checks enumerations can point out a phase added
// without a name.
const char* PhaseName(LinkPhase phase) {
  switch (phase) {
    case LinkPhase::Read:
      return "read";
    case LinkPhase::Merge:
      return "merge";
    case LinkPhase::Symbols:
      return "symbols";
    case LinkPhase::Allocate:
      return "allocate";
    case LinkPhase::Resolve:
      return "resolve";
    case LinkPhase::Write:
      return "write";
    case LinkPhase::Map:
      return "map";
    case LinkPhase::None:
      break;
  }
  return nullptr;
}

// Error leaves the switch and shares the last return, so a value without a case would also read
// "error".
const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Warning:
      return "warning";
    case Severity::Fatal:
      return "fatal";
    case Severity::Error:
      break;
  }
  return "error";
}

// A class without a case here is given as its number in decimal. to_string widens the byte to an
// integer, so the digits come out and not a character.
std::string StorageClassName(uint8_t sclass) {
  switch (sclass) {
    case C_NULL:
      return "C_NULL";
    case C_AUTO:
      return "C_AUTO";
    case C_EXT:
      return "C_EXT";
    case C_STAT:
      return "C_STAT";
    case C_EXTDEF:
      return "C_EXTDEF";
    case C_MOS:
      return "C_MOS";
    case C_STRTAG:
      return "C_STRTAG";
    case C_MOU:
      return "C_MOU";
    case C_UNTAG:
      return "C_UNTAG";
    case C_TPDEF:
      return "C_TPDEF";
    case C_ENTAG:
      return "C_ENTAG";
    case C_BLOCK:
      return "C_BLOCK";
    case C_FCN:
      return "C_FCN";
    case C_EOS:
      return "C_EOS";
    case C_FILE:
      return "C_FILE";
    default:
      return std::to_string(sclass);
  }
}

// The configuration marks a name not given by an empty string, while the report marks it by an
// absent value, which becomes null in the JSON.
std::optional<std::string> OrNull(const std::string& text) {
  return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// An optional value as JSON: the value, or null.
template <typename T>
json Nullable(const std::optional<T>& value) {
  // Both branches are made json outright, because the value and nullptr have no common type. The
  // key that takes the result is thus written even when there is no value.
  return value ? json(*value) : json(nullptr);
}

// Joins two views of the same blocks: the pages with their blocks nested inside, and the usage as
// one flat list. This relies on ComputeMemoryUsage listing the blocks page by page in the same
// order.
std::vector<ReportPage> Memory(const Ctx& ctx) {
  std::vector<ReportPage> pages;
  const std::vector<BlockUsage> usage = ComputeMemoryUsage(ctx);
  size_t next = 0;
  for (const auto& page : ctx.memory->memoryPages) {
    ReportPage& out = pages.emplace_back();
    out.page = page->page;
    // next runs on from page to page and is not reset: after a first page of two blocks, the
    // second page starts at usage[2].
    for (size_t i = 0; i < page->blocks.size(); ++i, ++next) {
      const BlockUsage& u = usage[next];
      ReportBlock& block = out.blocks.emplace_back();
      block.name = u.name;
      block.page = u.page;
      block.origin = u.origin;
      block.length = u.length;
      block.used = u.used;
      block.free = u.free;
      block.percentUsed = u.percent;
      // The excess is counted against the whole length of the block: 120 words needed in a block
      // of 100 give overflowBy 20.
      if (u.overflow)
        block.overflow = ReportOverflow{u.overflowSection, u.overflow->needed, u.overflow->needed - u.length};
    }
  }
  return pages;
}

// Keeps the pieces in the section's order, gaps included. The gap flag tells which fields count: a
// gap has a fill but no names, an input piece has names and a fill of 0 that is not written out.
std::vector<ReportPiece> Pieces(const Section& section) {
  std::vector<ReportPiece> pieces;
  for (const SectionPiece& piece : section.pieces) {
    // The file and section pointers are followed only for input pieces; a gap is copied without
    // touching them.
    if (piece.gap)
      pieces.push_back({true, {}, {}, piece.offset, piece.length, piece.fill});
    else
      pieces.push_back({false, piece.file->fileName, piece.section->name, piece.offset, piece.length, 0});
  }
  return pieces;
}

// Fills what every section has, wherever allocation left it. Page, block and both addresses stay
// absent until the caller sets them, so a section that was not reached shows null for them.
ReportSection SectionOf(const Section& section, bool placed, bool overflows) {
  ReportSection out;
  out.name = section.name;
  out.length = section.size;
  out.flags = section.flags;
  out.placed = placed;
  out.overflows = overflows;
  out.pieces = Pieces(section);
  return out;
}

// Placed sections in the order of placement, then the one that did not fit,
// then whatever allocation did not reach, in section-table order.
std::vector<ReportSection> Sections(const Ctx& ctx) {
  std::vector<ReportSection> sections;
  // Holds the sections already listed, so that none appears in two of the three groups. They are
  // told apart by address, not name, so two sections with the same name both stay.
  std::unordered_set<const Section*> listed;
  for (const PlacedSection& placed : ctx.record.placed) {
    // The record holds an index counted from 0, unlike the section numbers of symbols below, which
    // count from 1.
    const Section* section = ctx.outputFile->sections[placed.section].get();
    // If a section was recorded more than once, the first record decides its page and block.
    if (!listed.insert(section).second) continue;
    ReportSection& out = sections.emplace_back(SectionOf(*section, true, false));
    out.page = placed.page;
    out.block = placed.block;
    out.runAddress = section->runAddress;
    out.symbolAddress = section->loadAddress;
  }
  if (const auto& overflow = ctx.record.overflow) {
    const Section* section = ctx.outputFile->sections[overflow->section].get();
    if (listed.insert(section).second) {
      // Where it would have started, in both address spaces.
      uint16_t symbolAddress = uint16_t(overflow->start);
      // The start is moved from the run address space into the symbol address space by the
      // distance between the block's two origins: with origin 0x0100, symbol origin 0x8100 and
      // start 0x0180, the result is 0x8180. The unsigned sum cut to 16 bits is also right when the
      // symbol origin is the lower one. If no block matches, the start itself stands.
      for (const auto& page : ctx.memory->memoryPages) {
        if (page->page != overflow->page) continue;
        for (const auto& block : page->blocks)
          if (block->name == overflow->block)
            symbolAddress = uint16_t(uint32_t(block->symbolOrigin) - block->origin + overflow->start);
      }
      ReportSection& out = sections.emplace_back(SectionOf(*section, false, true));
      out.page = overflow->page;
      out.block = overflow->block;
      out.runAddress = uint16_t(overflow->start);
      out.symbolAddress = symbolAddress;
    }
  }
  // A link that stopped early may have no output file, and then nothing is left to list. A lookup
  // is enough here, as the table is walked once.
  if (ctx.outputFile) {
    for (const auto& section : ctx.outputFile->sections) {
      if (listed.count(section.get()) != 0) continue;
      sections.push_back(SectionOf(*section, false, false));
    }
  }
  return sections;
}

// Lists the output file's symbols in their order there, local ones included. Without an output
// file the list is empty.
std::vector<ReportSymbol> Symbols(const Ctx& ctx) {
  std::vector<ReportSymbol> symbols;
  if (!ctx.outputFile) return symbols;
  const SectionTable& sections = ctx.outputFile->sections;
  for (const FileSymbol* symbol : ctx.outputFile->symbols) {
    // In COFF an auxiliary entry only carries more data for the symbol before it, so it gets no
    // line of its own.
    if (symbol->isAux) continue;
    const int32_t scnum = symbol->entry.n_scnum;
    // COFF counts sections from 1, so number 1 is sections[0]. Zero and negative numbers mark
    // symbols without a section, such as undefined and absolute ones; these, and numbers past the
    // table, leave page and section absent.
    const Section* section =
        scnum >= 1 && size_t(scnum) <= sections.size() ? sections[size_t(scnum) - 1].get() : nullptr;
    const Symbol* record = symbol->linkerSymbol;
    ReportSymbol& out = symbols.emplace_back();
    out.name = std::string(symbol->name);
    // Keeps the low 16 bits, the width of an address here: 0x00018000 becomes 0x8000, and -1
    // becomes 0xFFFF.
    out.value = uint16_t(uint32_t(symbol->entry.n_value));
    if (section) {
      out.page = section->page;
      out.section = section->name;
    }
    if (record && record->file) out.file = record->file->fileName;
    out.storageClassName = StorageClassName(symbol->entry.n_sclass);
    out.storageClass = symbol->entry.n_sclass;
    // All three conditions are needed: the entry has a linker record, the record points back to
    // this very entry, and it is defined. When several entries share one record, only the one it
    // points to counts as global, so the page's symbol table does not repeat the name.
    out.global = record != nullptr && record->symbol == symbol && record->state == SymbolState::Defined;
  }
  return symbols;
}

// In the order of the undefined-symbol report: the names never defined,
// then the local entries of storage class 0.
std::vector<ReportUndefined> Undefined(const Ctx& ctx) {
  std::vector<ReportUndefined> undefined;
  // Gathered once for all names, then looked up for each record below.
  const ReferencingFiles references = CollectReferencingFiles(ctx);
  auto add = [&](const Symbol* record) {
    ReportUndefined& out = undefined.emplace_back();
    out.name = std::string(record->symbol->name);
    // A name without known references is still listed. If its record has no file either,
    // referencedBy stays empty.
    auto found = references.find(record);
    if (found != references.end()) {
      for (const ObjectFile* file : found->second) out.referencedBy.push_back(file->fileName);
    }
    // A local entry of class 0 is reported for its own file.
    if (out.referencedBy.empty() && record->file) out.referencedBy.push_back(record->file->fileName);
  };
  for (const Symbol* record : StillUndefined(ctx)) add(record);
  for (const Symbol* record : ctx.symbols->nullClass) add(record);
  return undefined;
}

// Gives every symbol its span: the spans count in the symbol address space,
// where the values are, from each placed section's symbol address.
void AddSpans(std::vector<ReportSymbol>& symbols, const std::vector<ReportSection>& sections) {
  std::vector<SpanSection> extents;
  for (const ReportSection& section : sections) {
    SpanSection extent;
    extent.name = section.name;
    // Only a placed section gets a start. The one that overflowed has a symbol address too, but
    // that is merely where it would have begun.
    if (section.placed && section.symbolAddress) extent.start = *section.symbolAddress;
    extent.length = section.length;
    extents.push_back(extent);
  }
  std::vector<SpanSymbol> marks;
  // Every symbol gets a mark, even one without a section, because the spans are matched to the
  // symbols by index afterwards. Skipping one here would shift all later spans to the wrong
  // symbols.
  for (const ReportSymbol& symbol : symbols) {
    SpanSymbol mark;
    if (symbol.section) mark.section = *symbol.section;
    mark.value = symbol.value;
    marks.push_back(mark);
  }
  const std::vector<std::optional<int64_t>> spans = EstimateSpans(marks, extents);
  for (size_t i = 0; i < spans.size(); ++i) {
    // A symbol for which no span could be estimated keeps an absent one, written as null and not
    // as 0.
    if (spans[i]) symbols[i].span = uint32_t(*spans[i]);
  }
}

// Each --memory-budget against each block it names; the use and whether it
// held only once allocation has begun.
std::vector<ReportBudget> Budgets(const Ctx& ctx) {
  std::vector<ReportBudget> budgets;
  const std::vector<BlockUsage> usage = ComputeMemoryUsage(ctx);
  const bool allocated = ctx.record.allocationStarted;
  for (const BudgetUse& use : EvaluateBudgets(ctx, usage)) {
    ReportBudget budget;
    budget.budget = use.budget->text;
    budget.percent = use.budget->limit.percent;
    // A budget whose block was not found is reported under the name it was given and as not held,
    // even before allocation. Its page, limit and use stay absent.
    if (!use.block) {
      budget.block = use.budget->limit.block;
      budget.held = false;
    } else {
      budget.block = use.block->name;
      budget.page = use.block->page;
      budget.limit = use.limit;
      // Before allocation nothing is used yet, and every budget would seem to hold. Both values
      // are left absent so that this is not taken for a result.
      if (allocated) {
        budget.used = use.block->used;
        budget.held = use.held;
      }
    }
    budgets.push_back(std::move(budget));
  }
  return budgets;
}

}  // namespace

// Every object's keys come out in the order of their names, as nlohmann's
// json sorts them: the order the report has always had.

void to_json(json& out, const ReportEntryPoint& entryPoint) {
  // nlohmann's json reads a brace list made only of pairs that begin with a string as an object,
  // and the overloads below rely on this too. Both keys are written even when null, and an entry
  // address of 0 stays 0.
  out = {{"symbol", Nullable(entryPoint.symbol)}, {"address", Nullable(entryPoint.address)}};
}

void to_json(json& out, const ReportResult& result) {
  out = {{"status", result.status},
         {"exitStatus", result.exitStatus},
         {"stoppedAt", Nullable(result.stoppedAt)},
         {"errors", result.errors},
         {"warnings", result.warnings}};
}

void to_json(json& out, const ReportMessage& message) {
  out = {{"severity", message.severity}, {"text", message.text}};
}

void to_json(json& out, const ReportObjectFileError& error) { out = {{"file", error.file}, {"reason", error.reason}}; }

void to_json(json& out, const ReportOverflow& overflow) {
  out = {{"section", overflow.section}, {"needed", overflow.needed}, {"overflowBy", overflow.overflowBy}};
}

// An overflow becomes a nested object through its own overload above; a block in which everything
// fitted has null there.
void to_json(json& out, const ReportBlock& block) {
  out = {{"name", block.name},
         {"page", block.page},
         {"origin", block.origin},
         {"length", block.length},
         {"used", block.used},
         {"free", block.free},
         {"percentUsed", block.percentUsed},
         {"overflow", Nullable(block.overflow)}};
}

// The blocks convert one by one through the overload for a block and keep their order in the
// array.
void to_json(json& out, const ReportPage& page) { out = {{"page", page.page}, {"blocks", page.blocks}}; }

void to_json(json& out, const ReportPiece& piece) {
  // The kind tells a reader which keys to expect: a gap has a fill but no file or section, an
  // input piece the reverse.
  if (piece.gap)
    out = {{"kind", "gap"}, {"offset", piece.offset}, {"length", piece.length}, {"fill", piece.fill}};
  else
    out = {{"kind", "input"},
           {"file", piece.file},
           {"section", piece.section},
           {"offset", piece.offset},
           {"length", piece.length}};
}

void to_json(json& out, const ReportSection& section) {
  out = {{"name", section.name},
         {"page", Nullable(section.page)},
         {"runAddress", Nullable(section.runAddress)},
         {"symbolAddress", Nullable(section.symbolAddress)},
         {"length", section.length},
         {"block", Nullable(section.block)},
         {"flags", section.flags},
         {"placed", section.placed},
         {"overflows", section.overflows},
         {"pieces", section.pieces}};
}

// The JSON names differ from the members here: "class" holds the name and "storageClass" the
// number. For a class without a name, both give the same number, once as text.
void to_json(json& out, const ReportSymbol& symbol) {
  out = {{"name", symbol.name},
         {"value", symbol.value},
         {"page", Nullable(symbol.page)},
         {"section", Nullable(symbol.section)},
         {"file", Nullable(symbol.file)},
         {"class", symbol.storageClassName},
         {"storageClass", symbol.storageClass},
         {"global", symbol.global},
         {"span", Nullable(symbol.span)}};
}

// A null in used or held means not known, which a reader must keep apart from 0 and false.
void to_json(json& out, const ReportBudget& budget) {
  out = {{"budget", budget.budget},         {"block", budget.block},
         {"page", Nullable(budget.page)},   {"percent", Nullable(budget.percent)},
         {"limit", Nullable(budget.limit)}, {"used", Nullable(budget.used)},
         {"held", Nullable(budget.held)}};
}

void to_json(json& out, const ReportUndefined& undefined) {
  out = {{"name", undefined.name}, {"referencedBy", undefined.referencedBy}};
}

void to_json(json& out, const ReportMultipleDefinition& duplicate) {
  // The file that defined the name first comes first. json::array says outright that the two names
  // form a list, instead of leaving that to how a brace list is read.
  out = {{"name", duplicate.name}, {"files", json::array({duplicate.firstFile, duplicate.duplicateFile})}};
}

void to_json(json& out, const ReportUnappliedEntries& entries) {
  out = {{"file", entries.file}, {"section", entries.section}, {"type", entries.type}, {"count", entries.count}};
}

void to_json(json& out, const ReportLibrary& library) {
  out = {{"path", library.path}, {"format", library.format}, {"members", library.members}};
}

void to_json(json& out, const ReportLinkedMember& member) {
  out = {{"file", member.file},
         {"library", member.library},
         {"member", member.member},
         {"symbol", Nullable(member.symbol)},
         {"neededBy", member.neededBy}};
}

// Starts from an empty object so that keys can be added under a condition. Two kinds of absence
// result: single values not known are null, while budgets, unapplied relocations and the library
// parts leave out their key altogether.
void to_json(json& out, const LinkReport& report) {
  out = json::object();
  out["format"] = "qrxlnk-link-report";
  out["formatVersion"] = 1;
  // 1: symbol spans and memory budgets.
  // 2 adds the libraries, which a link that named none leaves out: its
  // report says 1, as it always did.
  out["formatMinorVersion"] = report.libraries.empty() ? 1 : 2;
  out["linker"] = {{"name", kProductName}, {"version", kProductVersion}};
  out["commandLine"] = report.commandLine;
  out["outputFile"] = report.outputFile;
  out["mapFile"] = Nullable(report.mapFile);
  out["commandFile"] = Nullable(report.commandFile);
  out["objectFiles"] = report.objectFiles;
  out["entryPoint"] = report.entryPoint;
  out["result"] = report.result;
  out["messages"] = report.messages;
  out["objectFileErrors"] = report.objectFileErrors;
  out["memory"] = report.memory;
  // The key depends on whether budgets were asked for, not on how many there are.
  if (report.budgets) out["budgets"] = *report.budgets;
  out["sections"] = report.sections;
  out["symbols"] = report.symbols;
  out["undefined"] = report.undefined;
  out["multiplyDefined"] = report.multiplyDefined;
  // Unlike undefined and multiplyDefined, which are written as empty arrays, this list leaves no
  // trace when it is empty.
  if (!report.unappliedRelocations.empty()) out["unappliedRelocations"] = report.unappliedRelocations;
  // Only a link that named libraries says anything about them.
  if (!report.libraries.empty()) {
    out["libraries"] = report.libraries;
    out["linkedMembers"] = report.linkedMembers;
  }
}

// Everything is copied into values of the report's own, and the context is only read. Counts and
// messages are those at the time of the call, so what is diagnosed later is not in the report.
LinkReport BuildLinkReport(const Ctx& ctx) {
  const LinkRecord& record = ctx.record;
  LinkReport report;
  report.commandLine = record.commandLine;
  report.outputFile = ctx.config.outputFileName;
  if (ctx.config.generateMap) report.mapFile = ctx.config.mapFileName;
  // Under -M the command file is not read, so it took no part in the link.
  if (!ctx.config.defaultLayoutRequested) report.commandFile = OrNull(ctx.config.commandFileName);
  // A name that the reader found to be a library is listed with the libraries.
  const std::vector<size_t>& amongObjects = record.librariesAmongObjects;
  // The record holds positions in this list, not names: with three names and position 1 recorded,
  // the first and third are listed. A name given twice is thus judged separately each time.
  for (size_t i = 0; i < ctx.config.objectFileNames.size(); ++i)
    if (std::find(amongObjects.begin(), amongObjects.end(), i) == amongObjects.end())
      report.objectFiles.push_back(ctx.config.objectFileNames[i]);
  report.entryPoint.symbol = OrNull(ctx.config.entrySymbolName);
  // Until the headers are filled, the entry field does not hold a result of the link, so the
  // address stays absent instead of being reported as 0.
  if (record.headersFilled && ctx.outputFile)
    report.entryPoint.address = uint16_t(uint32_t(ctx.outputFile->optHeader.entry));
  // The exit status alone decides this. The counts of errors and warnings are reported beside it
  // and have no say in the word.
  report.result.status = record.exitStatus == 0 ? "success" : "failure";
  report.result.exitStatus = record.exitStatus;
  if (const char* stoppedAt = PhaseName(record.stoppedAt)) report.result.stoppedAt = stoppedAt;
  report.result.errors = ctx.diag.errors();
  report.result.warnings = ctx.diag.warnings();
  for (const Message& message : ctx.diag.messages())
    report.messages.push_back({SeverityName(message.severity), message.text});
  for (const ObjectFileError& error : record.objectFileErrors)
    report.objectFileErrors.push_back({error.file, error.reason});
  report.memory = Memory(ctx);
  report.sections = Sections(ctx);
  report.symbols = Symbols(ctx);
  // Has to follow both lists: it reads the symbol addresses that Sections worked out and writes
  // into the symbols.
  AddSpans(report.symbols, report.sections);
  // Set only when a budget was given; otherwise the optional stays empty and the JSON has no such
  // key.
  if (!ctx.config.reports.memoryBudgets.empty()) report.budgets = Budgets(ctx);
  report.undefined = Undefined(ctx);
  for (const MultipleDefinition& duplicate : record.multiplyDefined)
    report.multiplyDefined.push_back({duplicate.name, duplicate.firstFile, duplicate.duplicateFile});
  report.unappliedRelocations = record.unappliedRelocations;
  report.libraries = record.libraries;
  for (const LinkedMemberRecord& member : record.linkedMembers)
    report.linkedMembers.push_back(
        {member.file, member.library, member.member, OrNull(member.symbol), member.neededBy});
  return report;
}

// With nlohmann's dump, a negative indent gives everything on one line, and 0 or more gives line
// breaks with that many spaces for each level.
std::string LinkReportText(const LinkReport& report, int indent) {
  // File and symbol names may hold bytes that are not UTF-8. The replace handler puts the
  // replacement character in their place, where the default would throw and leave no report. Valid
  // characters beyond ASCII are written as they are, not as escapes.
  return json(report).dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace qrx
