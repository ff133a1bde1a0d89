// A dependency file looks like this:
//
//   motor.out: main.obj lib.obj motor.cmd
//   main.obj:
//   lib.obj:
//   motor.cmd:
#include "driver/DependencyFile.h"

namespace qrx {

std::string EscapeForMake(const std::string& name) {
  std::string escaped;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == ' ' || c == '\t') {
      // Backslashes before a blank would otherwise escape it themselves.
      for (size_t j = i; j > 0 && name[j - 1] == '\\'; --j) escaped += '\\';
      escaped += '\\';
    } else if (c == '#') {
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
