// Reading the command file and parsing it: the reader that the scanner
// pulls its text through, the parse entry points, and the token dump that
// the tests use. The scanner itself is CommandLexer.l.
#include "cmdfile/CommandFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "CommandGrammar.h"
// The scanner's entry point takes the token's value, as the grammar calls it.
#define YY_DECL int qrxcmdlex(QRXCMDSTYPE* yylval, yyscan_t yyscanner)
#include "CommandLexer.h"
#include "base/Diagnostics.h"
#include "base/Status.h"
#include "cmdfile/CommandScanner.h"

int qrxcmdlex(QRXCMDSTYPE* yylval, yyscan_t scanner);

namespace {

const char* TokenName(int token) {
  switch (token) {
    case TOK_MEMORY:
      return "MEMORY";
    case TOK_MEMORY_OPEN:
      return "MEMORY_OPEN";
    case TOK_MEMORY_PAGE:
      return "MEMORY_PAGE";
    case TOK_MEMORY_CLOSE:
      return "MEMORY_CLOSE";
    case TOK_COLON:
      return "COLON";
    case TOK_EQUALS:
      return "EQUALS";
    case TOK_COMMA:
      return "COMMA";
    case TOK_BLOCK_NAME:
      return "BLOCK_NAME";
    case TOK_NUMBER:
      return "NUMBER";
    case TOK_ORIGIN:
      return "ORIGIN";
    case TOK_LENGTH:
      return "LENGTH";
    case TOK_SECTIONS:
      return "SECTIONS";
    case TOK_SECTIONS_OPEN:
      return "SECTIONS_OPEN";
    case TOK_SECTIONS_CLOSE:
      return "SECTIONS_CLOSE";
    case TOK_EMPTY_GROUP:
      return "EMPTY_GROUP";
    case TOK_TARGET_BLOCK:
      return "TARGET_BLOCK";
    case TOK_SECTION_PAGE:
      return "SECTION_PAGE";
    case TOK_SECTION_NAME:
      return "SECTION_NAME";
    default:
      return "?";
  }
}

bool HasText(int token) { return token == TOK_BLOCK_NAME || token == TOK_TARGET_BLOCK || token == TOK_SECTION_NAME; }

bool HasNumber(int token) { return token == TOK_MEMORY_PAGE || token == TOK_NUMBER || token == TOK_SECTION_PAGE; }

// Opens a scanner on `input` that keeps its state in `state`.
yyscan_t OpenScanner(qrx::CommandScanState& state, FILE* input) {
  yyscan_t scanner = nullptr;
  if (qrxcmdlex_init_extra(&state, &scanner) != 0) return nullptr;
  qrxcmdset_in(input, scanner);
  return scanner;
}

// A stream over text held in memory, read through the same path as a file.
FILE* OpenText(std::string_view text) {
  const char* data = text.empty() ? "" : text.data();
  return fmemopen(const_cast<char*>(data), text.size(), "r");
}

}  // namespace

namespace qrx {

size_t ReadCommandInput(LayoutContext& ctx, FILE* input, bool& inputFailed, char* buffer, size_t maxSize) {
  if (inputFailed) return 0;
  size_t count = 0;
  while (count < maxSize) {
    int c = std::getc(input);
    if (c == EOF) break;
    if (c == '\r') {
      // Look one character ahead, within this call, so that a CR LF pair
      // split across two blocks is seen whole.
      int next = std::getc(input);
      if (next == '\n') {
        c = '\n';
      } else if (next != EOF) {
        std::ungetc(next, input);
      }
    }
    buffer[count++] = char(c);
  }
  if (std::ferror(input)) {
    int error = errno;
    inputFailed = true;
    ctx.diag.error(">>error, line %d: cannot read the linker command file: %s\n", ctx.commandFileLine,
                   std::strerror(error));
  }
  return count;
}

Status ParseCommandFile(LayoutContext& ctx, Config& config, FILE* input) {
  CommandScanState state(ctx, config);
  yyscan_t scanner = OpenScanner(state, input);
  if (!scanner) {
    ReportParseError(ctx, "memory exhausted");
    return Status::ParseOutOfMemory;
  }
  PendingSectionRule pending;
  const int result = qrxcmdparse(ctx, scanner, pending);
  qrxcmdlex_destroy(scanner);
  // The generated parser's own results.
  switch (result) {
    case 0:
      return Status::Ok;
    case 1:
      return Status::SyntaxError;
    default:
      return Status::ParseOutOfMemory;
  }
}

Status ParseCommandText(LayoutContext& ctx, Config& config, std::string_view text) {
  FILE* input = OpenText(text);
  if (!input) {
    ReportParseError(ctx, "memory exhausted");
    return Status::ParseOutOfMemory;
  }
  const Status result = ParseCommandFile(ctx, config, input);
  std::fclose(input);
  return result;
}

namespace {

// Scans `text` alone, without the grammar, handing every token to `take`
// until the input ends or the scanner gives up; `take` owns a token's text.
template <typename TakeToken>
void ScanTokens(std::string_view text, CommandScanState& state, TakeToken take) {
  FILE* input = OpenText(text);
  if (!input) return;
  yyscan_t scanner = OpenScanner(state, input);
  if (scanner) {
    QRXCMDSTYPE value;
    for (int token; (token = qrxcmdlex(&value, scanner)) != 0 && token != TOK_QRXCMDerror;) take(token, value);
    qrxcmdlex_destroy(scanner);
  }
  std::fclose(input);
}

}  // namespace

ScanWork MeasureCommandScan(LayoutContext& ctx, Config& config, std::string_view text) {
  CommandScanState state(ctx, config);
  ScanTokens(text, state, [](int token, QRXCMDSTYPE& value) {
    if (HasText(token)) delete value.text;
  });
  ScanWork work;
  work.refills = state.refills;
  work.rescannedBytes = state.rescannedBytes;
  return work;
}

std::string DescribeCommandTokens(LayoutContext& ctx, Config& config, std::string_view text) {
  std::string description;
  CommandScanState state(ctx, config);
  ScanTokens(text, state, [&description](int token, QRXCMDSTYPE& value) {
    description += TokenName(token);
    if (HasText(token)) {
      std::unique_ptr<std::string> name(value.text);
      description += "(" + *name + ")";
    } else if (HasNumber(token)) {
      description += "(" + std::to_string(value.number) + ")";
    }
    description += "\n";
  });
  return description;
}

}  // namespace qrx
