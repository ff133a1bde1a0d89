#include "coff/ObjectModel.h"

#include <ostream>

namespace qrx {

std::ostream& operator<<(std::ostream& out, const EntryName& name) { return out << name.view(); }

void CSection::FinishHeader() {
  SetFixedName(header.s_name, name);
  header.s_paddr = int32_t(loadAddress);
  header.s_vaddr = int32_t(runAddress);
  header.s_size = int32_t(size);
  // The output is absolute: its relocation entries are not written, and it
  // carries no line numbers.
  header.s_nreloc = 0;
  header.s_nlnno = 0;
  header.s_flags = uint16_t(flags);
  header.s_reserved = 0;
}

}  // namespace qrx
