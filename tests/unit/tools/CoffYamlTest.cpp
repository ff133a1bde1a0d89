// Robustness of coff2yaml's reader and the agreement of the two directions,
// on inputs too many to write as lit tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CoffYaml.h"
#include "YamlIO.h"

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
  }
  EXPECT_GT(dumped, 100);  // enough corruptions get past the header checks to test the rest
}

TEST(CoffYamlTest, RoundTripIsByteExact) {
  const std::vector<uint8_t> file = Build(kRichObject);
  std::string yaml, error;
  ASSERT_TRUE(DumpCoff(file, {}, yaml, error)) << error;
  EXPECT_EQ(Build(yaml), file);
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
