// Whole command files through the grammar: what the directives define, when
// the actions run (the line numbers of their messages show it), syntax
// errors, and the limit of the parse stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "CommandFileTestSupport.h"
#include "cmdfile/CommandFile.h"

namespace qrx {
namespace {

using test::CapturedContext;
using test::DescribeLayout;
using test::DescribeSettings;

struct ParseCase {
  const char* title;
  const char* text;
  Status result;
  const char* state;  // DescribeSettings, then DescribeLayout
  const char* messages;
};

// Blocks for the SECTIONS cases: P in page 0 and Q in page 1.
#define BLOCKS "MEMORY\n{\nPAGE 0 : P : origin = 0, length = 100h\nPAGE 1 : Q : origin = 0, length = 100h\n}\n"
#define BLOCK_LAYOUT "page 0: P@0x0000+0x0100\npage 1: Q@0x0000+0x0100\n"

const ParseCase kParseCases[] = {
    {"a complete command file",
     "-o prog.out\n"
     "-e main\n"
     "MEMORY\n"
     "{\n"
     "    PAGE 0 : PROG : origin = 0x1000, length = 0xEFFF\n"
     "    PAGE 1 : DATA : origin = 300h, length = FCFFh\n"
     "}\n"
     "SECTIONS\n"
     "{\n"
     "    .text : > PROG PAGE 0\n"
     "    .data : > PROG PAGE 0\n"
     "    .bss  : > DATA PAGE = 1\n"
     "}\n"
     "main.obj\n",
     Status::Ok,
     "object [main.obj]\noutput [prog.out]\nentry [main]\n"
     "page 0: PROG@0x1000+0xefff\npage 1: DATA@0x0300+0xfcff\n"
     ".text > PROG page 0\n.data > PROG page 0\n.bss > DATA page 1\n",
     ""},

    // When the actions run.
    {"a block is defined at the line of its length", "MEMORY\n{\nPAGE 0 : A : origin = 0,\n  length = 0\n\n}\n",
     Status::Ok, "page 0:\n", ">>error, line 4: Invalid length of block A in page 0\n"},
    {"a page prefix never reaches back to the block before it",
     "MEMORY\n{\nPAGE 0 : A : origin = 0, length = 10h PAGE 1 : B : origin = 0, length = 10h\n"
     "C : origin = 10h, length = 10h\n}\n",
     Status::Ok, "page 0: A@0x0000+0x0010\npage 1: B@0x0000+0x0010 C@0x0010+0x0010\n", ""},
    {"blocks without a prefix stay in the page of the last prefix",
     "MEMORY\n{\nPAGE 0 : A : origin = 0, length = 10h\nB : origin = 10h, length = 10h\n"
     "PAGE 1 : C : origin = 0, length = 10h\n}\n",
     Status::Ok, "page 0: A@0x0000+0x0010 B@0x0010+0x0010\npage 1: C@0x0000+0x0010\n", ""},
    {"a block before any page prefix goes into page 1",
     "MEMORY\n{\nA : origin = 0, length = 1\nPAGE 0 : B : origin = 0, length = 1\n}\n", Status::Ok,
     "page 1: A@0x0000+0x0001\npage 0: B@0x0000+0x0001\n", ""},
    {"a rule is defined at the line of the token after it", BLOCKS "SECTIONS\n{\n.text : > NOPE\n\n\n}\n", Status::Ok,
     BLOCK_LAYOUT, ">>error, line 11: Undefined memory block NOPE\n"},
    {"the scanner's warning for the next name comes before the rule's message",
     "SECTIONS\n{\n.a : > NOPE\n.verylongname : > P\n}\n", Status::Ok, "",
     ">>warning, line 4: section name too long\n"
     ">>error, line 4: Undefined memory block NOPE\n"
     ">>error, line 5: Undefined memory block P\n"},
    {"a rule without a target names the line after the counter", BLOCKS "SECTIONS\n{\n.text : PAGE 0\n}\n", Status::Ok,
     BLOCK_LAYOUT, ">>error, line 10: block name expected\n"},
    {"the page of a rule without a target does not carry over", BLOCKS "SECTIONS\n{\n.a : PAGE 0\n.b : > Q PAGE 1\n}\n",
     Status::Ok, BLOCK_LAYOUT ".b > Q page 1\n", ">>error, line 10: block name expected\n"},
    {"properties are taken at their own line",
     BLOCKS "SECTIONS\n{\n.text : > P\n > Q\n.data : PAGE 0\n PAGE 1 > P\n.bss : {} {} > Q\n}\n", Status::Ok,
     BLOCK_LAYOUT ".text > P page -\n.data > P page 0\n.bss > Q page -\n",
     ">>error, line 9: duplicate allocation property\n>>error, line 11: duplicate page property\n"},
    {"a duplicate section and an undefined block in the named page",
     BLOCKS "SECTIONS\n{\n.text : > P\n.text : > Q\n.x : > Q PAGE 0\n}\n", Status::Ok,
     BLOCK_LAYOUT ".text > P page -\n",
     ">>error, line 10: Duplicate section .text\n>>error, line 11: Undefined memory block Q in page 0\n"},

    // Several directives.
    {"directives accumulate, in any order",
     "SECTIONS\n{\n.early : > P\n}\n" BLOCKS "SECTIONS\n{\n.text : > P\n}\n"
     "MEMORY\n{\nR : origin = 200h, length = 10h\n}\nSECTIONS\n{\n.r : > R PAGE 1\n}\n",
     Status::Ok, "page 0: P@0x0000+0x0100\npage 1: Q@0x0000+0x0100 R@0x0200+0x0010\n.text > P page -\n.r > R page 1\n",
     ">>error, line 4: Undefined memory block P\n"},

    // Syntax errors.
    {"only switches and names: a syntax error at the end of the input", "-o x.out\nmain.obj\n", Status::SyntaxError,
     "object [main.obj]\noutput [x.out]\n", ">>error, line 3: syntax error\n"},
    {"an empty file", "", Status::SyntaxError, "", ">>error, line 1: syntax error\n"},
    {"an empty MEMORY body", "MEMORY\n{\n}\n", Status::SyntaxError, "", ">>error, line 3: syntax error\n"},
    {"an empty SECTIONS body", "SECTIONS\n{\n\n}\n", Status::SyntaxError, "", ">>error, line 4: syntax error\n"},
    {"a rule without properties", "SECTIONS\n{\n.text :\n}\n", Status::SyntaxError, "",
     ">>error, line 4: syntax error\n"},
    {"blocks separated by a comma: the first one is defined",
     "MEMORY\n{\nA : origin = 0, length = 1, B : origin = 1, length = 1\n}\n", Status::SyntaxError,
     "page 1: A@0x0000+0x0001\n", ">>error, line 3: syntax error\n"},
    {"LENGTH before ORIGIN", "MEMORY\n{\nA : length = 1, origin = 0\n}\n", Status::SyntaxError, "",
     ">>error, line 3: syntax error\n"},
    {"two page prefixes in a row: both pages were selected",
     "MEMORY\n{\nPAGE 0 : PAGE 1 : A : origin = 0, length = 1\n}\n", Status::SyntaxError, "page 0:\npage 1:\n",
     ">>error, line 3: syntax error\n"},
    {"nothing after a syntax error is scanned", "MEMORY\n{\n}\n-o out.x\nb.obj\n", Status::SyntaxError, "",
     ">>error, line 3: syntax error\n"},
    {"a scanner error leaves the grammar with the end of the input", "SECTIONS\n{\n.text > PROG\n}\n",
     Status::SyntaxError, "object [ext ]\nobject [PROG]\n",
     ">>error, line 3: invalid section description\n>>error, line 3: section rule expected\n"
     ">>error, line 5: syntax error\n"},
    {"a syntax error after a complete rule: the rule is defined first", BLOCKS "SECTIONS\n{\n.text : > P\nMEMORY\n",
     Status::SyntaxError, "object [MORY]\n" BLOCK_LAYOUT ".text > P page -\n",
     ">>error, line 9: invalid section description\n>>error, line 9: section rule expected\n"
     ">>error, line 10: syntax error\n"},
};

#undef BLOCKS
#undef BLOCK_LAYOUT

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.title; }

class CommandGrammarTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandGrammarTest, ResultStateAndMessages) {
  const ParseCase& c = GetParam();
  CapturedContext captured;
  LayoutContext& ctx = captured.ctx;
  test::PrepareSettings(captured.config);
  const Status result = ParseCommandText(ctx, captured.config, c.text);
  const std::string messages = captured.Messages();
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(DescribeSettings(captured.config) + DescribeLayout(ctx), c.state);
  EXPECT_EQ(messages, c.messages);
  test::ExpectCounts(ctx, messages);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandGrammarTest, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) {
                           std::string name = std::to_string(info.index) + "_";
                           for (const char* p = info.param.title; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// Files written with CR LF line ends read like LF files.
TEST(CommandFileTest, CrLfFileReadsLikeLfFile) {
  const std::string lf =
      "-o prog.out\nMEMORY\n{\nPAGE 0 : PROG : origin = 0x1000, length = 0x100\n}\n"
      "SECTIONS\n{\n.text : > PROG\n}\nmain.obj\nlib.obj\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  CapturedContext fromLf;
  ASSERT_EQ(ParseCommandText(fromLf.ctx, fromLf.config, lf), Status::Ok);

  CapturedContext fromCrLf;
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(crlf.data(), 1, crlf.size(), file);
  std::rewind(file);
  EXPECT_EQ(ParseCommandFile(fromCrLf.ctx, fromCrLf.config, file), Status::Ok);
  std::fclose(file);

  EXPECT_EQ(fromCrLf.Messages(), "");
  EXPECT_EQ(DescribeSettings(fromCrLf.config) + DescribeLayout(fromCrLf.ctx),
            DescribeSettings(fromLf.config) + DescribeLayout(fromLf.ctx));
  EXPECT_EQ(fromCrLf.config.objectFileNames, (std::vector<std::string>{"main.obj", "lib.obj"}));
}

// Long CR LF files cross the scanner's read blocks at every offset of a line:
// no CR may survive into a name, and every line is counted.
TEST(CommandFileTest, LongCrLfFileAcrossReadBlocks) {
  std::string text = "MEMORY\r\n{\r\nA : origin = 0, length = 1\r\n}\r\nSECTIONS\r\n{\r\n.text : > A\r\n}\r\n";
  std::vector<std::string> names;
  for (int i = 0; i < 5000; ++i) {
    std::string name = "n" + std::string(size_t(i % 13), 'x') + std::to_string(i) + ".obj";
    names.push_back(name);
    text += name + "\r\n";
  }
  text += "-e 9\r\n";  // an error that shows the line count
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fwrite(text.data(), 1, text.size(), file);
  std::rewind(file);
  CapturedContext captured;
  EXPECT_EQ(ParseCommandFile(captured.ctx, captured.config, file), Status::Ok);
  std::fclose(file);
  EXPECT_EQ(captured.config.objectFileNames, names);
  EXPECT_EQ(captured.Messages(), ">>error, line 5009: symbol expected\n");
}

// A stream that gives `text` and then fails with EIO.
FILE* FailingAfter(const std::string& text) {
  struct Source {
    std::string text;
    size_t at = 0;
  };
  cookie_io_functions_t io{};
  io.read = [](void* cookie, char* buffer, size_t size) -> ssize_t {
    Source& source = *static_cast<Source*>(cookie);
    if (source.at == source.text.size()) {
      errno = EIO;
      return -1;
    }
    size_t n = std::min(size, source.text.size() - source.at);
    std::memcpy(buffer, source.text.data() + source.at, n);
    source.at += n;
    return ssize_t(n);
  };
  io.close = [](void* cookie) {
    delete static_cast<Source*>(cookie);
    return 0;
  };
  return fopencookie(new Source{text}, "r", io);
}

// After a read failure the parse stops with that one error: the end of the
// input it causes is no syntax error, wherever the grammar stood.
TEST(CommandFileTest, AReadErrorIsTheOnlyErrorOfTheParse) {
  struct Case {
    const char* what;
    FILE* input;
    const char* messages;
  };
  const Case cases[] = {
      {"a directory", std::fopen("/", "r"), ">>error, line 1: cannot read the linker command file: Is a directory\n"},
      // The first read block ends inside the comment: the scan stands on
      // line 3, inside MEMORY, when the next read fails.
      {"inside a directive",
       FailingAfter("MEMORY\n{\n/*" + std::string(20000, 'c') + "*/\n PAGE 0 : A : origin = 0, length = 1\n"),
       ">>error, line 3: cannot read the linker command file: Input/output error\n"},
      {"after a complete file", FailingAfter("MEMORY\n{\nA : origin = 0, length = 1\n}\nSECTIONS\n{\n.text : > A\n}\n"),
       ">>error, line 1: cannot read the linker command file: Input/output error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.input, nullptr);
    CapturedContext captured;
    EXPECT_EQ(ParseCommandFile(captured.ctx, captured.config, c.input), Status::SyntaxError);
    std::fclose(c.input);
    EXPECT_EQ(captured.Messages(), c.messages);
    EXPECT_EQ(captured.ctx.diag.errors(), 1);
  }
}

// A SECTIONS directive of `rules` one-line rules. Each rule keeps one entry
// on the parse stack until the list ends, and the last rule's name and
// target two more, above the start state, SECTIONS and "{": rules + 4
// entries at the deepest point. The stack holds at most 9999 entries: its
// 10000th would need more room than bison's limit allows.
std::string RuleList(int rules) {
  std::string text = "SECTIONS\n{\n";
  char line[32];
  for (int i = 0; i < rules; ++i) {
    std::snprintf(line, sizeof line, ".s%d : > B\n", i);
    text += line;
  }
  return text + "}\n";
}

TEST(CommandGrammarStackTest, DeepestListThatFits) {
  CapturedContext captured;
  EXPECT_EQ(ParseCommandText(captured.ctx, captured.config, RuleList(9995)), Status::Ok);
  // Every rule was complete and tried (no block B exists).
  EXPECT_EQ(captured.ctx.diag.errors(), 9995);
}

TEST(CommandGrammarStackTest, OneRuleMoreExhaustsTheStack) {
  CapturedContext captured;
  EXPECT_EQ(ParseCommandText(captured.ctx, captured.config, RuleList(9996)), Status::ParseOutOfMemory);
  const std::string messages = captured.Messages();
  // 9995 rules were complete; the target of the last one (line 9998) did not
  // fit.
  EXPECT_EQ(captured.ctx.diag.errors(), 9996);
  const std::string last = ">>error, line 9998: memory exhausted\n";
  ASSERT_GE(messages.size(), last.size());
  EXPECT_EQ(messages.substr(messages.size() - last.size()), last);
}

TEST(CommandGrammarStackTest, TenThousandAndOneRules) {
  CapturedContext captured;
  EXPECT_EQ(ParseCommandText(captured.ctx, captured.config, RuleList(10001)), Status::ParseOutOfMemory);
  EXPECT_NE(captured.Messages().find("memory exhausted"), std::string::npos);
}

TEST(CommandGrammarStackTest, DeepMemoryListExhaustsTheStack) {
  // Each complete block keeps one entry, and the block being read one per
  // token: 3 + (n - 1) + 9 entries at the length of block n, so the length
  // of block 9989 would be the 10000th entry. Every block has length 0, so
  // each complete one is refused at once with a message.
  std::string text = "MEMORY\n{\n";
  char line[64];
  for (int i = 0; i < 10001; ++i) {
    std::snprintf(line, sizeof line, "B%d : origin = %d, length = 0\n", i, i);
    text += line;
  }
  text += "}\n";
  CapturedContext captured;
  EXPECT_EQ(ParseCommandText(captured.ctx, captured.config, text), Status::ParseOutOfMemory);
  const std::string messages = captured.Messages();
  EXPECT_EQ(captured.ctx.diag.errors(), 9988 + 1);
  EXPECT_NE(messages.find(">>error, line 9990: Invalid length of block B9987 in page 1\n"), std::string::npos);
  const std::string last = ">>error, line 9991: memory exhausted\n";
  ASSERT_GE(messages.size(), last.size());
  EXPECT_EQ(messages.substr(messages.size() - last.size()), last);
}

}  // namespace
}  // namespace qrx
