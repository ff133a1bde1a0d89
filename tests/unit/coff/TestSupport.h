// Helpers shared by the coff unit tests: an object-file image builder that
// lays files out like the writer does (headers, raw data, relocations,
// symbols, strings) and leaves every field patchable, a captured message
// stream, and a scratch directory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CapturedOutput.h"
#include "base/Config.h"
#include "base/Diagnostics.h"
#include "base/LinkRecord.h"
#include "coff/CoffFormat.h"
#include "coff/ObjectModel.h"

namespace qrx::test {

// What the coff phases read and write, held as a link holds it.
struct CoffLink {
  CoffLink() : CoffLink(DefaultConfig()) {}
  explicit CoffLink(const Config& config) : config(config) {}

  const Config& config;
  Diagnostics diag;
  LinkRecord record;
  std::vector<std::unique_ptr<ObjectFile>> inputFiles;
  std::unique_ptr<ObjectFile> outputFile;
};

// One section to place in an image. Build works on a copy of the header, so a pointer or count set
// here by hand survives when the section has no data or no relocations to replace it.
struct TestSection {
  SectionHeader header;        // counts and pointers are filled by Build
  std::vector<uint16_t> data;  // written when non-empty; s_size follows it unless sizeOverride
  std::vector<RelocationEntry> relocations;
  int64_t sizeOverride = -1;  // s_size to state instead of data.size()
};

// Callers fill the public fields or use the Add methods, in any order, and Build then turns them
// into bytes. Nothing is cross-checked, so a test can state sizes, section numbers or auxiliary
// counts that disagree with the contents.
class ObjectImage {
 public:
  uint16_t magic = kMagicVersion1;
  bool withOptionalHeader = true;
  bool withSymbolTable = true;
  std::vector<TestSection> sections;
  std::vector<SymbolEntry> symbols;
  std::vector<uint8_t> strings;  // the names, without the size field

  // Any magic other than these two selects the long form, so an invented value is laid out with
  // long headers and long relocations too.
  bool LongForm() const { return magic != kTargetId && magic != kMagicVersion0; }
  size_t HeaderSize() const { return LongForm() ? kFileHeaderLongSize : kFileHeaderShortSize; }
  // With i equal to the number of sections this gives the first byte after all headers, which is
  // where Build starts the raw data.
  size_t SectionHeaderAt(size_t i) const {
    return HeaderSize() + (withOptionalHeader ? kOptionalHeaderSize : 0) + kSectionHeaderSize * i;
  }

  // Adds a name to the string table; returns its n_offset (counted from the
  // table's size field).
  int32_t AddString(const std::string& name) {
    // The 4 is the size field in front of the names. The first name gets offset 4; after "abc",
    // which takes four bytes with its terminator, the next gets 8.
    int32_t offset = int32_t(strings.size() + 4);
    strings.insert(strings.end(), name.begin(), name.end());
    strings.push_back(0);
    return offset;
  }

  // The reference returned points into the sections vector and may dangle after the next
  // AddSection, so use it at once, as in AddSection(...).sizeOverride = 65536.
  TestSection& AddSection(const std::string& name, uint16_t flags, std::vector<uint16_t> data = {}) {
    TestSection s;
    SetFixedName(s.header.s_name, name);
    s.header.s_flags = flags;
    s.data = std::move(data);
    sections.push_back(std::move(s));
    return sections.back();
  }

  // A non-zero numaux is only recorded in the entry; the caller must append that many entries with
  // AddRawEntry straight afterwards. The returned reference lasts until the next entry is added.
  SymbolEntry& AddSymbol(const std::string& inlineName, int32_t value, int16_t scnum, uint8_t sclass, uint16_t type = 0,
                         uint8_t numaux = 0) {
    SymbolEntry e;
    SetFixedName(e.n_name, inlineName);
    e.n_value = value;
    e.n_scnum = scnum;
    e.n_type = type;
    e.n_sclass = sclass;
    e.n_numaux = numaux;
    symbols.push_back(e);
    return symbols.back();
  }

  SymbolEntry& AddLongSymbol(const std::string& name, int32_t value, int16_t scnum, uint8_t sclass) {
    // The reference stays good across AddString, which grows the string bytes and not the symbols
    // vector.
    SymbolEntry& e = AddSymbol("", value, scnum, sclass);
    e.SetStringTableName(AddString(name));
    return e;
  }

