// qrxdiff: what changed between two links, read from their JSON reports.
//
//   qrxdiff [--format text|markdown|json] [--all] [--threshold WORDS]
//           [--max-growth BLOCK=WORDS]... [--html FILE] OLD.json NEW.json
//
// Exit status 0, 2 when a block grew by more than a --max-growth limit
// (after everything was printed), 1 on a refused argument or a file that is
// not the report of a successful link.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/BlockLimit.h"
#include "base/FileWriting.h"
#include "base/Product.h"
#include "base/SourceRevision.h"
#include "diff/Comparison.h"
#include "diff/DiffOutput.h"
#include "diff/LinkFigures.h"

namespace {

// Loads two JSON link reports, compares them and prints the result as text, Markdown or JSON, with
// an optional HTML page. ParseArguments fills one Arguments value and returns either kGoOn or a
// final exit status. After that the order matters: main guards the reports against being
// overwritten, reads both, compares, checks the growth limits, prints, writes the page, and only
// then reports exceeded limits.
constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitGrowth = 2;

const char kUsage[] =
    "usage: qrxdiff [--format text|markdown|json] [--all] [--threshold WORDS]\n"
    "               [--max-growth BLOCK=WORDS]... [--html FILE] OLD.json NEW.json\n";

enum class Form { Text, Markdown, Json };

// An empty html means no page was asked for. Once ParseArguments has returned kGoOn, reports holds
// exactly two paths, the old one first.
struct Arguments {
  Form form = Form::Text;
  qrx::DiffView view;
  std::vector<qrx::BlockLimit> limits;
  std::string html;
  std::vector<std::string> reports;
};

// Returns the status so that a caller can report and leave in one statement. Fail does the same
// without the usage text, for problems found after parsing.
int Refuse(const std::string& message) {
  std::fprintf(stderr, "qrxdiff: %s\n%s", message.c_str(), kUsage);
  return kExitFailure;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "qrxdiff: %s\n", message.c_str());
  return kExitFailure;
}

// A whole number of words, decimal or 0x hexadecimal, as the limits take it.
bool ParseWords(const std::string& text, int64_t& words) {
  // ParseBlockLimit wants BLOCK=WORDS, so a placeholder block is put in front: "16" is parsed as
  // "X=16" and the block is dropped. On failure words keeps its value.
  qrx::BlockLimit limit;
  if (qrx::ParseBlockLimit("X=" + text, false, limit) != qrx::LimitProblem::None) return false;
  words = int64_t(*limit.words);
  return true;
}

std::string LimitMessage(const std::string& text, qrx::LimitProblem problem) {
  // The caller passes only real problems, so None is listed just for the switch. Having no default
  // lets a compiler warn about an enumerator that is not handled.
  switch (problem) {
    case qrx::LimitProblem::NoBlock:
      return "--max-growth " + text + " names no block (BLOCK=WORDS or PAGE:BLOCK=WORDS)";
    case qrx::LimitProblem::BadPage:
      return "--max-growth " + text + ": the page before ':' is not a page number";
    case qrx::LimitProblem::PercentAllowed:
      return "--max-growth " + text + ": the growth is a number of words, not a percentage";
    case qrx::LimitProblem::BadLimit:
    case qrx::LimitProblem::PercentOver100:
    case qrx::LimitProblem::None:
      break;
  }
  return "--max-growth " + text + ": WORDS is not a number of words";
}

