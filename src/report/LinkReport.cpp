#include "report/LinkReport.h"

#include <unordered_set>

#include "base/Product.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "link/SymbolTable.h"
#include "report/MemoryUsage.h"
#include "report/References.h"

namespace qrx {

namespace {

using nlohmann::json;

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

json OrNull(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }

json Memory(const LinkContext& ctx) {
  json pages = json::array();
  const std::vector<BlockUsage> usage = ComputeMemoryUsage(ctx);
  size_t next = 0;
  for (const auto& page : ctx.memory->memoryPages) {
    json blocks = json::array();
    for (size_t i = 0; i < page->blocks.size(); ++i, ++next) {
      const BlockUsage& u = usage[next];
      json overflow = nullptr;
      if (u.overflow) {
        overflow = {{"section", u.overflowSection},
                    {"needed", u.overflow->needed},
                    {"overflowBy", u.overflow->needed - u.length}};
      }
      blocks.push_back({{"name", u.name},
                        {"page", u.page},
                        {"origin", u.origin},
                        {"length", u.length},
                        {"used", u.used},
                        {"free", u.free},
                        {"percentUsed", u.percent},
                        {"overflow", overflow}});
    }
    pages.push_back({{"page", page->page}, {"blocks", blocks}});
  }
  return pages;
}

json Pieces(const CSection& section) {
  json pieces = json::array();
  for (const SectionPiece& piece : section.pieces) {
    if (piece.gap) {
      pieces.push_back({{"kind", "gap"}, {"offset", piece.offset}, {"length", piece.length}, {"fill", piece.fill}});
    } else {
      pieces.push_back({{"kind", "input"},
                        {"file", piece.file->fileName},
                        {"section", piece.section->name},
                        {"offset", piece.offset},
                        {"length", piece.length}});
    }
  }
  return pieces;
}

json SectionJson(const CSection& section, bool placed, bool overflows, json page, json block, json run, json symbol) {
  return {{"name", section.name},     {"page", page},           {"runAddress", run},
          {"symbolAddress", symbol},  {"length", section.size}, {"block", block},
          {"flags", section.flags},   {"placed", placed},       {"overflows", overflows},
          {"pieces", Pieces(section)}};
}

// Placed sections in the order of placement, then the one that did not fit,
// then whatever allocation did not reach, in section-table order.
json Sections(const LinkContext& ctx) {
  json sections = json::array();
  std::unordered_set<const CSection*> listed;
  for (const PlacedSection& placed : ctx.record.placed) {
    const CSection* section = ctx.outputFile->sections[placed.section].get();
    if (!listed.insert(section).second) continue;
    sections.push_back(
        SectionJson(*section, true, false, placed.page, placed.block, section->runAddress, section->loadAddress));
  }
  if (const auto& overflow = ctx.record.overflow) {
    const CSection* section = ctx.outputFile->sections[overflow->section].get();
    if (listed.insert(section).second) {
      // Where it would have started, in both address spaces.
      uint16_t symbolAddress = uint16_t(overflow->start);
      for (const auto& page : ctx.memory->memoryPages) {
        if (page->page != overflow->page) continue;
        for (const auto& block : page->blocks)
          if (block->name == overflow->block)
            symbolAddress = uint16_t(uint32_t(block->symbolOrigin) - block->origin + overflow->start);
      }
      sections.push_back(SectionJson(*section, false, true, overflow->page, overflow->block, uint16_t(overflow->start),
                                     symbolAddress));
    }
  }
  if (ctx.outputFile) {
    for (const auto& section : ctx.outputFile->sections) {
      if (listed.count(section.get()) != 0) continue;
      sections.push_back(SectionJson(*section, false, false, nullptr, nullptr, nullptr, nullptr));
    }
  }
  return sections;
}

json Symbols(const LinkContext& ctx) {
  json symbols = json::array();
  if (!ctx.outputFile) return symbols;
  const CSectionsTable& sections = ctx.outputFile->sections;
  for (const CSymbol* symbol : ctx.outputFile->symbols) {
    if (symbol->isAux) continue;
    const int32_t scnum = symbol->entry.n_scnum;
    const CSection* section =
        scnum >= 1 && size_t(scnum) <= sections.size() ? sections[size_t(scnum) - 1].get() : nullptr;
    const CLinkerSymbol* record = symbol->linkerSymbol;
    const bool global = record != nullptr && record->symbol == symbol && (record->kind & kSymbolDefinition) != 0;
    symbols.push_back({{"name", symbol->name},
                       {"value", uint16_t(uint32_t(symbol->entry.n_value))},
                       {"page", section ? json(section->page) : json(nullptr)},
                       {"section", section ? json(section->name) : json(nullptr)},
                       {"file", record && record->file ? json(record->file->fileName) : json(nullptr)},
                       {"class", StorageClassName(symbol->entry.n_sclass)},
                       {"storageClass", symbol->entry.n_sclass},
                       {"global", global}});
  }
  return symbols;
}

// In the order of the undefined-symbol report: the names never defined,
// then the local entries of storage class 0.
json Undefined(const LinkContext& ctx) {
  json undefined = json::array();
  const ReferencingFiles references = CollectReferencingFiles(ctx);
  auto add = [&](const CLinkerSymbol* record) {
    json files = json::array();
    auto found = references.find(record);
    if (found != references.end()) {
      for (const CInternalCoffFormat* file : found->second) files.push_back(file->fileName);
    }
    // A local entry of class 0 is reported for its own file.
    if (files.empty() && record->file) files.push_back(record->file->fileName);
    undefined.push_back({{"name", record->symbol->name}, {"referencedBy", files}});
  };
  for (const CLinkerSymbol* record : StillUndefined(ctx)) add(record);
  for (const CLinkerSymbol* record : ctx.NullClassSymbols) add(record);
  return undefined;
}

json Messages(const LinkContext& ctx) {
  json messages = json::array();
  for (const Message& message : ctx.diag.messages())
    messages.push_back({{"severity", SeverityName(message.severity)}, {"text", message.text}});
  return messages;
}

}  // namespace

json BuildLinkReport(const LinkContext& ctx) {
  const LinkRecord& record = ctx.record;
  json report;
  report["format"] = "qrxlnk-link-report";
  report["formatVersion"] = 1;
  report["linker"] = {{"name", kProductName}, {"version", kProductVersion}};
  report["commandLine"] = record.commandLine;
  report["outputFile"] = ctx.config.outputFileName;
  report["mapFile"] = ctx.config.generateMap ? json(ctx.config.mapFileName) : json(nullptr);
  // Under -M the command file is not read, so it took no part in the link.
  report["commandFile"] = ctx.config.defaultLayoutRequested ? json(nullptr) : OrNull(ctx.config.commandFileName);
  report["objectFiles"] = ctx.config.objectFileNames;
  json entry = nullptr;
  if (record.headersFilled && ctx.outputFile) entry = uint16_t(uint32_t(ctx.outputFile->optHeader.entry));
  report["entryPoint"] = {{"symbol", OrNull(ctx.config.entrySymbolName)}, {"address", entry}};
  const char* stoppedAt = PhaseName(record.stoppedAt);
  report["result"] = {{"status", record.exitStatus == 0 ? "success" : "failure"},
                      {"exitStatus", record.exitStatus},
                      {"stoppedAt", stoppedAt ? json(stoppedAt) : json(nullptr)},
                      {"errors", ctx.diag.errors()},
                      {"warnings", ctx.diag.warnings()}};
  report["messages"] = Messages(ctx);
  json errors = json::array();
  for (const ObjectFileError& error : record.objectFileErrors)
    errors.push_back({{"file", error.file}, {"reason", error.reason}});
  report["objectFileErrors"] = errors;
  report["memory"] = Memory(ctx);
  report["sections"] = Sections(ctx);
  report["symbols"] = Symbols(ctx);
  report["undefined"] = Undefined(ctx);
  json duplicates = json::array();
  for (const MultipleDefinition& duplicate : record.multiplyDefined)
    duplicates.push_back(
        {{"name", duplicate.name}, {"files", json::array({duplicate.firstFile, duplicate.duplicateFile})}});
  report["multiplyDefined"] = duplicates;
  return report;
}

std::string LinkReportText(const json& report, int indent) {
  return report.dump(indent, ' ', false, json::error_handler_t::replace);
}

}  // namespace qrx
