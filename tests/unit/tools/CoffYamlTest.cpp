// Robustness of coff2yaml's reader and the agreement of the two directions,
// on inputs too many to write as lit tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CoffYaml.h"
#include "YamlIO.h"
#include "coff/CoffFormat.h"

namespace qrx::coffyaml {
namespace {

// Every part of the format once: optional header, raw data, relocations,
// an uninitialised section, aux entries of each kind, a long name.
const char kRichObject[] = R"(
header: {flags: [F_LITTLE]}
optionalHeader: {entry: 0x10}
sections:
  - name: .text
    flags: [STYP_TEXT]
    words: "1234 0000 5678 9ABC"
    relocations:
      - {vaddr: 1, symbol: a_long_symbol_name, type: R_RELWORD}
      - {vaddr: 2, symndx: -1, type: R_PARTMS9}
  - {name: .bss, flags: [STYP_BSS], size: 16, page: 1}
  - {name: .data, flags: [STYP_DATA], words: [1, 2]}
symbols:
  - {name: .file, section: N_DEBUG, class: C_FILE, aux: [{file: x.asm}]}
  - {name: .text, section: .text, class: C_STAT, aux: [{scnlen: 4, nreloc: 2}]}
  - {name: fn, section: .text, type: 0x20, class: C_EXT, aux: [{fsize: 4}]}
  - {name: a_long_symbol_name, class: C_EXT}
)";

// Where two files first differ, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
         std::to_string(i);
}

std::vector<uint8_t> Build(const std::string& yaml) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_TRUE(BuildCoff(yaml, file, error)) << error;
  return file;
}

