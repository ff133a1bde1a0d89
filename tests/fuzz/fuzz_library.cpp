// Any byte string as a library (byte 0: whether it is linked whole, the rest
// the library): the layout check, the symbol scan of every member, the
// search for every name the members reference, and the full read of each
// member the search links. A thin library's members would be files; only
// its layout is read here, so the target never opens a path the input names.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "coff/Archive.h"
#include "coff/ObjectReader.h"
#include "link/LibrarySearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool whole = (data[0] & 1) != 0;
  qrx::ArchiveLayout layout;
  if (!qrx::ParseArchive(data + 1, size - 1, layout).empty() || layout.format == qrx::ArchiveFormat::Thin) return 0;
  qrx::Library library;
  if (!qrx::OpenLibrary("fuzz.a", std::vector<uint8_t>(data + 1, data + size), library).empty()) __builtin_trap();

  std::vector<qrx::SearchedLibrary> searched(1);
  searched[0].path = library.path;
  searched[0].whole = whole;
  qrx::LibrarySymbols symbols;
  symbols.Split({0});
  std::vector<qrx::SearchRoot> roots;
  std::vector<qrx::ScannedSymbol> scanned;
  for (size_t m = 0; m < library.layout.members.size(); ++m) {
    searched[0].memberNames.push_back(library.layout.members[m].name);
    if (!qrx::ScanObjectSymbols(library.MemberData(m), library.MemberSize(m), scanned)) return 0;
    for (const qrx::ScannedSymbol& symbol : scanned) {
      qrx::EntryRole role;
      if (!qrx::RoleOf(symbol, role)) continue;
      symbols.PartAt(0).Add(symbol.name, role);
      if (role == qrx::EntryRole::References) roots.push_back({std::string(symbol.name), "--undefined"});
    }
    symbols.PartAt(0).EndMember();
  }
  for (const qrx::LinkedMember& member : qrx::SearchLibraries({}, searched, symbols, roots)) {
    // A member the scan passed decodes: the link's word budget is the only
    // further check, and one member cannot reach it.
    auto file = qrx::DecodeObjectFile(library.MemberData(member.member), library.MemberSize(member.member),
                                      qrx::MemberPrintedName(library.path, library.layout.members[member.member].name));
    if (!file) __builtin_trap();
  }
  return 0;
}
