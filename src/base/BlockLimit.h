// A limit on one memory block, as the options that watch memory take it:
// "BLOCK=LIMIT" or "PAGE:BLOCK=LIMIT", where LIMIT is a number of words
// (decimal, or hexadecimal after "0x") or, where allowed, a percentage of the
// block's length ("90%", decimals allowed). The text is checked on its own,
// before any file is read; whether the block exists is known only later.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qrx {

struct BlockLimit {
  std::optional<int32_t> page;  // set by the PAGE: form
  std::string block;
  // Exactly one of the two is set.
  std::optional<uint32_t> words;
  std::optional<double> percent;  // 0 to 100

  // The words allowed in a block of `length` words: a percentage of it,
  // rounded down, since a budget is a ceiling.
  uint32_t WordsFor(uint32_t length) const;
  // Whether the limit applies to the block `name` of page `page`.
  bool Names(int32_t blockPage, const std::string& name) const {
    return name == block && (!page || *page == blockPage);
  }
  // "DATA" or "1:DATA", as given.
  std::string BlockText() const;
};

enum class LimitProblem {
  None,
  NoBlock,         // nothing before "=", or no "=" at all
  BadPage,         // the text before ":" is not a page number
  BadLimit,        // not a number of words or a percentage
  PercentAllowed,  // a percentage where only words are taken
  PercentOver100,
};

// Reads `text`; `percentAllowed` says whether LIMIT may be a percentage.
LimitProblem ParseBlockLimit(std::string_view text, bool percentAllowed, BlockLimit& limit);

}  // namespace qrx