// Fills `args`; returns kGoOn or the exit status of a refusal or of --help.
constexpr int kGoOn = -1;
// Arguments are taken from left to right, so --help counts only if nothing before it was refused:
// --bogus --help is a refusal. kGoOn is -1 to stay clear of the exit statuses 0 to 2.
int ParseArguments(int argc, char** argv, Arguments& args) {
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Only a leading double dash makes an option; "-" and "-x" are report paths. After a lone "--"
    // even "--all" is one.
    if (optionsEnd || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
      args.reports.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnd = true;
      continue;
    }
    std::string name = arg, value;
    bool hasValue = false;
    // Splits at the first '=' only, so --max-growth=.text=20 gives the value ".text=20".
    if (const size_t equals = arg.find('='); equals != std::string::npos) {
      name = arg.substr(0, equals);
      value = arg.substr(equals + 1);
      hasValue = true;
    }
    if (name == "--help" && !hasValue) {
      std::fputs(kUsage, stdout);
      return kExitSuccess;
    }
    if (name == "--version" && !hasValue) {
      std::printf("qrxdiff %s\n", qrx::kProductVersion);
      if (qrx::kSourceRevision[0] != '\0') std::printf("source revision %s\n", qrx::kSourceRevision);
      return kExitSuccess;
    }
    if (name == "--all") {
      if (hasValue) return Refuse("--all takes no value");
      args.view.all = true;
      continue;
    }
    // Tested before a value is fetched, so an unknown option at the end of the line is called
    // unknown, not short of a value.
    if (name != "--format" && name != "--threshold" && name != "--max-growth" && name != "--html")
      return Refuse("unknown option " + name);
    if (!hasValue) {
      if (i + 1 >= argc) return Refuse(name + " needs a value");
      value = argv[++i];
    }
    // Also catches --html=, which would otherwise look as if no page had been asked for.
    if (value.empty()) return Refuse(name + " needs a value");
    if (name == "--format") {
      if (value == "text")
        args.form = Form::Text;
      else if (value == "markdown")
        args.form = Form::Markdown;
      else if (value == "json")
        args.form = Form::Json;
      else
        return Refuse("--format takes text, markdown or json, not " + value);
    } else if (name == "--threshold") {
      if (!ParseWords(value, args.view.threshold))
        return Refuse("--threshold takes a number of words, not " + value);
    } else if (name == "--max-growth") {
      qrx::BlockLimit limit;
      const qrx::LimitProblem problem = qrx::ParseBlockLimit(value, false, limit);
      if (problem != qrx::LimitProblem::None) return Refuse(LimitMessage(value, problem));
      args.limits.push_back(limit);
    } else {
      args.html = value;
    }
  }
  if (args.reports.size() != 2)
    return Refuse("two reports are compared, OLD.json and NEW.json; " + std::to_string(args.reports.size()) +
                  (args.reports.size() == 1 ? " was given" : " were given"));
  return kGoOn;
}

// Whether `a` and `b` reach one file: the same name, or the same file by
// another name (a link, another spelling of its folder).
bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  // Device and inode together identify a file. If either stat fails, as for a page that does not
  // exist yet, the two count as different.
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  if (int status = ParseArguments(argc, argv, args); status != kGoOn) return status;
  // The page is written after everything was read, but never over a report.
  for (const std::string& report : args.reports) {
    if (!args.html.empty() && SameFile(args.html, report))
      return Fail("--html " + args.html + " would overwrite the report " + report);
  }

  qrx::LinkFigures before, after;
  std::string error;
  if (!qrx::ReadLinkFigures(args.reports[0], before, error) || !qrx::ReadLinkFigures(args.reports[1], after, error))
    return Fail(error);
  const qrx::Comparison comparison = qrx::CompareLinks(before, after);
  const std::vector<qrx::GrowthCheck> checks = qrx::CheckGrowth(comparison, args.limits);
  // A limit without a matching block has nothing to check, so a misspelt name stops the run before
  // the comparison is printed.
  for (const qrx::GrowthCheck& check : checks) {
    if (check.blocks.empty())
      return Fail("--max-growth " + check.limit.BlockText() + "=" + std::to_string(*check.limit.words) +
                  " names no block of either link");
  }

  std::string text;
  switch (args.form) {
    case Form::Text:
      text = qrx::FormatDiffText(comparison, args.view, checks);
      break;
    case Form::Markdown:
      text = qrx::FormatDiffMarkdown(comparison, args.view, checks);
      break;
    case Form::Json:
      // The view is not passed, so --all and --threshold leave this form unchanged. The replace
      // handler puts U+FFFD for invalid UTF-8, where the default would throw.
      text = qrx::DiffJson(comparison, checks).dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
      break;
  }
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
  if (!args.html.empty()) {
    const std::string page = qrx::RenderDiffHtml(comparison, args.view, checks, before, after);
    // Returns ahead of the growth test, so a page that cannot be written gives 1 even if a limit
    // was exceeded.
    if (qrx::WriteWholeFile(args.html, page.data(), page.size()) != qrx::WriteStatus::Written)
      return Fail("cannot write the page " + args.html);
  }
  bool grew = false;
  for (const std::string& line : qrx::GrowthFailures(checks)) {
    std::fprintf(stderr, "qrxdiff: %s\n", line.c_str());
    grew = true;
  }
  return grew ? kExitGrowth : kExitSuccess;
}
