// The library reader: names in every form the formats give them, where each
// member's bytes are, what is skipped, every damaged layout, and the symbol
// scan that stands in for a full read until a member is linked.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "coff/Archive.h"
#include "coff/ObjectReader.h"

namespace qrx {
namespace {

using test::ObjectImage;

// Builds one member header: the padded fields take 16 + 12 + 6 + 6 + 8 + 10 = 58 bytes and the end
// mark 2, which makes 60. The widths are minimums, so a name above 16 characters would push the
// later fields out of place. Size and end mark are passed as text so that a test can write invalid
// ones.
std::string Header(const std::string& name, const std::string& size, const std::string& end = "`\n") {
  char text[61];
  std::snprintf(text, sizeof text, "%-16s%-12s%-6s%-6s%-8s%-10s", name.c_str(), "0", "0", "0", "644", size.c_str());
  return std::string(text) + end;
}

// Members start at even offsets. Data of odd length gets a newline that the size does not count:
// "abc" has size 3 but takes 4 bytes.
std::string Member(const std::string& name, const std::string& data) {
  return Header(name, std::to_string(data.size())) + data + (data.size() % 2 ? "\n" : "");
}

// An empty problem means that the image was accepted. The layout holds offsets and sizes, not the
// data, so a test needs the image itself to look at a member's bytes.
struct Parsed {
  std::string problem;
  ArchiveLayout layout;
};

Parsed Parse(const std::string& image) {
  Parsed parsed;
  parsed.problem = ParseArchive(reinterpret_cast<const uint8_t*>(image.data()), image.size(), parsed.layout);
  return parsed;
}

// Its 8 bytes put the first header at offset 8 and the first member's data at 68, which the
// offsets in the expected messages build on.
const std::string kArch = "!<arch>\n";

TEST(Archive, ReadsNamesInEveryForm) {
  // The first entry takes 29 bytes with its "/\n", so "/29" refers to the second name and "/0" to
  // the first. The references are used in reverse order, which shows that the offset counts and
  // not the sequence.
  const std::string table = "a_very_long_member_name.obj/\nsecond_long_member.obj/\n";
  const std::string image = kArch + Member("/", "index") + Member("//", table) + Member("short.obj/", "abc") +
                            Member("/29", "de") + Member("/0", "f") + Member("plain", "gh");
  const Parsed parsed = Parse(image);
  ASSERT_EQ(parsed.problem, "");
  EXPECT_EQ(parsed.layout.format, ArchiveFormat::Common);
  // Six members go in and four come out: the index "/" and the table "//" are used up by the
  // reader and not listed.
  ASSERT_EQ(parsed.layout.members.size(), 4u);
  const char* names[] = {"short.obj", "second_long_member.obj", "a_very_long_member_name.obj", "plain"};
  const char* data[] = {"abc", "de", "f", "gh"};
  for (size_t i = 0; i < 4; ++i) {
    const ArchiveMember& m = parsed.layout.members[i];
    EXPECT_EQ(m.name, names[i]);
    EXPECT_EQ(image.substr(size_t(m.dataOffset), size_t(m.size)), data[i]) << names[i];
  }
}

TEST(Archive, ReadsBsdNamesAndSkipsItsIndexes) {
  // After "#1/" stands the length of a name that comes first in the data and is counted in the
  // member's size. "#1/12" has 16 bytes, 12 of name and 4 of "body", so the data offset must lie
  // behind the name. The explicit lengths keep the trailing zero bytes, which a plain literal
  // would lose.
  const std::string image = kArch + Member("#1/20", std::string("__.SYMDEF SORTED\0\0\0\0", 20) + "xxxxxxxx") +
                            Member("__.SYMDEF", "yyyy") + Member("#1/12", std::string("long_name.o\0", 12) + "body") +
                            Member("short.o", "zz");
  const Parsed parsed = Parse(image);
  ASSERT_EQ(parsed.problem, "");
  EXPECT_EQ(parsed.layout.format, ArchiveFormat::Bsd);
  ASSERT_EQ(parsed.layout.members.size(), 2u);
  EXPECT_EQ(parsed.layout.members[0].name, "long_name.o");
  EXPECT_EQ(image.substr(size_t(parsed.layout.members[0].dataOffset), size_t(parsed.layout.members[0].size)), "body");
  EXPECT_EQ(parsed.layout.members[1].name, "short.o");
}

TEST(Archive, ThinMembersHaveNoBytesInTheLibrary) {
  // Only the name table has its bytes here. The header of b.obj directly follows one that claims
  // 4000 bytes, so a reader that skipped by size would run off the end.
  const std::string image =
      "!<thin>\n" + Member("//", "dir/long_member_name.obj/\n") + Header("/0", "4000") + Header("b.obj/", "12");
  const Parsed parsed = Parse(image);
  ASSERT_EQ(parsed.problem, "");
  EXPECT_EQ(parsed.layout.format, ArchiveFormat::Thin);
  ASSERT_EQ(parsed.layout.members.size(), 2u);
  EXPECT_EQ(parsed.layout.members[0].name, "dir/long_member_name.obj");
  EXPECT_EQ(parsed.layout.members[1].name, "b.obj");
}

TEST(Archive, RefusesEveryDamagedLayout) {
  // A whole member of 60 + 4 bytes, so whatever follows it starts at 8 + 64 = 72.
  const std::string body = Member("a.obj/", "abcd");
  struct Case {
    const char* what;
    std::string image;
    // Compared in full, offsets included. In the nested thin case the 9-byte table is padded to
    // 10, so the next header is at 8 + 60 + 10 = 78. In the case past the end the data starts at
    // 68 and 5 bytes would reach 73, one more than the 72 there are.
    std::string problem;
  } cases[] = {
      {"truncated header", kArch + body + "x",
       "header at offset 72: truncated member header: 1 bytes where a header takes 60"},
      {"end mark", kArch + Header("a.obj/", "4", "``") + "abcd",
       "header at offset 8: the header does not end in the two bytes \"`\\n\""},
      {"size not a number", kArch + Header("a.obj/", "4 4") + "abcd",
       "member \"a.obj\" (header at offset 8): size \"4 4\" is not a number"},
      {"empty size", kArch + Header("a.obj/", "") + "abcd",
       "member \"a.obj\" (header at offset 8): size \"\" is not a number"},
      {"size past the end", kArch + Header("a.obj/", "5") + "abcd",
       "member \"a.obj\" (header at offset 8): its 5 bytes run past the end of the library (72 bytes)"},
      {"long name outside", kArch + Member("//", "x/\n") + Member("/4", "ab"),
       "header at offset 72: long name /4 lies outside the long-name table (3 bytes)"},
      {"long name unterminated", kArch + Member("//", "abcd") + Member("/1", "ab"),
       "header at offset 72: long name /1 runs past the end of the long-name table"},
      {"no long-name table", kArch + Member("/0", "ab"),
       "header at offset 8: long name /0 but the library has no long-name table"},
      {"not a reference", kArch + Member("/x1", "ab"),
       "header at offset 8: name \"/x1\" is neither a name nor a long-name reference"},
      {"bsd name too long", kArch + Member("#1/9", "abcd"),
       "header at offset 8: name of 9 bytes in a member of 4 bytes (\"#1/9\")"},
      {"bsd length not a number", kArch + Member("#1/x", "abcd"),
       "header at offset 8: name \"#1/x\" does not give the length of a name"},
      {"nested library", kArch + Member("inner.a/", kArch),
       "member \"inner.a\" (header at offset 8): the member is itself a library"},
      {"nested thin member", "!<thin>\n" + Member("//", "inner.a/\n") + Header("/0:68", "10"),
       "member \"inner.a\" (header at offset 78): the member is itself a library"},
      {"control bytes shown escaped", kArch + Header("a\x01\"/", "4x") + "abcd",
       "member \"a\\x01\\x22\" (header at offset 8): size \"4x\" is not a number"},
      {"not a library", "!<arch>", "not a library: it does not begin with \"!<arch>\" or \"!<thin>\""},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.image).problem, c.problem) << c.what;
}

TEST(Archive, AcceptsAnEmptyLibraryAndAMissingLastPad) {
  EXPECT_EQ(Parse(kArch).problem, "");
  // The odd size calls for a pad byte, but the image ends right after "abc"; at the end of the
  // library that is accepted.
  const std::string image = kArch + Header("a.obj/", "3") + "abc";
  const Parsed parsed = Parse(image);
  ASSERT_EQ(parsed.problem, "");
  ASSERT_EQ(parsed.layout.members.size(), 1u);
}

TEST(Archive, TellsLibrariesAndObjectsByTheirFirstBytes) {
  auto bytes = [](const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); };
  const std::vector<uint8_t> arch = bytes(kArch), thin = bytes("!<thin>\nrest"), text = bytes("MEMORY { PAGE 0 : }\n");
  EXPECT_TRUE(IsArchiveImage(arch.data(), arch.size()));
  EXPECT_TRUE(IsArchiveImage(thin.data(), thin.size()));
  // One byte short of the 8-byte signature, so the length has to be checked before the bytes are
  // compared.
  EXPECT_FALSE(IsArchiveImage(arch.data(), 7));
  EXPECT_FALSE(IsArchiveImage(text.data(), text.size()));
  ObjectImage obj;
  obj.AddSection(".text", STYP_TEXT, {1});
  for (uint16_t magic : {kMagicVersion1, kMagicVersion0, kTargetId, uint16_t(0x00C2)}) {
    // The same image object is reused, so each round sets both fields before Build; the answer
    // must not depend on the optional header.
    obj.magic = magic;
    for (bool optional : {true, false}) {
      obj.withOptionalHeader = optional;
      const std::vector<uint8_t> image = obj.Build();
      EXPECT_TRUE(IsObjectImage(image.data(), image.size())) << magic;
      EXPECT_FALSE(IsObjectImage(image.data(), 19));
    }
  }
  EXPECT_FALSE(IsObjectImage(text.data(), text.size()));
}

