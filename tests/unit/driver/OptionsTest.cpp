/*
 * Checks how a command line is taken apart and how the text of a switch's value becomes numbers or
 * a file name. Scan builds an argument list as a program would receive it, hands one position to
 * ScanArgument and gathers the code, the text and the moved index, so that a table row can state
 * all three. The converters are then tested apart from the scanner, on plain strings. No state
 * passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/Options.h"

namespace qrx {
namespace {

struct ScanResult {
  int code;
  std::string value;
  int nextIndex;
};

// The program name goes in before the pointers are taken, because inserting afterwards would move
// the strings they point to. ScanArgument advances the local index, so the index returned is that
// of the next argument to scan.
ScanResult Scan(std::vector<std::string> args, int index = 1) {
  args.insert(args.begin(), "qrxlnk");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  std::string value;
  int code = ScanArgument(index, int(argv.size()), argv.data(), value);
  return {code, value, index};
}

// Scanning starts at index 1, so a next index of 2 means that one argument was used up and 3 that
// a value was taken with it. "-M" takes up to four values and joins them with blanks: with only
// "1" and "2" present, the two missing ones are empty but keep their separators, giving "1 2  "
// and index 4. A rejected argument comes back as its own text and is still stepped over.
TEST(ScanArgument, ClassifiesEachKindOfArgument) {
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string value;
    int nextIndex;
  } cases[] = {
      {{"-a"}, 'a', "-a", 2},
      {{"-H"}, 'h', "-H", 2},  // upper-case letters select the same switch
      {{"-ab"}, kArgRejected, "-ab", 2},
      {{"-"}, kArgRejected, "-", 2},
      {{"-x"}, kArgRejected, "-x", 2},  // beyond 'w'
      {{"-c"}, kArgRejected, "-c", 2},  // inside a..w but no such switch
      {{"-ofoo", "out.x"}, 'o', "out.x", 3},
      {{"-e", "-main"}, 'e', "-main", 3},  // the value may look like a switch
      {{"-o"}, 'o', "", 2},                // missing value: empty text
      {{"-N", "100"}, 'n', "100", 3},
      {{"-Nx", "100"}, kArgRejected, "-Nx", 2},
      {{"-M", "1", "2", "3", "4"}, 'm', "1 2 3 4", 6},
      {{"-M", "1", "2"}, 'm', "1 2  ", 4},
      {{"-V0"}, 'v', "-V0", 2},
      {{"-v1"}, kArgRejected, "-v1", 2},
      {{"-v"}, kArgRejected, "-v", 2},
      {{"prog.OBJ"}, kArgObjectFile, "prog.OBJ", 2},
      {{"prog.o"}, kArgCommandFile, "prog.o", 2},
      {{"prog"}, kArgCommandFile, "prog", 2},
      {{"dir.obj\\prog"}, kArgCommandFile, "dir.obj\\prog", 2},
      {{"/?"}, kArgHelp, "/?", 2},
      {{"/?", "a.obj"}, kArgRejected, "/?", 2},
      {{"/x"}, kArgCommandFile, "/x", 2},  // an absolute path, not a switch
      {{"/work/a.OBJ"}, kArgObjectFile, "/work/a.OBJ", 2},
      {{"--stats", "a.obj"}, kArgStats, "--stats", 2},  // takes no value
      {{"--Stats"}, kArgRejected, "--Stats", 2},        // long options keep their case
      {{"--s"}, kArgRejected, "--s", 2},                // no abbreviations
      {{"--"}, kArgRejected, "--", 2},
      {{"--report", "r.json", "a.obj"}, kArgReport, "r.json", 3},  // the next argument is the value
      {{"--report=r.json", "a.obj"}, kArgReport, "r.json", 2},     // or the text after "="
      {{"--report=a=b.json"}, kArgReport, "a=b.json", 2},          // the first "=" ends the name
      {{"--dependency-file", "-o"}, kArgDependencyFile, "-o", 3},  // whatever it looks like
      {{"--report"}, kArgRejected, "--report", 2},                 // a value is required
      {{"--report="}, kArgRejected, "--report=", 2},               // and may not be empty
      {{"--cref=yes"}, kArgRejected, "--cref=yes", 2},             // a flag takes none
      {{"--print-memory-usage"}, kArgPrintMemoryUsage, "--print-memory-usage", 2},
      {{"--help", "a.obj"}, kArgLongHelp, "--help", 2},
      {{"--version", "a.obj"}, kArgVersion, "--version", 2},
      {{"--version=1"}, kArgRejected, "--version=1", 2},
      {{"--fatal-warnings", "a.obj"}, kArgFatalWarnings, "--fatal-warnings", 2},
  };
  for (const Case& c : cases) {
    ScanResult r = Scan(c.args);
    SCOPED_TRACE(c.args[0]);
    EXPECT_EQ(r.code, c.code);
    EXPECT_EQ(r.value, c.value);
    EXPECT_EQ(r.nextIndex, c.nextIndex);
  }
}

// With the program name in front there are two arguments, so index 2 is one past the last and -1
// lies before the first. Both must be refused before argv is read.
TEST(ScanArgument, RejectsAnIndexOutsideTheArguments) {
  EXPECT_EQ(Scan({"-a"}, 2).code, kArgRejected);
  EXPECT_EQ(Scan({"-a"}, -1).code, kArgRejected);
}

TEST(ConvertFillValue, ReadsTheListedForms) {
  struct Case {
    const char* text;
    uint16_t before;
    bool ok;
    uint16_t after;
  } cases[] = {
      {"10", 0, true, 0x0010},  // no prefix: hexadecimal
      {"0x1F", 0, true, 0x001F}, {"0X1F", 0, true, 0x001F},  {"1Fh", 0, true, 0x001F},
      {"1F", 0, true, 0x001F},   {"FFFF", 0, true, 0xFFFF},  {"10000", 7, false, 7},  // read as 0x10000: too large
      {"-1", 0, true, 0xFFFF},   {"", 0x1234, true, 0x1234},                          // empty: keeps the earlier number
      {"zz", 3, false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starting from the row's earlier number shows whether a call wrote anything: "zz" must fail
    // and leave 3, and empty text must succeed and leave 0x1234.
    uint16_t fill = c.before;
    EXPECT_EQ(ConvertFillValue(c.text, fill), c.ok);
    EXPECT_EQ(fill, c.after);
  }
}

// The prefix "0x" and the suffix "h" are optional and change nothing, so a bare "300" is 0x300 and
// not decimal 300. Fewer than four values, or words that are no numbers, make the whole conversion
// fail.
TEST(ConvertLayoutValues, ReadsEveryValueAsHexadecimal) {
  std::array<uint16_t, 4> v{};
  ASSERT_TRUE(ConvertLayoutValues("0x100 0x200 300 400", v));
  EXPECT_EQ(v, (std::array<uint16_t, 4>{0x100, 0x200, 0x300, 0x400}));
  ASSERT_TRUE(ConvertLayoutValues("0X10 0X20 0X30 0X40", v));
  EXPECT_EQ(v, (std::array<uint16_t, 4>{0x10, 0x20, 0x30, 0x40}));
  ASSERT_TRUE(ConvertLayoutValues("100h 800h 300h 100h", v));
  EXPECT_EQ(v, (std::array<uint16_t, 4>{0x100, 0x800, 0x300, 0x100}));
  EXPECT_FALSE(ConvertLayoutValues("1 2 3", v));
  EXPECT_FALSE(ConvertLayoutValues("   ", v));
  EXPECT_FALSE(ConvertLayoutValues("x y z w", v));
}

// Unlike the fill value, empty text is an error here, since there is no earlier number to keep. A
// bare "80" is read as 0x80.
TEST(ConvertSymbolStart, NeedsOneValue) {
  uint16_t s = 0;
  ASSERT_TRUE(ConvertSymbolStart("0x4000", s));
  EXPECT_EQ(s, 0x4000);
  ASSERT_TRUE(ConvertSymbolStart("80", s));
  EXPECT_EQ(s, 0x80);
  EXPECT_FALSE(ConvertSymbolStart("", s));
  EXPECT_FALSE(ConvertSymbolStart("q", s));
}

// Only a dot after the last slash or backslash starts an extension, so "dir.x/prog" gains ".map"
// and keeps its directory whole. Of several dots the last one counts, and in ".hidden" the whole
// name is the extension.
TEST(DeriveMapFileName, ReplacesOnlyTheFileExtension) {
  struct Case {
    const char* output;
    const char* map;
  } cases[] = {
      {"a.out", "a.map"},
      {"out.x", "out.map"},
      {"prog", "prog.map"},
      {"dir.x\\prog", "dir.x\\prog.map"},
      {"dir.x/prog", "dir.x/prog.map"},
      {"dir.x/prog.out", "dir.x/prog.map"},
      {"a.b.c", "a.b.map"},
      {".hidden", ".map"},
  };
  for (const Case& c : cases) EXPECT_EQ(DeriveMapFileName(c.output), c.map) << c.output;
}

}  // namespace
}  // namespace qrx
