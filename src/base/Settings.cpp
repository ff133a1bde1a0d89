/*
 * Turns switch letters and the entry name into LinkSettings values, printing nothing: the bool
 * result alone tells the caller of an unknown letter or a cut name.
 */
#include "base/Settings.h"

namespace qrx {

bool SetSwitch(LinkSettings& settings, char letter) {
  // Each case stores a constant in its own field, so repeated switches and their order make no
  // difference.
  switch (letter) {
    case 'a':
      settings.absoluteOutput = true;
      return true;
    case 'b':
      settings.mergeDebugInfo = false;
      return true;
    case 'h':
      settings.makeGlobalsStatic = true;
      return true;
    case 'i':
      settings.generateMap = true;
      return true;
    case 'q':
      settings.quietRun = true;
      return true;
    case 's':
      settings.stripSymbols = true;
      return true;
    case 'v':
      settings.coffVersion0 = true;
      return true;
    case 'w':
      settings.warnUnplacedSections = true;
      return true;
    default:
      return false;
  }
}

bool SetEntrySymbol(LinkSettings& settings, std::string_view name) {
  // 31 characters fit; of 32 the last is dropped and the result is false, yet the shortened name
  // still replaces the earlier one.
  const bool fits = name.size() <= kMaxEntrySymbolName;
  settings.entrySymbolName.assign(fits ? name : name.substr(0, kMaxEntrySymbolName));
  return fits;
}

}  // namespace qrx