// The builder writes no byte that the reader does not need, so every proper
// prefix of the file lacks a part and must be refused, never over-read.
TEST(CoffDumpTest, EveryTruncationIsRefused) {
  const std::vector<uint8_t> file = Build(kRichObject);
  std::string yaml, error;
  ASSERT_TRUE(DumpCoff(file, {}, yaml, error)) << error;
  for (size_t length = 0; length < file.size(); ++length) {
    const std::vector<uint8_t> prefix(file.begin(), file.begin() + long(length));
    error.clear();
    EXPECT_FALSE(DumpCoff(prefix, {}, yaml, error)) << "prefix of " << length << " bytes";
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Whatever a corrupted file holds, the dump either fails with a message or
// prints YAML that the builder accepts: the two sides share one description,
// so the dumper must never print something it cannot read back.
TEST(CoffDumpTest, CorruptedFilesDumpToValidYamlOrFail) {
  const std::vector<uint8_t> file = Build(kRichObject);
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  int dumped = 0;
  for (int round = 0; round < 1000; ++round) {
    std::vector<uint8_t> bad = file;
    const int changes = 1 + int(next() % 3);
    for (int c = 0; c < changes; ++c) bad[next() % bad.size()] = uint8_t(next());
    std::string yaml, error;
    if (!DumpCoff(bad, {}, yaml, error)) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    ++dumped;
    std::vector<uint8_t> rebuilt;
    ASSERT_TRUE(BuildCoff(yaml, rebuilt, error)) << error << "\n" << yaml;
    // And what it prints is the whole file: every byte comes back.
    EXPECT_TRUE(rebuilt == bad) << "round " << round << ": " << FirstDifference(rebuilt, bad) << "\n" << yaml;
  }
  EXPECT_GT(dumped, 100);  // enough corruptions get past the header checks to test the rest
}

TEST(CoffYamlTest, RoundTripIsByteExact) {
  const std::vector<uint8_t> file = Build(kRichObject);
  std::string yaml, error;
  ASSERT_TRUE(DumpCoff(file, {}, yaml, error)) << error;
  EXPECT_EQ(Build(yaml), file);
}

// A file put together by hand, each part at an offset of its own choosing,
// as other tools lay files out: two sections (the second of an odd number of
// words), their raw data, one relocation entry, and a symbol table with one
// long name.
struct HandLaidFile {
  int64_t textAt = 0, stringsAt = 0, relocationsAt = 0, symbolsAt = 0;
  std::vector<std::pair<size_t, uint8_t>> loose;  // bytes that no part covers

  std::vector<uint8_t> Bytes() const {
    // The string section: 9 bytes, and 5 words that cover one byte more.
    static constexpr uint8_t strings[] = {'a', 'b', 0, 'c', 'd', 0, 'e', 'f', 0};
    constexpr int32_t stringWords = 5;
    constexpr size_t kHeaders = kFileHeaderLongSize + 2 * kSectionHeaderSize;
    const std::vector<uint8_t> nameTable = {0x12, 0,   0,   0,   'a', '_', 'l', 'o', 'n',
                                            'g',  '_', 'n', 'a', 'm', 'e', 0,   'x', 0};
    size_t end = kHeaders;
    end = std::max(end, size_t(textAt) + 6);
    end = std::max(end, size_t(stringsAt) + sizeof strings);
    end = std::max(end, size_t(relocationsAt) + kRelocationLongSize);
    end = std::max(end, size_t(symbolsAt) + 2 * kSymbolEntrySize + nameTable.size());
    for (const auto& [at, byte] : loose) end = std::max(end, at + 1);
    std::vector<uint8_t> file(end, 0);
    for (const auto& [at, byte] : loose) file[at] = byte;

    const uint16_t words[] = {0x1234, 0x0000, 0xABCD};
    for (size_t i = 0; i < 3; ++i) StoreU16(file.data() + textAt + 2 * i, words[i]);
    std::copy(std::begin(strings), std::end(strings), file.begin() + stringsAt);
    RelocationEntry r;
    r.r_vaddr = 1;
    r.r_symndx = 1;
    r.r_type = 0x14;
    EncodeRelocation(r, true, file.data() + relocationsAt);
    SymbolEntry local, global;
    SetFixedName(local.n_name, "start");
    local.n_scnum = 1;
    local.n_sclass = 3;
    global.SetStringTableName(4);
    global.n_sclass = C_EXT;
    EncodeSymbolEntry(local, file.data() + symbolsAt);
    EncodeSymbolEntry(global, file.data() + symbolsAt + kSymbolEntrySize);
    std::copy(nameTable.begin(), nameTable.end(), file.begin() + symbolsAt + 2 * kSymbolEntrySize);

    FileHeader fh;
    fh.f_magic = kMagicVersion1;
    fh.f_nscns = 2;
    fh.f_symptr = int32_t(symbolsAt);
    fh.f_nsyms = 2;
    fh.f_target_id = kTargetId;
    EncodeFileHeader(fh, true, file.data());
    SectionHeader text, stab;
    SetFixedName(text.s_name, ".text");
    text.s_size = 3;
    text.s_scnptr = int32_t(textAt);
    text.s_relptr = int32_t(relocationsAt);
    text.s_nreloc = 1;
    text.s_flags = STYP_TEXT;
    SetFixedName(stab.s_name, ".stabstr");
    stab.s_size = stringWords;
    stab.s_scnptr = int32_t(stringsAt);
    EncodeSectionHeader(text, file.data() + kFileHeaderLongSize);
    EncodeSectionHeader(stab, file.data() + kFileHeaderLongSize + kSectionHeaderSize);
    return file;
  }
};

// The YAML keeps every offset of the file it came from and the bytes between
// the parts, so whatever the layout, coff2yaml then yaml2coff gives the same
// bytes, and printing the rebuilt file gives the same YAML.
TEST(CoffYamlTest, RoundTripKeepsEveryOffset) {
  struct Case {
    const char* what;
    HandLaidFile layout;
  };
  const int64_t after = kFileHeaderLongSize + 2 * kSectionHeaderSize;  // 102
  auto at = [](int64_t text, int64_t strings, int64_t relocations, int64_t symbols,
               std::vector<std::pair<size_t, uint8_t>> loose = {}) {
    HandLaidFile f;
    f.textAt = text;
    f.stringsAt = strings;
    f.relocationsAt = relocations;
    f.symbolsAt = symbols;
    f.loose = std::move(loose);
    return f;
  };
  const Case cases[] = {
      // The 9 string bytes end at an odd offset, and the relocation entry
      // starts there: the last word of the section is shared with it.
      {"a part at an odd offset right after an odd-sized one", at(after, after + 6, after + 15, after + 27)},
      // Writer's order, with a gap of one byte before the symbol table.
      {"a gap before the symbol table", at(after, after + 6, after + 16, after + 29)},
      // Symbols first, the raw data last, with gaps between.
      {"parts in another order", at(after + 120, after + 100, after + 70, after + 2)},
      // Padding that is not zeros, and bytes after the last part.
      {"bytes between and after the parts",
       at(after, after + 8, after + 18, after + 31, {{after + 6, 0xEE}, {after + 30, 1}, {after + 90, 0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file = c.layout.Bytes();
    std::string yaml, again, error;
    ASSERT_TRUE(DumpCoff(file, {}, yaml, error)) << error;
    const std::vector<uint8_t> rebuilt = Build(yaml);
    EXPECT_TRUE(rebuilt == file) << FirstDifference(rebuilt, file) << "\n" << yaml;
    ASSERT_TRUE(DumpCoff(rebuilt, {}, again, error)) << error;
    EXPECT_EQ(again, yaml);
  }
}

// Offsets that cannot be positions are written into the headers alone, so
// that malformed files stay easy to build; the parts then follow the layout.
TEST(CoffYamlTest, OffsetsThatCannotBePositionsOnlyFillTheHeaders) {
  const std::vector<uint8_t> file = Build(R"(
header: {symptr: -5}
sections:
  - {name: .text, flags: [STYP_TEXT], words: "1 2", relptr: -12,
     relocations: [{vaddr: 0, symndx: 0, type: 1}]}
symbols: []
)");
  // 22 + 40 header bytes, the two words, the relocation entry, the string
  // table's size field.
  ASSERT_EQ(file.size(), 62u + 4 + 12 + 4);
  const SectionHeader text = DecodeSectionHeader(file.data() + kFileHeaderLongSize);
  EXPECT_EQ(text.s_scnptr, 62);
  EXPECT_EQ(text.s_relptr, -12);
  EXPECT_EQ(LoadU16(file.data() + 62), 1);
  EXPECT_EQ(DecodeRelocation(file.data() + 66, true).r_type, 1);
  EXPECT_EQ(DecodeFileHeader(file.data(), true).f_symptr, -5);
  EXPECT_EQ(LoadU32(file.data() + 78), 4u);
}

TEST(YamlIOTest, ParseIntegerTakesBothReadingsOfAFieldAndNothingWider) {
  struct Case {
    const char* text;
    int bits;
    bool ok;
    uint64_t pattern;
  };
  const Case cases[] = {
      {"0", 16, true, 0},
      {"65535", 16, true, 0xFFFF},
      {"0xFFFF", 16, true, 0xFFFF},
      {"0Xff", 8, true, 0xFF},
      {"-1", 16, true, 0xFFFF},
      {"-32768", 16, true, 0x8000},
      {"-32769", 16, false, 0},
      {"65536", 16, false, 0},
      {"256", 8, false, 0},
      {"-128", 8, true, 0x80},
      {"4294967295", 32, true, 0xFFFFFFFF},
      {"4294967296", 32, false, 0},
      {"-2147483648", 32, true, 0x80000000},
      {"-2147483649", 32, false, 0},
      {"0x100000000", 32, false, 0},
      {"99999999999999999999999", 32, false, 0},  // must not wrap around
      {"+7", 16, true, 7},
      {"", 16, false, 0},
      {"-", 16, false, 0},
      {"0x", 16, false, 0},
      {"12a", 16, false, 0},
      {"1 2", 16, false, 0},
  };
  for (const Case& c : cases) {
    uint64_t pattern = 0;
    EXPECT_EQ(ParseInteger(c.text, c.bits, pattern), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(pattern, c.pattern) << c.text;
    }
  }
}

}  // namespace
}  // namespace qrx::coffyaml
