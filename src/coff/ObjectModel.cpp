/*
 * Prints an entry's name as the text its view covers.
 */
#include "coff/ObjectModel.h"

#include <ostream>

namespace qrx {

std::ostream& operator<<(std::ostream& out, const EntryName& name) { return out << name.view(); }

}  // namespace qrx