  // An auxiliary entry made of 18 given bytes.
  void AddRawEntry(const std::vector<uint8_t>& bytes) { symbols.push_back(DecodeSymbolEntry(bytes.data())); }

  std::vector<uint8_t> Build() const {
    const bool longForm = LongForm();
    std::vector<uint8_t> out(SectionHeaderAt(sections.size()), 0);
    std::vector<SectionHeader> headers;
    for (const TestSection& s : sections) {
      SectionHeader h = s.header;
      // The size is counted in 16-bit words, not bytes. An override of 0 counts as given, since
      // only negative values mean none.
      h.s_size = int32_t(s.sizeOverride >= 0 ? s.sizeOverride : int64_t(s.data.size()));
      // A section with a stated size but no data adds no bytes to the file, which lets a tiny
      // image claim a very large section.
      if (!s.data.empty()) {
        h.s_scnptr = int32_t(out.size());
        for (uint16_t w : s.data) {
          // Words are stored low byte first: 0x1234 becomes 34 12.
          out.push_back(uint8_t(w));
          out.push_back(uint8_t(w >> 8));
        }
      }
      headers.push_back(h);
    }
    // A second pass, so that the relocations of every section follow the raw data of all of them.
    for (size_t i = 0; i < sections.size(); ++i) {
      const TestSection& s = sections[i];
      if (s.relocations.empty()) continue;
      headers[i].s_relptr = int32_t(out.size());
      headers[i].s_nreloc = uint16_t(s.relocations.size());
      const size_t entrySize = longForm ? kRelocationLongSize : kRelocationShortSize;
      for (const RelocationEntry& r : s.relocations) {
        // The position is kept as an index because resize may move the buffer; the pointer is
        // taken only afterwards.
        size_t at = out.size();
        out.resize(at + entrySize);
        EncodeRelocation(r, longForm, out.data() + at);
      }
    }
    FileHeader fh;
    fh.f_magic = magic;
    fh.f_nscns = uint16_t(sections.size());
    fh.f_timdat = 0x12345678;
    fh.f_opthdr = withOptionalHeader ? kOptionalHeaderSize : 0;
    fh.f_flags = 0x0100;
    fh.f_target_id = kTargetId;
    if (withSymbolTable) {
      fh.f_symptr = int32_t(out.size());
      // Auxiliary entries sit in the same vector, so they are counted here as well.
      fh.f_nsyms = int32_t(symbols.size());
      for (const SymbolEntry& e : symbols) {
        size_t at = out.size();
        out.resize(at + kSymbolEntrySize);
        EncodeSymbolEntry(e, out.data() + at);
      }
      size_t at = out.size();
      out.resize(at + 4);
      // The stated size includes its own four bytes, but is 0 when there are no names: one name
      // "abc" gives 8.
      StoreU32(out.data() + at, strings.empty() ? 0 : uint32_t(strings.size() + 4));
      out.insert(out.end(), strings.begin(), strings.end());
    }
    // The headers are written last, into the space reserved at the start, because their pointers
    // are known only once everything else has been placed.
    EncodeFileHeader(fh, longForm, out.data());
    if (withOptionalHeader) {
      OptionalHeader oh;
      oh.magic = kOptionalMagic;
      oh.vstamp = kOptionalVstamp;
      EncodeOptionalHeader(oh, out.data() + HeaderSize());
    }
    for (size_t i = 0; i < headers.size(); ++i) EncodeSectionHeader(headers[i], out.data() + SectionHeaderAt(i));
    return out;
  }
};

// A fresh directory removed with everything in it at the end of the test.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = std::filesystem::temp_directory_path() / "qrx-coff-XXXXXX";
    // mkdtemp replaces the X characters inside pattern itself, so it needs a writable string.
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() {
    std::error_code ec;
    // A test may have taken rights away from the directory; without them its entries could not be
    // removed. The error code overloads keep the destructor from throwing.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(path_, ec);
  }
  std::string Path(const std::string& leaf) const { return path_ + "/" + leaf; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The file is closed even after a short write, and a failure to flush on closing also makes the
  // result false.
  return std::fclose(f) == 0 && ok;
}

inline std::vector<uint8_t> ReadBytes(const std::string& path) {
  // A file that cannot be opened gives the same empty result as an empty file.
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  // An int keeps EOF apart from the byte 0xFF.
  int c;
  while ((c = std::fgetc(f)) != EOF) bytes.push_back(uint8_t(c));
  std::fclose(f);
  return bytes;
}

}  // namespace qrx::test
