/*
 * Fills LinkFigures from a JSON link report. ReadLinkFigures loads and parses the file, then hands
 * the document to TakeLinkFigures, which checks format, version and link status before it reads
 * the lists. Fields are mostly fetched through a Reader bound to one problem string: the first
 * fault recorded there makes later fetches return nothing, ends the loops, and becomes the error
 * at the end. Sections are read before symbols because spans worked out here need the sections'
 * starts and lengths. After a failure the figures may be partly filled and must not be used.
 */
#include "diff/LinkFigures.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <algorithm>
#include <sstream>

#include "report/SymbolSpans.h"

namespace qrx {

namespace {

using nlohmann::json;

// Reads the fields that the comparison needs and says which one is wrong.
// Everything else in the report is left as it is: a newer minor version may
// add fields anywhere.
class Reader {
 public:
  // The string stays the caller's and must outlive the reader. Its being non-empty is the failed
  // state, so a caller can also fail the read by writing to it directly.
  explicit Reader(std::string& problem) : problem_(problem) {}

  // `where` is the path down to the parent, ending in a dot, so a message reads like
  // "memory[0].blocks[2].used is missing".
  const json* Object(const json& parent, const char* key, const std::string& where) {
    const json* value = Find(parent, key, where);
    if (value && !value->is_object()) return Fail(where + key + " is not an object");
    return value;
  }
  const json* List(const json& parent, const char* key, const std::string& where) {
    const json* value = Find(parent, key, where);
    if (value && !value->is_array()) return Fail(where + key + " is not a list");
    return value;
  }
  // `nullable` accepts a JSON null as no value, but an absent key still fails. An empty result can
  // thus mean null or failure, and only Failed() tells them apart.
  std::optional<std::string> Text(const json& parent, const char* key, const std::string& where, bool nullable) {
    const json* value = Find(parent, key, where);
    if (!value) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    if (!(nullable && value->is_null())) Fail(where + key + " is not text");
    return std::nullopt;
  }
  std::optional<int64_t> Integer(const json& parent, const char* key, const std::string& where, bool nullable) {
    const json* value = Find(parent, key, where);
    if (!value) return std::nullopt;
    // Goes by how the number is written: 3 is taken, 3.0 is a floating-point value to the parser
    // and is refused.
    if (value->is_number_integer()) return value->get<int64_t>();
    if (!(nullable && value->is_null())) Fail(where + key + " is not a whole number");
    return std::nullopt;
  }
  std::optional<double> Number(const json& parent, const char* key, const std::string& where) {
    const json* value = Find(parent, key, where);
    if (!value) return std::nullopt;
    if (value->is_number()) return value->get<double>();
    Fail(where + key + " is not a number");
    return std::nullopt;
  }
  bool Failed() const { return !problem_.empty(); }

 private:
  const json* Find(const json& parent, const char* key, const std::string& where) {
    // Stops at once after a failure, so the first fault is the one reported and not those that
    // follow from it.
    if (Failed()) return nullptr;
    // On a parent that is not an object, find() gives end(), so a list item of the wrong type is
    // reported as missing its first field and nothing is thrown.
    auto it = parent.find(key);
    if (it == parent.end()) return Fail(where + key + " is missing");
    return &*it;
  }
  const json* Fail(const std::string& what) {
    if (problem_.empty()) problem_ = what;
    return nullptr;
  }
  std::string& problem_;
};

// At("blocks", 2) gives "blocks[2]."; the final dot lets a key or a further At() follow directly.
std::string At(const char* list, size_t index) { return std::string(list) + "[" + std::to_string(index) + "]."; }

}  // namespace

bool ReadLinkFigures(const std::string& path, LinkFigures& figures, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file does not count as bad here: it goes on to the parser, which turns it down as not
  // JSON.
  if (in.bad()) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return false;
  }
  // The last argument turns exceptions off; a syntax error comes back as a discarded value
  // instead.
  json report = json::parse(text.str(), nullptr, false);
  if (report.is_discarded()) {
    error = path + " is not a link report: it is not JSON";
    return false;
  }
  return TakeLinkFigures(path, std::move(report), figures, error);
}

