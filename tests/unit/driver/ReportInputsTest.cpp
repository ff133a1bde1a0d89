// The words of response files and the names of dependency files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/DependencyFile.h"
#include "driver/ResponseFiles.h"

namespace qrx {
namespace {

using Words = std::vector<std::string>;

// Quotes join with the text around them, so pre'mid dle'post is one word. An empty pair adds
// nothing inside a word but makes an empty word when it stands alone. A quote left open runs to
// the end of the text, and a lone backslash at the end is dropped.
TEST(ResponseFileWords, QuotesAndBackslashesKeepBlanksInsideWords) {
  const struct {
    const char* text;
    Words words;
  } cases[] = {
      {"", {}},
      {" \t\r\n ", {}},
      {"-i  -o\tout.x\r\nmain.obj\n", {"-i", "-o", "out.x", "main.obj"}},
      {"'my file.obj'", {"my file.obj"}},
      {"\"my file.obj\"", {"my file.obj"}},
      {"my\\ file.obj", {"my file.obj"}},
      {"a''b \"\"", {"ab", ""}},
      {"'it\"s' \"it's\"", {"it\"s", "it's"}},
      {"\"a \\\"quoted\\\" \\\\ word\"", {"a \"quoted\" \\ word"}},
      {"\"c:\\dir\\x.obj\"", {"c:\\dir\\x.obj"}},  // other backslashes stay inside double quotes
      {"'back\\slash'", {"back\\slash"}},          // and everything stays inside single quotes
      {"pre'mid dle'post", {"premid dlepost"}},
      {"'unterminated word", {"unterminated word"}},
      {"trailing\\", {"trailing"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitResponseText(c.text), c.words) << "text: " << c.text;
  }
}

// A dollar sign is doubled, while blanks, "#" and ":" get a backslash. In the fifth row the one
// backslash before the blank becomes two and the blank adds its own, so three stand before it.
TEST(DependencyFileNames, EscapedAsCompilersEscapeThem) {
  const struct {
    const char* name;
    const char* escaped;
  } cases[] = {
      {"main.obj", "main.obj"},
      {"my file.obj", "my\\ file.obj"},
      {"cost$.obj", "cost$$.obj"},
      {"issue#4.obj", "issue\\#4.obj"},
      {"dir\\ x.obj", "dir\\\\\\ x.obj"},  // the backslash before the blank is
                                           // doubled
      {"dir\\x.obj", "dir\\x.obj"},        // one elsewhere is not
      {"c:d.obj", "c\\:d.obj"},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeForMake(c.name), c.escaped) << c.name;
}

TEST(DependencyFileNames, NamesThatMakeOrNinjaWouldMisreadAreRefused) {
  for (const char* name : {"main.obj", "my file.obj", "c:d.obj", "back\\slash.obj", "odd #1 $x.obj", "(a)!,+@{}-~.obj",
                           "dir/sub.dir/x.obj", "\xC3\xA9t\xC3\xA9.obj"})
    EXPECT_TRUE(WritableInDependencyFile(name)) << name;
  // Control characters, wildcards, quotes and shell signs are refused, as are a leading "~", a
  // trailing backslash and a backslash before "#" or ":".
  for (const char* name :
       {"",        "a\nb.obj", "a\rb.obj", "a\tb.obj", "a\x01.obj", "a\x7F.obj",  "a=b.obj",   "a;b.obj",
        "a|b.obj", "a*b.obj",  "a?b.obj",  "a[b.obj",  "a\"b.obj",  "a'b.obj",    "a%b.obj",   "a&b.obj",
        "a<b.obj", "a>b.obj",  "a^b.obj",  "a`b.obj",  "~a.obj",    "trailing\\", "b\\#s.obj", "s\\:c.obj"})
    EXPECT_FALSE(WritableInDependencyFile(name)) << PrintableName(name);
  // Control characters become visible escapes and a backslash is doubled, so a name with a line
  // break in it still prints on one line.
  EXPECT_EQ(PrintableName("\nout.bin:evil\tx\r\x01\\"), "\\nout.bin:evil\\tx\\r\\x01\\\\");
}

// With a rule of its own that has no prerequisites or commands, a deleted input makes the target
// out of date instead of stopping make with an error. The escaping applies on both sides of the
// colon.
TEST(DependencyFileNames, EveryPrerequisiteGetsAnEmptyRule) {
  EXPECT_EQ(FormatDependencyFile("out x.out", {"a.obj", "b$.obj", "link.cmd"}),
            "out\\ x.out: a.obj b$$.obj link.cmd\n"
            "a.obj:\n"
            "b$$.obj:\n"
            "link.cmd:\n");
}

}  // namespace
}  // namespace qrx
