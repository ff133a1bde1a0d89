// The scanner on its own: the tokens it hands to the grammar, and what it
// carries out by itself (switches, object-file names, page selection,
// messages), one command-file snippet per case.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CommandFileTestSupport.h"
#include "cmdfile/CommandScanner.h"

namespace qrx {
namespace {

using test::CapturedContext;
using test::DescribeLayout;
using test::DescribeSettings;

// One row of the table: the test scans text and compares the other three strings with what comes
// out. The fields are std::string where a row may build its value by concatenation, because a
// pointer into such a temporary would dangle.
struct ScanCase {
  const char* title;
  std::string text;
  std::string tokens;  // space-separated
  std::string state;   // DescribeSettings, then DescribeLayout
  std::string messages;
};

// Letters only, 26 small and 14 capital, so that the letters-only form of an entry name can take
// in all 40 characters too; a digit would end that form early.
const std::string kLong40 = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";
// The part of kLong40 that survives the cut, a to z and then ABCDE. It must stay below kLong40,
// since dynamic initialisation within one file follows the order of definition.
const std::string kFirst31 = kLong40.substr(0, 31);
const std::string kLongOutput = std::string(1000, 'o') + ".out";

// State is listed in the describers' order, not the input's, so an object line comes before an
// output line even when -o was scanned first. The number rows pin down two ways of wrapping: a hex
// number keeps its low 16 bits (0x12345 gives 0x2345, which is 9029, and 0x10000 gives 0), while a
// decimal one wraps as a signed 32-bit value (4294967297 gives 1, 2147483648 gives -2147483648).
// Page numbers stop at 2147483647 instead, and -f refuses what exceeds 65535 and keeps the earlier
// value.
const ScanCase kScanCases[] = {
    // INITIAL: keywords, object-file names, switches, skipped text.
    {"MEMORY alone on its line opens the directive", "MEMORY\n{", "MEMORY MEMORY_OPEN", "", ""},
    {"keywords in any letter case", "memory\n{}\nSeCtIoNs\n{}",
     "MEMORY MEMORY_OPEN MEMORY_CLOSE SECTIONS SECTIONS_OPEN SECTIONS_CLOSE", "", ""},
    {"MEMORY and a brace on one line are a file name", "MEMORY {\n", "", "object [MEMORY {]\n", ""},
    {"MEMORY with a trailing blank is a file name", "MEMORY \n", "", "object [MEMORY ]\n", ""},
    {"a comment may end the keyword's line", "MEMORY/* c */\n{", "MEMORY MEMORY_OPEN", "", ""},
    {"a longer word is a file name", "SECTIONS2\nMemoryMap\n", "", "object [SECTIONS2]\nobject [MemoryMap]\n", ""},
    {"a name runs on over blanks and keeps its trailing blank", "a.obj b.obj \n", "", "object [a.obj b.obj ]\n", ""},
    {"every name is an object file, whatever its extension", "_start.o\nlink.cmd\n", "",
     "object [_start.o]\nobject [link.cmd]\n", ""},
    {"a lone letter is skipped", "x\ny", "", "", ""},
    {"a name starts at a letter or underscore", "9abc\n.obj\n", "", "object [abc]\nobject [obj]\n", ""},
    {"a lone CR ends a name and is skipped", "ab\rcd\n", "", "object [ab]\nobject [cd]\n", ""},
    {"every switch, in either case, with and without blanks", " -a -b\t-h -q -s -w -v0\n-A\n-B\n-H\n-Q\n-S\n-W\n-V0\n",
     "", "flags a b h q s w v0\n", ""},
    {"-abc is -a and then the name bc", "-abc\n", "", "flags a\nobject [bc]\n", ""},
    {"-i is no switch: what follows the dash is text", "-i x.obj\n-i\n", "", "object [i x.obj]\n", ""},
    {"-v1 is no switch", "-v1\n-v\n", "", "object [v1]\n", ""},
    {"a lone dash before a name", "-x.obj\n", "", "object [x.obj]\n", ""},

    // OUTPUT_NAME.
    {"-o keeps the trailing blank of the name", " -o  out.x \n", "", "output [out.x ]\n", ""},
    {"-o on one line, the name on the next with its leading blanks", "-o\n   out.x\n", "", "output [   out.x]\n", ""},
    {"-o directly followed by the name", "-oout.x", "", "output [out.x]\n", ""},
    {"-o takes the rest of the line, switches included", "-o a.out -e main\n", "", "output [a.out -e main]\n", ""},
    {"-o with a comment before the name", "-o /* c */out.x\n-o /* c */ in.x\n", "", "output [ in.x]\n", ""},
    {"a comment in INITIAL after one in OUTPUT_NAME resumes INITIAL", "-o /*a*/ x\n/*b*/ y.obj\n", "",
     "object [y.obj]\noutput [ x]\n", ""},
    {"-o without a name", "\n\n-o >x", "", "", ">>error, line 3: filename expected\n"},
    {"-o at the end of the input", "-o \n\n", "", "", ""},
    {"an over-long -o name is kept whole", "-o " + kLongOutput + "\n", "", "output [" + kLongOutput + "]\n", ""},

    // ENTRY_NAME.
    {"-e and a name on the same line", "-e main\n", "", "entry [main]\n", ""},
    {"-e, then at the start of the next line blanks and letters", "-e\n  main2\n", "", "entry [main]\n", ""},
    {"blanks and letters away from the start of a line", "-e /**/ main2\n", "", "entry [main2]\n", ""},
    {"a tab at the start of a line", "-e\n\tx9\n", "", "entry [x]\n", ""},
    {"an underscore may start a name", "-e _x1\n", "", "entry [_x1]\n", ""},
    {"a single letter", "-e x\n", "", "entry [x]\n", ""},
    {"a lone underscore is no symbol", "-e _ main.obj\n", "", "object [main.obj]\n",
     ">>error, line 1: symbol expected\n"},
    {"a digit is no symbol", "\n-e 9\n", "", "", ">>error, line 2: symbol expected\n"},
    {"a 40-character entry name is cut to 31 with an uncounted warning", "-e " + kLong40 + "\n", "",
     "entry [" + kFirst31 + "]\n", ">>warning, line 1: Symbol name too long\n"},
    {"the letters-only form is cut as well", "-e\n   " + kLong40 + "\n", "", "entry [" + kFirst31 + "]\n",
     ">>warning, line 2: Symbol name too long\n"},
    {"scanning goes on in INITIAL after the name", "-e main -o x\n", "", "output [x]\nentry [main]\n", ""},

    // FILL_VALUE.
    {"-f in hex with 0x", "-f 0x1F", "", "fill 0x001f\n", ""},
    {"-f in hex with h", "-f 1Fh", "", "fill 0x001f\n", ""},
    {"-f in decimal", "-f 31", "", "fill 0x001f\n", ""},
    {"-f prefix and suffix in either case", "-f 0X2a\n-f 2aH\n", "", "fill 0x002a\n", ""},
    {"-f at the top of the range", "-f 65535", "", "fill 0xffff\n", ""},
    {"-f too big leaves the earlier value", "-f 7 -f 65536", "", "fill 0x0007\n",
     ">>error, line 1: too long integer\n"},
    {"-f too big in hex, and far too big", "-f 0x10000\n-f 10000h\n-f 99999999999999999999999\n", "", "",
     ">>error, line 1: too long integer\n>>error, line 2: too long integer\n>>error, line 3: too long integer\n"},
    {"-f with hex letters but no suffix", "-f FF\n", "", "", ">>error, line 1: integer expected\n"},
    {"-f with the value on a later line", "-f\n\n  12", "", "fill 0x000c\n", ""},
    {"-f with a comment before the value", "-f /* c */ 20", "", "fill 0x0014\n", ""},

    // MEMORY_HEAD and MEMORY_BODY.
    {"a block description and its numbers", "MEMORY\n{\nPAGE 1 : A : origin = 200h, length = 0x10000 }",
     "MEMORY MEMORY_OPEN MEMORY_PAGE(1) COLON BLOCK_NAME(A) COLON ORIGIN EQUALS NUMBER(512) COMMA LENGTH EQUALS "
     "NUMBER(0) "
     "MEMORY_CLOSE",
     "page 1:\n", ""},
    {"number forms", "MEMORY\n{\n65536 0x12345 123456h 4294967297 2147483648 1AB BEH BEHX 0Fh FFFFFh 007",
     "MEMORY MEMORY_OPEN NUMBER(65536) NUMBER(9029) NUMBER(13398) NUMBER(1) NUMBER(-2147483648) NUMBER(1) "
     "BLOCK_NAME(AB) NUMBER(190) BLOCK_NAME(BEHX) NUMBER(15) NUMBER(65535) NUMBER(7)",
     "", ""},
    {"keywords win over names of the same length only",
     "MEMORY\n{\norigin ORIGIN Origin length LENGTH ORIGINS LENGTH2 LEN ORG PAGE PAGE0 PAGE1",
     "MEMORY MEMORY_OPEN ORIGIN ORIGIN ORIGIN LENGTH LENGTH BLOCK_NAME(ORIGINS) BLOCK_NAME(LENGTH2) BLOCK_NAME(LEN) "
     "BLOCK_NAME(ORG) BLOCK_NAME(PAGE) BLOCK_NAME(PAGE0) BLOCK_NAME(PAGE1)",
     "", ""},
    {"page prefixes select their page as they are scanned", "MEMORY\n{\nPAGE 12 page\t3 PAGE 99999999999 PAGE 12",
     "MEMORY MEMORY_OPEN MEMORY_PAGE(12) MEMORY_PAGE(3) MEMORY_PAGE(2147483647) MEMORY_PAGE(12)",
     "page 12:\npage 3:\npage 2147483647:\n", ""},
    {"block name characters", "MEMORY\n{\n$a .b _c a$.9:=,",
     "MEMORY MEMORY_OPEN BLOCK_NAME($a) BLOCK_NAME(.b) BLOCK_NAME(_c) BLOCK_NAME(a$.9) COLON EQUALS COMMA", "", ""},
    {"a long block name is cut with a counted warning", "MEMORY\n{\nVERYLONGNAME",
     "MEMORY MEMORY_OPEN BLOCK_NAME(VERYLONG)", "", ">>warning, line 3: memory block name too long\n"},
    {"an error in the body returns to the head, and one in the head to INITIAL", "MEMORY\n{\nA / B.obj\n",
     "MEMORY MEMORY_OPEN BLOCK_NAME(A)", "object [obj]\n",
     ">>error, line 3: invalid memory block description\n>>error, line 3: memory blocks expected\n"},
    {"a negative number is an error", "MEMORY\n{\n-1", "MEMORY MEMORY_OPEN", "",
     ">>error, line 3: invalid memory block description\n>>error, line 3: memory blocks expected\n"},
    {"a lone CR after MEMORY is not a line end", "MEMORY\r{", "MEMORY", "",
     ">>error, line 1: memory blocks expected\n"},
    {"comments in the head and the body", "MEMORY\n/* c\n */ {\nA /* x\n */ : \n/",
     "MEMORY MEMORY_OPEN BLOCK_NAME(A) COLON", "", ">>error, line 6: invalid memory block description\n"},

    // SECTIONS_HEAD and SECTIONS_BODY.
    {"a rule with blanks around the target", "SECTIONS\n{\n.text: > PROG PAGE 0",
     "SECTIONS SECTIONS_OPEN SECTION_NAME(.text) TARGET_BLOCK(PROG) SECTION_PAGE(0)", "", ""},
    {"a rule with an empty group and PAGE=", "SECTIONS\n{\n.text : {} > PROG PAGE=0",
     "SECTIONS SECTIONS_OPEN SECTION_NAME(.text) EMPTY_GROUP TARGET_BLOCK(PROG) SECTION_PAGE(0)", "", ""},
    {"a rule without blanks after the arrow, PAGE = with blanks", "SECTIONS\n{\na: >PROG PAGE = 0",
     "SECTIONS SECTIONS_OPEN SECTION_NAME(a) TARGET_BLOCK(PROG) SECTION_PAGE(0)", "", ""},
    {"property forms", "SECTIONS\n{\nx:{ \t}>\t$b page 12 PAGE= 3 PAGE 99999999999",
     "SECTIONS SECTIONS_OPEN SECTION_NAME(x) EMPTY_GROUP TARGET_BLOCK($b) SECTION_PAGE(12) SECTION_PAGE(3) "
     "SECTION_PAGE(2147483647)",
     "", ""},
    {"PAGE with a colon is a section name", "SECTIONS\n{\nPAGE: > A",
     "SECTIONS SECTIONS_OPEN SECTION_NAME(PAGE) TARGET_BLOCK(A)", "", ""},
    {"a section name without its colon is an error at its first character", "SECTIONS\n{\n.text > PROG\n",
     "SECTIONS SECTIONS_OPEN", "object [ext ]\nobject [PROG]\n",
     ">>error, line 3: invalid section description\n>>error, line 3: section rule expected\n"},
    {"long section and block names are cut with counted warnings", "SECTIONS\n{\nlongname1: > LONGBLOCKNAME",
     "SECTIONS SECTIONS_OPEN SECTION_NAME(longname) TARGET_BLOCK(LONGBLOC)", "",
     ">>warning, line 3: section name too long\n>>warning, line 3: memory block name too long\n"},
    {"the braces of an empty group must share a line", "SECTIONS\n{\n{\n}", "SECTIONS SECTIONS_OPEN", "",
     ">>error, line 3: invalid section description\n>>error, line 4: section rule expected\n"},
    {"a comma is no part of a rule", "SECTIONS\n{\n.a: ,", "SECTIONS SECTIONS_OPEN SECTION_NAME(.a)", "",
     ">>error, line 3: invalid section description\n"},
    {"a section name cannot start with a dollar", "SECTIONS\n{\n$x:", "SECTIONS SECTIONS_OPEN", "",
     ">>error, line 3: invalid section description\n>>error, line 3: section rule expected\n"},
    {"SECTIONS not followed by a brace", "SECTIONS\nfoo\n", "SECTIONS", "object [oo]\n",
     ">>error, line 2: section rule expected\n"},
    {"comments in the head and the body", "SECTIONS/**/\n/*\n*/{ /* c */ .t:/**/>A }",
     "SECTIONS SECTIONS_OPEN SECTION_NAME(.t) TARGET_BLOCK(A) SECTIONS_CLOSE", "", ""},

    // COMMENT.
    {"a comment hides what it holds", "/* -o x */ a.obj", "", "object [a.obj]\n", ""},
    {"comments do not nest", "/* /* */ b.obj */", "", "object [b.obj ]\n", ""},
    {"an unterminated comment silently ends the input", "a.obj /* -o out\n", "", "object [a.obj ]\n", ""},
    {"newlines inside comments are counted", "/*\n\n*/-e 9", "", "", ">>error, line 3: symbol expected\n"},
};

// Turns newline-separated tokens into the one-line form the table uses: "MEMORY\nMEMORY_OPEN\n"
// becomes "MEMORY MEMORY_OPEN". Trailing newlines go first, or they would turn into trailing
// blanks and no row would match. The empty() test must precede back(), which is undefined on an
// empty string.
std::string SpaceSeparated(std::string lines) {
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  for (char& c : lines)
    if (c == '\n') c = ' ';
  return lines;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ScanCase. Without it a failing row would be shown as a dump of the object's bytes.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.title; }

// Holds no state of its own; each row gets a fresh CapturedContext inside the test body, so
// settings and messages cannot leak from one row to the next.
class CommandLexerTest : public ::testing::TestWithParam<ScanCase> {};

// Scans one row's text and checks the three results separately with EXPECT, so a wrong token list
// still lets the state and the messages be reported.
TEST_P(CommandLexerTest, TokensStateAndMessages) {
  const ScanCase& c = GetParam();
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  // Has to run before the scan. Rows with an empty state rely on a prepared configuration that the
  // scan leaves alone being described as an empty string.
  test::PrepareSettings(captured.config);
  // Besides returning the tokens, this call fills the configuration and the context, so everything
  // read below depends on it having run.
  const std::string tokens = DescribeCommandTokens(ctx, captured.config, c.text);
  const std::string messages = captured.Messages();
  EXPECT_EQ(SpaceSeparated(tokens), c.tokens);
  // Settings first, then layout, matching the order in which the state field of a row is written.
  EXPECT_EQ(DescribeSettings(captured.config) + DescribeLayout(ctx), c.state);
  EXPECT_EQ(messages, c.messages);
  test::ExpectCounts(ctx, messages);
}

// Registers one test per row. The lambda derives each test's name from the row's position and
// title, so inserting a row renumbers the ones after it.
INSTANTIATE_TEST_SUITE_P(Table, CommandLexerTest, ::testing::ValuesIn(kScanCases),
                         [](const ::testing::TestParamInfo<ScanCase>& info) {
                           // GoogleTest insists on unique names, and titles alone are not:
                           // "comments in the head and the body" occurs for both MEMORY and
                           // SECTIONS. The index tells them apart.
                           std::string name = std::to_string(info.index) + "_";
                           // Test names may hold only letters, digits and underscores, so "-f in
                           // decimal" ends up as "_f_in_decimal" after the index. The cast matters
                           // because isalnum is undefined for negative char values.
                           for (const char* p = info.param.title; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Every byte between two letters: a file-name character joins them into
// one name; any other byte leaves two lone letters, which are skipped.
TEST(CommandLexerCharacterSetTest, FileNameCharacters) {
  // States the expected character set independently of the scanner: space, tab and printable ASCII
  // without eleven excluded characters. Control bytes, 0x7F and everything above it are out.
  auto isFileNameCharacter = [](int c) {
    if (c == ' ' || c == '\t') return true;
    // The range test comes first for a reason: strchr also finds the terminating zero, and bytes
    // outside the range never need the lookup.
    return c >= 0x21 && c <= 0x7E && std::strchr("!\"#*/;<>?`|", c) == nullptr;
  };
  int members = 0;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int c = 0; c < 256; ++c) {
    if (c == '\n') continue;
    CapturedContext captured;
    std::string text = "a";
    // Appends exactly one byte, even for zero, since std::string does not stop at a NUL.
    text += char(c);
    text += "b\n";
    // The returned tokens are of no interest here; the outcome is read from the object-file names
    // the scan stores in the configuration.
    DescribeCommandTokens(captured.ctx, captured.config, text);
    std::vector<std::string> expected;
    if (isFileNameCharacter(c)) {
      // The name is the text without its newline, for example "a.b" out of "a.b\n".
      expected.push_back(text.substr(0, 3));
      ++members;
    }
    EXPECT_EQ(captured.config.objectFileNames, expected) << "byte " << c;
    EXPECT_EQ(captured.Messages(), "") << "byte " << c;
  }
  // Guards the predicate above rather than the scanner: two blanks plus the 94 characters from
  // 0x21 to 0x7E, less the eleven excluded ones, makes 85. A slip in the excluded string would
  // show here.
  EXPECT_EQ(members, 2 + 94 - 11);
}

// The scanner reads its input in blocks, and matches a token that runs past
// the end of a block again from its start once the next block is in. That
// must stay in proportion to the token's length: a scanner that took one
// small block at a time would match a long token again after every block,
// at a cost that grows with the square of its length. The work counted is
// the input's bytes plus the bytes matched again; a token 64 times longer
// may cost at most twice 64 times as much.
TEST(CommandScannerTest, ALongTokenCostsInProportionToItsLength) {
  // Pairs a label for failure output with a builder whose argument sets the length of the token.
  // The builders capture nothing, which is what lets the lambdas convert to plain function
  // pointers.
  struct Case {
    const char* what;
    std::string (*text)(size_t length);
  };
  // Each text puts its long token where the scanner will match it as one: the block name needs the
  // MEMORY line and brace before it, and the fill value is all zeros so that it stays in range at
  // any length.
  const Case cases[] = {
      {"blanks", [](size_t n) { return std::string(n, ' ') + "\n"; }},
      {"an object-file name", [](size_t n) { return "n" + std::string(n - 1, 'x') + "\n"; }},
      {"a fill value", [](size_t n) { return "-f " + std::string(n, '0') + "\n"; }},
      {"a block name", [](size_t n) { return "MEMORY\n{\nB" + std::string(n - 1, 'x') + "\n"; }},
  };
  // 65536 and 4194304 characters, which gives the factor of 64 used in the limit below.
  constexpr size_t kShort = 64 * 1024, kLong = 64 * kShort;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    size_t work[2];
    for (size_t length : {kShort, kLong}) {
      CapturedContext captured;
      const std::string text = c.text(length);
      const ScanWork scan = MeasureCommandScan(captured.ctx, captured.config, text);
      // Without at least one refill no token would have crossed a block boundary, and the
      // comparison below would prove nothing.
      EXPECT_GT(scan.refills, 0u);
      // The comparison serves as the index: false stores the short run in work[0], true the long
      // run in work[1].
      work[length == kLong] = text.size() + scan.rescannedBytes;
    }
    // The limit is 128 times the short run's work. With a fixed block of 16384 bytes the long
    // token would be matched again over 1, 2, up to 256 blocks, some 539 million bytes, against a
    // limit of about 29 million, so quadratic growth fails clearly.
    EXPECT_LE(work[1], 2 * (kLong / kShort) * work[0]) << "short: " << work[0] << ", long: " << work[1];
  }
}

// Text-mode reading of CR LF files, block by block: the CR of a pair is
// dropped wherever the block boundary falls, and only there.
TEST(ReadCommandInputTest, DropsTheCrOfCrLfAtEveryBlockSize) {
  // Covers a pair at the very start, a CR before a pair, a CR between letters and a CR as the last
  // byte. Of "\r\r\n" only the second CR goes, and the final CR stays because no LF follows it.
  const std::string raw = "\r\na\r\nb\r\r\nc\rd\r";
  const std::string expected = "\na\nb\r\nc\rd\r";
  // From 1, where every CR is cut off from its LF, to 14, one more than the 13 bytes of input,
  // where a single block could hold everything.
  for (size_t blockSize = 1; blockSize <= raw.size() + 1; ++blockSize) {
    CapturedContext captured;
    // The stream reads straight from raw's buffer, so raw must outlive it. The const_cast is
    // needed only for the signature; mode "r" does not write.
    FILE* input = fmemopen(const_cast<char*>(raw.data()), raw.size(), "r");
    ASSERT_NE(input, nullptr);
    bool failed = false;
    std::string text;
    std::vector<char> block(blockSize);
    // Zero means the end, so the reader may not return it while input remains. At block size 1 it
    // must read on after dropping a CR, or the loop would stop early and the text come out short.
    while (size_t n = ReadCommandInput(captured.ctx, input, failed, block.data(), blockSize)) {
      // An ASSERT rather than an EXPECT, because the append below would read past the block if n
      // were larger.
      ASSERT_LE(n, blockSize);
      text.append(block.data(), n);
    }
    std::fclose(input);
    EXPECT_EQ(text, expected) << "block size " << blockSize;
    EXPECT_FALSE(failed);
    EXPECT_EQ(captured.Messages(), "");
  }
}

TEST(ReadCommandInputTest, ReadErrorIsReportedOnceAndEndsTheInput) {
  CapturedContext captured;
  FILE* input = std::fopen("/", "r");  // opens, but cannot be read
  ASSERT_NE(input, nullptr);
  bool failed = false;
  char block[64];
  // The count is 0 just as at a normal end of input; only the failed flag tells the two apart.
  EXPECT_EQ(ReadCommandInput(captured.ctx, input, failed, block, sizeof block), 0u);
  EXPECT_TRUE(failed);
  // Called again with failed already set: it must return 0 and stay silent, which the single
  // message and the error count of 1 below confirm.
  EXPECT_EQ(ReadCommandInput(captured.ctx, input, failed, block, sizeof block), 0u);
  std::fclose(input);
  EXPECT_EQ(captured.Messages(), ">>error, line 1: cannot read the linker command file: Is a directory\n");
  EXPECT_EQ(captured.ctx.diag.errors(), 1);
}

}  // namespace
}  // namespace qrx
