/*
 * Converts YAML scalars to and from text, byte strings and 16-bit words, parses integers, and
 * keeps the error that gets reported. The Parse methods build their result aside or check first,
 * so on failure they set err and leave the caller's value alone. Io::Finish compares a mapping's
 * keys with those collected in seen_, so it has to run after the fields of that mapping have been
 * handled.
 */
#include "YamlIO.h"

#include <cctype>
#include <cstdio>

namespace qrx::coffyaml {

// Only the first error is kept; later calls return at once, so follow-on errors cannot replace the
// cause.
void Diagnostics::Error(const YAML::Mark& at, const std::string& what) {
  if (failed) return;
  failed = true;
  // The message quotes input text, which may hold any byte; keep it one
  // printable line.
  std::string text;
  for (char c : what) {
    // Without the cast a byte from 0x80 up could be negative and print as more than two hex
    // digits.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 && u < 0x7F) {
      text += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      text += hex;
    }
  }
  // yaml-cpp counts lines and columns from 0, hence the + 1. A null mark has no position, so the
  // text stands alone.
  message = at.is_null() ? text : std::to_string(at.line + 1) + ":" + std::to_string(at.column + 1) + ": " + text;
}

// Accepts the signed and unsigned range of a field of the given width, at most 32 bits, and
// returns the two's complement pattern. A leading 0 does not mean octal: 010 is ten. On failure
// pattern is not touched.
bool ParseInteger(const std::string& text, int bits, uint64_t& pattern) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  unsigned base = 10;
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // Catches empty text, a lone sign and a bare 0x.
  if (i == text.size()) return false;
  uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const int c = std::tolower(static_cast<unsigned char>(text[i]));
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = unsigned(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = unsigned(c - 'a' + 10);
    else
      return false;
    magnitude = magnitude * base + digit;
    if (magnitude > (uint64_t(1) << 32)) return false;  // past every field width; stops overflow
  }
  const uint64_t unsignedMax = (uint64_t(1) << bits) - 1;
  const uint64_t negativeMax = uint64_t(1) << (bits - 1);
  // For 16 bits, -32768 and 65535 pass while -32769 and 65536 fail.
  if (negative ? magnitude > negativeMax : magnitude > unsignedMax) return false;
  // Unsigned subtraction wraps, and the mask cuts it to the width: -2 in 16 bits becomes 0xFFFE.
  pattern = (negative ? uint64_t(0) - magnitude : magnitude) & unsignedMax;
  return true;
}

// minDigits does not count the 0x, and it pads without cutting: 0x1F with 4 gives 0x001F.
std::string FormatHex(uint64_t value, int minDigits) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", minDigits, static_cast<unsigned long long>(value));
  return buf;
}

bool Text::Parse(const YAML::Node& n, std::string& v, std::string& err) const {
  if (!n.IsScalar()) {
    err = "expected a string";
    return false;
  }
  // A maxLength of 0 means no limit. The length is counted in bytes.
  if (maxLength != 0 && n.Scalar().size() > maxLength) {
    err = "'" + n.Scalar() + "' is longer than " + std::to_string(maxLength) + " characters";
    return false;
  }
  v = n.Scalar();
  return true;
}

static const char kHexDigits[] = "0123456789ABCDEF";

static int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void HexBytes::Emit(YAML::Emitter& out, const std::vector<uint8_t>& v) const {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i != 0 && i % 32 == 0) s += '\n';
    s += kHexDigits[v[i] >> 4];
    s += kHexDigits[v[i] & 15];
  }
  // Matches the line breaks above: up to 32 bytes there is no newline, and beyond that a literal
  // block keeps them. HexBytes::Parse skips the whitespace again.
  if (v.size() > 32)
    out << YAML::Literal << s;
  else
    out << YAML::DoubleQuoted << s;
}

bool HexBytes::Parse(const YAML::Node& n, std::vector<uint8_t>& v, std::string& err) const {
  if (!n.IsScalar()) {
    err = "expected a string of hex digits";
    return false;
  }
  std::vector<uint8_t> bytes;
  // Holds the first digit of a pair, or -1 between pairs. Whitespace does not reset it, so a pair
  // may be split across a space or line.
  int high = -1;
  for (char c : n.Scalar()) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int d = HexValue(c);
    if (d < 0) {
      err = "expected a string of hex digits";
      return false;
    }
    if (high < 0) {
      high = d;
    } else {
      bytes.push_back(uint8_t(high << 4 | d));
      high = -1;
    }
  }
  if (high >= 0) {
    err = "odd number of hex digits";
    return false;
  }
  // A size of 0 accepts any number of bytes, including none.
  if (size != 0 && bytes.size() != size) {
    err = "expected " + std::to_string(size) + " bytes (" + std::to_string(2 * size) + " hex digits), got " +
          std::to_string(bytes.size());
    return false;
  }
  v = std::move(bytes);
  return true;
}

void Words::Emit(YAML::Emitter& out, const std::vector<uint16_t>& v) const {
  std::string s;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i != 0) s += i % 8 == 0 ? '\n' : ' ';
    // Writes four digits even for small values, so 0x12 becomes 0012.
    for (int shift = 12; shift >= 0; shift -= 4) s += kHexDigits[(v[i] >> shift) & 15];
  }
  if (v.size() > 8)
    out << YAML::Literal << s;
  else
    out << YAML::DoubleQuoted << s;
}

// The two forms read digits differently: 5678 in a string is hex, the same word as 22136 in a
// sequence.
bool Words::Parse(const YAML::Node& n, std::vector<uint16_t>& v, std::string& err) const {
  std::vector<uint16_t> words;
  if (n.IsSequence()) {
    for (const YAML::Node& item : n) {
      uint16_t w = 0;
      if (!Number<uint16_t>{}.Parse(item, w, err)) return false;
      words.push_back(w);
    }
  } else if (n.IsScalar()) {
    const std::string& s = n.Scalar();
    size_t i = 0;
    while (i < s.size()) {
      if (std::isspace(static_cast<unsigned char>(s[i]))) {
        ++i;
        continue;
      }
      size_t j = i;
      while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
      std::string token = s.substr(i, j - i);
      // The test for more than two characters leaves a bare 0x in place, and its x then fails as a
      // digit.
      if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) token = token.substr(2);
      unsigned value = 0;
      bool good = !token.empty() && token.size() <= 4;
      for (char c : token) {
        const int d = HexValue(c);
        if (d < 0) good = false;
        value = value << 4 | unsigned(d < 0 ? 0 : d);
      }
      if (!good) {
        // Quotes the input again and not token, which may have lost its 0x.
        err = "'" + s.substr(i, j - i) + "' is not a hex word (1 to 4 hex digits)";
        return false;
      }
      words.push_back(uint16_t(value));
      i = j;
    }
  } else {
    err = "expected a string of hex words or a sequence of numbers";
    return false;
  }
  v = std::move(words);
  return true;
}

// Does nothing once an error stands, and stops at the first unknown key. A key that is not a
// scalar cannot match and is shown as a question mark.
void Io::Finish() {
  if (!Ok()) return;
  for (const auto& entry : node_) {
    const YAML::Node& key = entry.first;
    if (!key.IsScalar() || !seen_.count(key.Scalar())) {
      diag_->Error(key.Mark(), "unknown key '" + (key.IsScalar() ? key.Scalar() : std::string("?")) + "'");
      return;
    }
  }
}

}  // namespace qrx::coffyaml
