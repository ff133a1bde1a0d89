// A dependency file looks like this:
//
//   motor.out: main.obj lib.obj motor.cmd
//   main.obj:
//   lib.obj:
//   motor.cmd:
#include "driver/DependencyFile.h"

#include <cstring>

namespace qrx {

namespace {

// Characters that Make and Ninja cannot both read in any spelling: Ninja
// ends a name at each of them (a backslash before one stays part of the
// name), while Make takes `;` for a recipe, `|` for order-only
// prerequisites, `=` for a variable, `%` for a pattern and `* ? [` for
// wildcards. A control character, a line end above all, would end the rule.
bool Unreadable(unsigned char c) { return c < 0x20 || c == 0x7F || std::strchr("\"'*;<>?[^`|&=%", c) != nullptr; }

// Characters written with a backslash before them.
bool Escaped(char c) { return c == ' ' || c == '#' || c == ':'; }

}  // namespace

bool WritableInDependencyFile(const std::string& name) {
  if (name.empty() || name[0] == '~') return false;  // Make would expand a leading tilde
  for (size_t i = 0; i < name.size(); ++i) {
    if (Unreadable(static_cast<unsigned char>(name[i]))) return false;
    // Before '#' or ':' Make wants the backslashes doubled and Ninja not.
    if (name[i] == '\\' && i + 1 < name.size() && (name[i + 1] == '#' || name[i + 1] == ':')) return false;
  }
  // A backslash at the end would escape the blank or line end after it.
  return name.back() != '\\';
}

std::string PrintableName(const std::string& name) {
  static const char kHex[] = "0123456789abcdef";
  std::string printable;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      printable += "\\n";
    } else if (c == '\r') {
      printable += "\\r";
    } else if (c == '\t') {
      printable += "\\t";
    } else if (c == '\\') {
      printable += "\\\\";
    } else if (byte < 0x20 || byte == 0x7F) {
      printable += "\\x";
      printable += kHex[byte >> 4];
      printable += kHex[byte & 15];
    } else {
      printable += c;
    }
  }
  return printable;
}

std::string EscapeForMake(const std::string& name) {
  std::string escaped;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (Escaped(c)) {
      // Backslashes right before a blank would escape each other instead.
      for (size_t j = i; j > 0 && name[j - 1] == '\\'; --j) escaped += '\\';
      escaped += '\\';
    } else if (c == '$') {
      escaped += '$';
    }
    escaped += c;
  }
  return escaped;
}

std::string FormatDependencyFile(const std::string& target, const std::vector<std::string>& prerequisites) {
  std::string text = EscapeForMake(target) + ":";
  for (const std::string& name : prerequisites) text += " " + EscapeForMake(name);
  text += "\n";
  for (const std::string& name : prerequisites) text += EscapeForMake(name) + ":\n";
  return text;
}

}  // namespace qrx
