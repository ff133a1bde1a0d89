// The one check of an object file's layout that the linker's reader and
// coff2yaml both run, so that they always agree on whether a file can be
// read and, when it cannot, say the same thing about why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qrx {

// Checks that every part the headers locate lies inside the `size` bytes of
// the file: the file header, the optional header, the section headers and,
// unless `headersOnly`, each section's relocation entries and raw data, the
// symbol table and the string table. Returns what does not fit, as in "file
// too short (44 bytes) for the symbol table: 1000000 entries at offset 22";
// empty when everything does.
std::string CheckObjectImage(const uint8_t* data, size_t size, bool headersOnly = false);

}  // namespace qrx
