/*
 * Turns the text of a memory limit into a BlockLimit and works out how many words it allows.
 * ParseBlockLimit splits the text at the first equals sign, takes an optional page number off the
 * name, and hands the value to the percentage or the word parser, depending on a trailing percent
 * sign. WordsFor later applies the result to a block's real length.
 */
#include "base/BlockLimit.h"

#include <cmath>

namespace qrx {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A whole number of words: decimal, or hexadecimal after 0x. Anything past
// 32 bits is refused rather than wrapped.
std::optional<uint32_t> ParseWords(std::string_view text) {
  // 64 bits leave room for the step past the limit: the value is at most UINT32_MAX before each
  // digit, so multiplying by 16 or 10 and adding the digit cannot wrap before the test.
  uint64_t value = 0;
  // A bare 0x is too short for this branch and is refused below at the x.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    for (char c : text.substr(2)) {
      const int digit = HexDigit(c);
      if (digit < 0) return std::nullopt;
      value = value * 16 + uint64_t(digit);
      if (value > UINT32_MAX) return std::nullopt;
    }
    return uint32_t(value);
  }
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + uint64_t(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return uint32_t(value);
}

// DIGITS[.DIGITS], without sign or exponent.
std::optional<double> ParsePercent(std::string_view text) {
  const size_t dot = text.find('.');
  const std::string_view whole = text.substr(0, dot);
  const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
  // Digits are needed on both sides of a dot, so .5 and 5. are both refused.
  if (whole.empty() || (dot != std::string_view::npos && fraction.empty())) return std::nullopt;
  double value = 0;
  for (char c : whole) {
    if (!IsDigit(c)) return std::nullopt;
    value = value * 10 + (c - '0');
    if (value > 1000) return value;  // over 100 in any case; no need to read on
  }
  double scale = 0.1;
  for (char c : fraction) {
    if (!IsDigit(c)) return std::nullopt;
    value += scale * (c - '0');
    scale /= 10;
  }
  return value;
}

}  // namespace

uint32_t BlockLimit::WordsFor(uint32_t length) const {
  if (words) return *words;
  // A small allowance keeps 90 % of 1000 at 900 where the product is
  // 899.9999... in binary.
  return uint32_t(std::floor(double(length) * percent.value_or(0) / 100.0 + 1e-9));
}

std::string BlockLimit::BlockText() const { return page ? std::to_string(*page) + ":" + block : block; }

LimitProblem ParseBlockLimit(std::string_view text, bool percentAllowed, BlockLimit& limit) {
  // Clears what an earlier parse left; after a failure, the page or block read so far may remain
  // set.
  limit = BlockLimit();
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) return LimitProblem::NoBlock;
  std::string_view name = text.substr(0, equals);
  const std::string_view value = text.substr(equals + 1);
  const size_t colon = name.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view page = name.substr(0, colon);
    // At most nine digits keep the number within int32_t: 999999999 fits, while ten digits might
    // not.
    if (page.empty() || page.size() > 9) return LimitProblem::BadPage;
    int32_t number = 0;
    for (char c : page) {
      if (!IsDigit(c)) return LimitProblem::BadPage;
      number = number * 10 + (c - '0');
    }
    limit.page = number;
    name = name.substr(colon + 1);
  }
  if (name.empty()) return LimitProblem::NoBlock;
  limit.block = std::string(name);
  if (!value.empty() && value.back() == '%') {
    // The number is checked first, so x% is BadLimit even where percentages are not taken.
    const std::optional<double> percent = ParsePercent(value.substr(0, value.size() - 1));
    if (!percent) return LimitProblem::BadLimit;
    if (!percentAllowed) return LimitProblem::PercentAllowed;
    if (*percent > 100.0) return LimitProblem::PercentOver100;
    limit.percent = *percent;
    return LimitProblem::None;
  }
  limit.words = ParseWords(value);
  return limit.words ? LimitProblem::None : LimitProblem::BadLimit;
}

}  // namespace qrx