TEST(Archive, PrintsAMemberAsLibraryAndMember) {
  EXPECT_EQ(MemberPrintedName("lib/rts.a", "boot.obj"), "lib/rts.a(boot.obj)");
}

// The scan sees the main entries that a full read sees, with the same
// names, classes and kinds, and refuses what a full read refuses, saying
// the same.
TEST(ScanObjectSymbols, AgreesWithTheFullRead) {
  ObjectImage obj;
  obj.AddSection(".text", STYP_TEXT, {1, 2, 3});
  obj.AddSymbol(".file", 0, -2, C_FILE, 0, 1);
  obj.AddRawEntry(std::vector<uint8_t>(18, 0));
  obj.AddLongSymbol("a_long_global_name", 1, 1, C_EXT);
  obj.AddSymbol("ref", 0, 0, C_EXT);
  obj.AddSymbol("absolute", 5, -1, C_EXT);
  obj.AddSymbol("two", 0, 1, C_STAT, 0, 2);
  obj.AddSymbol("next", 0, 0, C_EXTDEF);
  const std::vector<uint8_t> image = obj.Build();
  std::vector<ScannedSymbol> scanned;
  ASSERT_TRUE(ScanObjectSymbols(image.data(), image.size(), scanned));
  auto file = DecodeObjectFile(image.data(), image.size(), "t.obj");
  ASSERT_NE(file, nullptr);
  // Walks the scan's list while the loop walks the full table. It moves only on main entries,
  // because the scan leaves auxiliary ones out.
  size_t at = 0;
  for (const FileSymbol* symbol : file->symbols) {
    if (symbol->isAux) continue;
    // Stops before an index past the end if the scan found fewer symbols; the comparison after the
    // loop catches the opposite case.
    ASSERT_LT(at, scanned.size());
    EXPECT_EQ(scanned[at].name, symbol->name);
    EXPECT_EQ(scanned[at].sclass, symbol->entry.n_sclass);
    EXPECT_EQ(scanned[at].scnum, symbol->entry.n_scnum);
    EXPECT_EQ(scanned[at].kind, symbol->kind);
    ++at;
  }
  EXPECT_EQ(at, scanned.size());
  EXPECT_EQ(scanned.size(), 6u);

  // Copies, so that each image carries a single kind of damage. The symbol "far" names section 7
  // although the object has only one section.
  ObjectImage bad = obj;
  bad.AddSymbol("far", 0, 7, C_EXT);
  ObjectImage badAux = obj;
  badAux.AddSymbol("last", 0, 1, C_EXT, 0, 1);
  for (const ObjectImage* damaged : {&bad, &badAux}) {
    const std::vector<uint8_t> bytes = damaged->Build();
    // New strings for each image, so a reason left over from the last one cannot make the
    // comparison pass. The check for an empty text is needed too, since two silent refusals would
    // also be equal.
    std::string scanReason, readReason;
    EXPECT_FALSE(ScanObjectSymbols(bytes.data(), bytes.size(), scanned, &scanReason));
    EXPECT_EQ(DecodeObjectFile(bytes.data(), bytes.size(), "t.obj", kMaxLinkWords, &readReason), nullptr);
    EXPECT_EQ(scanReason, readReason);
    EXPECT_FALSE(scanReason.empty());
  }
  std::vector<uint8_t> cut = image;
  // Leaves only the first 30 bytes, so the sections and symbols are gone. Scan and full read must
  // still give the same reason.
  cut.resize(30);
  std::string scanReason, readReason;
  EXPECT_FALSE(ScanObjectSymbols(cut.data(), cut.size(), scanned, &scanReason));
  EXPECT_EQ(DecodeObjectFile(cut.data(), cut.size(), "t.obj", kMaxLinkWords, &readReason), nullptr);
  EXPECT_EQ(scanReason, readReason);
}

}  // namespace
}  // namespace qrx
