/*
 * Applies single settings to a Config and fills in the values derived from them. The setters each
 * write one switch or name; CompleteConfig must come after the output name is settled, since the
 * map's name is built from it.
 */
#include "base/Config.h"

#include <ctime>

namespace qrx {

bool SetSwitch(Config& config, char letter) {
  switch (letter) {
    case 'a':
      config.absoluteOutput = true;
      return true;
    case 'b':
      config.mergeDebugInfo = false;
      return true;
    case 'h':
      config.makeGlobalsStatic = true;
      return true;
    case 'i':
      config.generateMap = true;
      return true;
    case 'q':
      config.quietRun = true;
      return true;
    case 's':
      config.stripSymbols = true;
      return true;
    case 'v':
      config.coffVersion0 = true;
      return true;
    case 'w':
      config.warnUnplacedSections = true;
      return true;
    default:
      return false;
  }
}

bool SetEntrySymbol(Config& config, std::string_view name) {
  const bool fits = name.size() <= kMaxEntrySymbolName;
  // An overlong name is still stored, cut to its first 31 characters; the false result only
  // reports the cut.
  config.entrySymbolName.assign(fits ? name : name.substr(0, kMaxEntrySymbolName));
  return fits;
}

std::string DeriveMapFileName(const std::string& outputName) {
  // Both separators end a directory name here, so a dot in a directory name
  // never counts as the extension of the file.
  size_t dot = outputName.rfind('.');
  size_t separator = outputName.find_last_of("\\/");
  // For out.d/prog the separator at 5 follows the dot at 3, so the result is out.d/prog.map.
  if (dot == std::string::npos || (separator != std::string::npos && separator > dot)) return outputName + ".map";
  return outputName.substr(0, dot) + ".map";
}

const Config& DefaultConfig() {
  // Built once, on the first call; later callers share the same object.
  static const Config config = [] {
    Config complete;
    CompleteConfig(complete);
    return complete;
  }();
  return config;
}

int64_t StampTime(const Config& config) {
  if (config.fixedTime) return *config.fixedTime;
  return int64_t(std::time(nullptr));
}

void CompleteConfig(Config& config) {
  if (config.outputFileName.empty()) config.outputFileName = "a.out";
  config.mapFileName = DeriveMapFileName(config.outputFileName);
}

}  // namespace qrx
