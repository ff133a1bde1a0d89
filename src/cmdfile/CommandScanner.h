// Internals of the command-file scanner that the parser entry points and
// the tests share. The phases use CommandFile.h only.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/Config.h"
#include "cmdfile/MemoryConfig.h"

namespace qrx {

// The scanner's own state, its "extra data": everything it keeps besides
// the start condition and the buffers that flex manages.
struct CommandScanState {
  CommandScanState(LayoutContext& ctx, Config& config) : ctx(ctx), config(config) {}

  LayoutContext& ctx;
  Config& config;  // the switches and object files the command file names
  // The start condition to resume at the end of a comment.
  int commentReturnState = 0;
  // Set once a read error has been reported; the input then ends.
  bool inputFailed = false;
  // What refilling the buffer has cost: the refills, and the bytes of a
  // token under way that the scanner had to match again from its start
  // after them. Only the tests look at these.
  size_t refills = 0;
  size_t rescannedBytes = 0;
};

// Fills `buffer` with up to `maxSize` characters of `input`, read as text
// where CR LF ends a line: a CR right before a LF is dropped, also when the
// two straddle the end of a block. Any other CR is kept. Returns the count,
// 0 at the end of the input. A read error is reported once (counted) and
// ends the input.
size_t ReadCommandInput(LayoutContext& ctx, FILE* input, bool& inputFailed, char* buffer, size_t maxSize);

struct ScanWork {
  size_t refills = 0;
  size_t rescannedBytes = 0;
};
// Scans `text` to its end without the grammar, with every effect of
// scanning, and tells what the refills of the scanner's buffer cost.
ScanWork MeasureCommandScan(LayoutContext& ctx, Config& config, std::string_view text);

// Scans `text` to its end without the grammar and describes the tokens, one
// per line: the token's name, then its value in parentheses where it has
// one, e.g. "BLOCK_NAME(PROG)" or "NUMBER(512)". Every effect of scanning
// (switches, object-file names, pages, messages) happens as in a parse.
std::string DescribeCommandTokens(LayoutContext& ctx, Config& config, std::string_view text);

}  // namespace qrx