bool TakeLinkFigures(const std::string& path, json report, LinkFigures& figures, std::string& error) {
  // Clears what an earlier read may have left, since the lists below are only appended to.
  figures = LinkFigures();
  figures.path = path;
  auto notReport = [&](const std::string& why) {
    error = path + " is not a link report: " + why;
    return false;
  };
  if (!report.is_object()) return notReport("it is not a JSON object");
  auto format = report.find("format");
  if (format == report.end() || *format != "qrxlnk-link-report")
    return notReport("it has no \"format\": \"qrxlnk-link-report\"");
  auto version = report.find("formatVersion");
  if (version == report.end() || !version->is_number_integer() || version->get<int64_t>() < 1)
    return notReport("its formatVersion is not a version number");
  if (version->get<int64_t>() > kReadableReportVersion) {
    error = path + " has report format version " + std::to_string(version->get<int64_t>()) +
            ", newer than this qrxdiff reads (" + std::to_string(kReadableReportVersion) + ")";
    return false;
  }

  std::string problem;
  Reader read(problem);
  // Looked at before the lists, so that a failed link is named as such and not reported for a
  // field it may lack. A missing result is recorded as a problem, which makes the reads below do
  // nothing.
  if (const json* result = read.Object(report, "result", "")) {
    const std::optional<std::string> status = read.Text(*result, "status", "result.", false);
    if (status && *status != "success") {
      const std::optional<std::string> phase = read.Text(*result, "stoppedAt", "result.", true);
      const int64_t errors = read.Integer(*result, "errors", "result.", false).value_or(0);
      error = path + " is the report of a failed link" + (phase ? " (stopped at " + *phase + ")" : std::string()) +
              ", with " + std::to_string(errors) + (errors == 1 ? " error" : " errors") + ": there is nothing to compare";
      return false;
    }
  }

  if (const json* pages = read.List(report, "memory", "")) {
    for (size_t p = 0; p < pages->size() && !read.Failed(); ++p) {
      const std::string where = At("memory", p);
      const json* blocks = read.List((*pages)[p], "blocks", where);
      if (!blocks) break;
      for (size_t b = 0; b < blocks->size() && !read.Failed(); ++b) {
        const json& item = (*blocks)[b];
        const std::string at = where + At("blocks", b);
        BlockFigures block;
        // Fields read with `nullable` false fall back to these defaults only after a fault, and
        // the final check then turns the whole report down.
        block.page = read.Integer(item, "page", at, false).value_or(0);
        block.name = read.Text(item, "name", at, false).value_or("");
        block.length = read.Integer(item, "length", at, false).value_or(0);
        block.used = read.Integer(item, "used", at, false).value_or(0);
        block.free = read.Integer(item, "free", at, false).value_or(0);
        block.percentUsed = read.Number(item, "percentUsed", at).value_or(0);
        figures.blocks.push_back(std::move(block));
      }
    }
  }

  std::vector<std::optional<int64_t>> starts;  // each section's symbol address
  if (const json* sections = read.List(report, "sections", "")) {
    for (size_t i = 0; i < sections->size() && !read.Failed(); ++i) {
      const json& item = (*sections)[i];
      const std::string at = At("sections", i);
      SectionFigures section;
      section.name = read.Text(item, "name", at, false).value_or("");
      section.page = read.Integer(item, "page", at, true);
      section.runAddress = read.Integer(item, "runAddress", at, true);
      section.block = read.Text(item, "block", at, true);
      section.length = read.Integer(item, "length", at, false).value_or(0);
      const std::optional<int64_t> symbolAddress = read.Integer(item, "symbolAddress", at, true);
      // Words per file, in the order in which each file first appears.
      std::vector<FileWords> files;
      if (const json* pieces = read.List(item, "pieces", at)) {
        for (size_t k = 0; k < pieces->size() && !read.Failed(); ++k) {
          const json& piece = (*pieces)[k];
          const std::string pieceAt = at + At("pieces", k);
          // Pieces of other kinds are passed over before their file is asked for, so they need not
          // have one.
          if (read.Text(piece, "kind", pieceAt, false).value_or("") != "input") continue;
          const std::string file = read.Text(piece, "file", pieceAt, false).value_or("");
          const int64_t length = read.Integer(piece, "length", pieceAt, false).value_or(0);
          // Several pieces of one file are added up within the section: a with 10, b with 4 and a
          // with 6 give a 16 and b 4. The same file in another section gets an entry of its own.
          auto known = std::find_if(files.begin(), files.end(), [&](const FileWords& f) { return f.file == file; });
          if (known == files.end())
            files.push_back({file, section.name, length});
          else
            known->words += length;
        }
      }
      for (FileWords& f : files) figures.files.push_back(std::move(f));
      // Spans count in the symbol address space, where the symbols' values are.
      const bool placed = section.runAddress.has_value() && section.block.has_value();
      // Unplaced sections get an entry too, so that starts[i] goes with figures.sections[i] when
      // the extents are built.
      starts.push_back(placed ? symbolAddress : std::nullopt);
      figures.sections.push_back(std::move(section));
    }
  }

  // Every symbol marks where the one before it ends; only the globals are compared.
  std::vector<GlobalFigures> all;
  // Runs parallel to `all`, as `spans` must by the time the globals are picked out by index.
  std::vector<bool> isGlobal;
  std::vector<std::optional<int64_t>> spans;
  // One symbol without a span is enough to have them all worked out again, because `spans` then
  // has fewer entries than `all`.
  bool spansGiven = true;
  if (const json* symbols = read.List(report, "symbols", "")) {
    for (size_t i = 0; i < symbols->size() && !read.Failed(); ++i) {
      const json& item = (*symbols)[i];
      const std::string at = At("symbols", i);
      GlobalFigures symbol;
      symbol.name = read.Text(item, "name", at, false).value_or("");
      symbol.value = read.Integer(item, "value", at, false).value_or(0);
      symbol.section = read.Text(item, "section", at, true);
      // The check for `global` below writes to `problem` directly, so without this stop it could
      // replace an earlier fault.
      if (read.Failed()) break;
      auto global = item.find("global");
      if (global == item.end() || !global->is_boolean()) {
        problem = at + "global is missing or not true or false";
        break;
      }
      // Reports written before the span was added have none; it is worked
      // out here the same way.
      if (item.contains("span"))
        spans.push_back(read.Integer(item, "span", at, true));
      else
        spansGiven = false;
      isGlobal.push_back(global->get<bool>());
      all.push_back(std::move(symbol));
    }
  }
  // After a fault the parallel lists may differ in length, so they are indexed only when the reads
  // went well.
  if (!read.Failed()) {
    if (!spansGiven) {
      std::vector<SpanSymbol> marks;
      for (const GlobalFigures& symbol : all) {
        SpanSymbol mark;
        mark.value = symbol.value;
        if (symbol.section) mark.section = *symbol.section;
        marks.push_back(mark);
      }
      std::vector<SpanSection> extents;
      for (size_t i = 0; i < figures.sections.size(); ++i)
        extents.push_back({figures.sections[i].name, starts[i], figures.sections[i].length});
      // Local symbols are passed as well, since they end spans too. The result has to hold one
      // span per mark, in the same order.
      spans = EstimateSpans(marks, extents);
    }
    for (size_t i = 0; i < all.size(); ++i) {
      if (!isGlobal[i]) continue;
      all[i].span = spans[i];
      // Moved out only after its span is set; nothing reads this entry again.
      figures.globals.push_back(std::move(all[i]));
    }
  }
  if (read.Failed()) return notReport(problem);
  // Moved last, because the pointers and references used above lead into `report`.
  figures.report = std::move(report);
  return true;
}

}  // namespace qrx
