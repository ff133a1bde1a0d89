// The JSON report of a link (--report): everything the link knew when it
// ended, in the form that docs/report.schema.json describes. It is built
// once as the typed LinkReport below; the JSON text is that value through
// the to_json beside each type, and the HTML page is drawn from the same
// value, so the two cannot disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "link/Ctx.h"

namespace qrx {

struct ReportEntryPoint {
  std::optional<std::string> symbol;  // the -e name
  std::optional<uint16_t> address;    // once the optional header holds it
};

struct ReportResult {
  std::string status;  // "success" or "failure"
  int exitStatus = 0;
  std::optional<std::string> stoppedAt;  // the phase a failed link stopped in
  int32_t errors = 0;
  int32_t warnings = 0;
};

struct ReportMessage {
  std::string severity;  // "error", "warning" or "fatal"
  std::string text;
};

struct ReportObjectFileError {
  std::string file;
  std::string reason;
};

// The section that did not fit in a block.
struct ReportOverflow {
  std::string section;
  uint32_t needed = 0;
  uint32_t overflowBy = 0;
};

struct ReportBlock {
  std::string name;
  int32_t page = 0;
  uint16_t origin = 0;
  uint32_t length = 0;
  uint32_t used = 0;
  uint32_t free = 0;
  double percentUsed = 0.0;
  std::optional<ReportOverflow> overflow;
};

struct ReportPage {
  int32_t page = 0;
  std::vector<ReportBlock> blocks;
};

// A part of an output section: an input section, or a gap of fill words.
struct ReportPiece {
  bool gap = false;
  std::string file;     // of an input part
  std::string section;  // of an input part
  uint32_t offset = 0;
  uint32_t length = 0;
  uint16_t fill = 0;  // of a gap
};

// An output section; where it was put is null for a section that
// allocation did not reach.
struct ReportSection {
  std::string name;
  std::optional<int32_t> page;
  std::optional<uint16_t> runAddress;
  std::optional<uint16_t> symbolAddress;
  uint32_t length = 0;
  std::optional<std::string> block;
  uint16_t flags = 0;
  bool placed = false;
  bool overflows = false;
  std::vector<ReportPiece> pieces;
};

struct ReportSymbol {
  std::string name;
  uint16_t value = 0;
  std::optional<int32_t> page;
  std::optional<std::string> section;
  std::optional<std::string> file;
  std::string storageClassName;  // "class" in the JSON form
  uint8_t storageClass = 0;
  bool global = false;
  // Words to the next symbol of its output section or to the section's end
  // (report/SymbolSpans.h); none outside every placed section.
  std::optional<uint32_t> span;
};

// One --memory-budget against one block it names. A budget that names no
// block has no page, limit or use, and did not hold; before allocation
// began, neither the use nor whether it held is known.
struct ReportBudget {
  std::string budget;  // BLOCK=LIMIT as given
  std::string block;
  std::optional<int32_t> page;
  std::optional<double> percent;  // when LIMIT was a percentage
  std::optional<uint32_t> limit;  // in words
  std::optional<uint32_t> used;
  std::optional<bool> held;
};

struct ReportUndefined {
  std::string name;
  std::vector<std::string> referencedBy;
};

struct ReportMultipleDefinition {
  std::string name;
  std::string firstFile;
  std::string duplicateFile;
};

// Relocation entries of one input file, section and type left unapplied: the
// link's own record, reported as it stands.
using ReportUnappliedEntries = UnappliedRelocations;

// A library the link searched (only when it named any), as the link recorded it.
using ReportLibrary = LibraryRecord;

// A member the library search linked, and why.
struct ReportLinkedMember {
  std::string file;  // LIBRARY(MEMBER)
  std::string library;
  std::string member;
  std::optional<std::string> symbol;  // null for a member of a --whole-library
  std::string neededBy;
};

struct LinkReport {
  std::vector<std::string> commandLine;
  std::string outputFile;
  std::optional<std::string> mapFile;
  std::optional<std::string> commandFile;
  std::vector<std::string> objectFiles;
  ReportEntryPoint entryPoint;
  ReportResult result;
  std::vector<ReportMessage> messages;
  std::vector<ReportObjectFileError> objectFileErrors;
  std::vector<ReportPage> memory;
  // Only with --memory-budget, so that a report without one is as before.
  std::optional<std::vector<ReportBudget>> budgets;
  std::vector<ReportSection> sections;
  std::vector<ReportSymbol> symbols;
  std::vector<ReportUndefined> undefined;
  std::vector<ReportMultipleDefinition> multiplyDefined;
  // In the JSON form only when not empty: a link without such entries gives
  // the report it always has.
  std::vector<ReportUnappliedEntries> unappliedRelocations;
  // Written only when the link named a library.
  std::vector<ReportLibrary> libraries;
  std::vector<ReportLinkedMember> linkedMembers;
};

void to_json(nlohmann::json& out, const ReportEntryPoint& entryPoint);
void to_json(nlohmann::json& out, const ReportResult& result);
void to_json(nlohmann::json& out, const ReportMessage& message);
void to_json(nlohmann::json& out, const ReportObjectFileError& error);
void to_json(nlohmann::json& out, const ReportOverflow& overflow);
void to_json(nlohmann::json& out, const ReportBlock& block);
void to_json(nlohmann::json& out, const ReportPage& page);
void to_json(nlohmann::json& out, const ReportPiece& piece);
void to_json(nlohmann::json& out, const ReportSection& section);
void to_json(nlohmann::json& out, const ReportSymbol& symbol);
void to_json(nlohmann::json& out, const ReportBudget& budget);
void to_json(nlohmann::json& out, const ReportUndefined& undefined);
void to_json(nlohmann::json& out, const ReportMultipleDefinition& duplicate);
void to_json(nlohmann::json& out, const ReportUnappliedEntries& entries);
void to_json(nlohmann::json& out, const ReportLibrary& library);
void to_json(nlohmann::json& out, const ReportLinkedMember& member);
void to_json(nlohmann::json& out, const LinkReport& report);

// The report of the link in `ctx`, which ended with ctx.record.exitStatus.
// Call it before the link state is released.
LinkReport BuildLinkReport(const Ctx& ctx);

// The report as JSON text. Names are bytes; a name that is not UTF-8 has
// each bad byte replaced by U+FFFD, so that the text stays JSON whatever
// the object files hold.
std::string LinkReportText(const LinkReport& report, int indent = 2);

}  // namespace qrx
