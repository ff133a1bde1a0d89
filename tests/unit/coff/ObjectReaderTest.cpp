// The object file reader: both header forms, names, kinds, sections,
// auxiliary entries, and every kind of damaged file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "AllocationTracker.h"
#include "TestProcess.h"
#include "TestSupport.h"
#include "coff/ObjectReader.h"

namespace qrx {
namespace {

using test::CapturedOutput;
using test::ObjectImage;
using test::ScratchDir;
using test::TestSection;

// Goes through the pointer-and-size form of DecodeObjectFile, under a fixed name. The result is
// null when the image is refused, so tests that expect a sound file assert on it before they
// follow the pointer.
std::unique_ptr<ObjectFile> Decode(const std::vector<uint8_t>& bytes) {
  return DecodeObjectFile(bytes.data(), bytes.size(), "t.obj");
}

// A small but complete long-form file: two sections, relocations, a long and
// a short name, an auxiliary entry.
ObjectImage SampleObject() {
  ObjectImage obj;
  TestSection& text = obj.AddSection(".text", STYP_TEXT, {0x1111, 0x2222, 0xBEEF});
  // Both addresses have bits set above bit 15, so a reader that kept more than 16 bits would show:
  // 0x00018000 must come back as 0x8000 and 0x00024000 as 0x4000.
  text.header.s_paddr = 0x00018000;
  text.header.s_vaddr = 0x00024000;
  text.header.s_page = 0;
  text.relocations.push_back({1, 2, -5, R_RELWORD});
  // The symbol index -1 tells the two relocation forms apart. The long form gives it back as -1,
  // while the short form gives 65535.
  text.relocations.push_back({2, -1, 0, R_PARTLS7});
  TestSection& bss = obj.AddSection(".bss", STYP_BSS);
  // Gives the section a size of 4 words without adding raw data, so the reader has to supply the
  // zeros itself.
  bss.sizeOverride = 4;
  bss.header.s_page = 1;
  // The last argument is the count of auxiliary entries: with 1, the raw entry added next belongs
  // to this symbol.
  obj.AddSymbol(".file", 0, -2, C_FILE, 0, 1);
  // Bytes 12 and 13 are 5 and 6, which a main entry would read as section 0x0605, or 1541. The
  // file has two sections and is still accepted, so the section number of an auxiliary entry must
  // stay unchecked.
  obj.AddRawEntry({'m', 'a', 'i', 'n', '.', 'c', 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // The value needs more than 16 bits, and the long form test compares only its low half, 0x2345.
  obj.AddLongSymbol("_averylongname", 0x12345, 1, C_EXT);
  obj.AddSymbol("_buf", 2, 2, C_STAT);
  obj.AddSymbol("_extern", 0, 0, C_EXT);
  return obj;
}

// Checks the long form field by field against SampleObject, so a change to that builder has to be
// matched by the numbers here and in the other tests that decode it.
TEST(ObjectReader, ReadsALongFormFile) {
  ObjectImage obj = SampleObject();
  auto file = Decode(obj.Build());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->longHeader, 1);
  EXPECT_EQ(file->fileName, "t.obj");
  EXPECT_EQ(file->fileHeader.f_magic, kMagicVersion1);
  EXPECT_EQ(file->fileHeader.f_target_id, kTargetId);
  EXPECT_EQ(file->fileHeader.f_timdat, 0x12345678);
  EXPECT_EQ(file->optHeader.magic, kOptionalMagic);

  ASSERT_EQ(file->sections.size(), 2u);
  const Section& text = *file->sections[0];
  EXPECT_EQ(text.name, ".text");
  EXPECT_EQ(text.size, 3u);
  EXPECT_EQ(text.loadAddress, 0x8000) << "low 16 bits of s_paddr";
  EXPECT_EQ(text.runAddress, 0x4000) << "low 16 bits of s_vaddr";
  EXPECT_EQ(text.flags, STYP_TEXT);
  EXPECT_EQ(text.data, (std::vector<uint16_t>{0x1111, 0x2222, 0xBEEF}));
  ASSERT_EQ(text.relocations.size(), 2u);
  EXPECT_EQ(text.relocations[0].r_vaddr, 1);
  EXPECT_EQ(text.relocations[0].r_symndx, 2);
  EXPECT_EQ(text.relocations[0].r_disp, -5);
  EXPECT_EQ(text.relocations[0].r_type, R_RELWORD);
  EXPECT_EQ(text.relocations[1].r_symndx, -1);
  const Section& bss = *file->sections[1];
  // No raw data was stored for .bss. The four zeros come from its size alone.
  EXPECT_EQ(bss.data, std::vector<uint16_t>(4, 0));
  EXPECT_EQ(bss.page, 1);

  ASSERT_EQ(file->symbols.size(), 5u);
  EXPECT_EQ(file->symbols[0]->name, ".file");
  // Section number -2 is neither 0 nor a real section, and with a class other than C_EXT or
  // C_EXTDEF it makes the entry local.
  EXPECT_EQ(file->symbols[0]->kind, EntryKind::Local);
  const FileSymbol& aux = *file->symbols[1];
  EXPECT_TRUE(aux.isAux);
  EXPECT_EQ(aux.kind, EntryKind::None);
  EXPECT_TRUE(aux.name.empty()) << "no name is taken from an auxiliary entry";
  EXPECT_EQ(aux.auxClass, 0x001);
  // The raw bytes are still kept in the entry: the first eight, read as a fixed name, give the
  // source name although the symbol's own name stays empty.
  EXPECT_EQ(FixedName(aux.entry.n_name), "main.c");
  EXPECT_EQ(file->symbols[2]->name, "_averylongname");
  EXPECT_EQ(file->symbols[2]->kind, EntryKind::Definition);
  EXPECT_EQ(uint16_t(file->symbols[2]->entry.n_value), 0x2345);
  EXPECT_FALSE(file->symbols[2]->isAux);
  EXPECT_EQ(file->symbols[3]->kind, EntryKind::Local);
  EXPECT_EQ(file->symbols[4]->kind, EntryKind::Reference);
  // The builder's strings leave out the table's 4-byte size field, while stringTableSize counts
  // it.
  EXPECT_EQ(file->stringTableSize, int32_t(obj.strings.size() + 4));
  // Every name points into the file's one buffer of names, which holds the
  // string table as stored and then the inline names.
  const char* names = file->names.data();
  // The end of a name may equal the end of the buffer, hence the <= on the upper bound.
  const auto inNames = [&](const FileSymbol* symbol) {
    return symbol->name.data() >= names && symbol->name.data() + symbol->name.size() <= names + file->names.size();
  };
  EXPECT_TRUE(inNames(file->symbols[2]));
  // The string at table offset 4 lands at position 0 of the buffer, so the size field itself is
  // not stored there.
  EXPECT_EQ(file->symbols[2]->name.data(), names) << "the first name of the string table keeps its offset";
  // These are the symbols with inline names. Index 1 is left out because an auxiliary entry has no
  // name to place.
  for (size_t i : {0, 3, 4}) EXPECT_TRUE(inNames(file->symbols[i])) << i;

  // Main entries name their section by number; the file owns them all.
  EXPECT_EQ(file->sections[size_t(file->symbols[2]->entry.n_scnum) - 1].get(), &text);
  // Section numbers count from 1, so number 2 is sections[1].
  EXPECT_EQ(file->sections[size_t(file->symbols[3]->entry.n_scnum) - 1].get(), &bss);
  EXPECT_EQ(file->symbolRecords.size(), 5u);
  // The pointers in symbols lead into symbolRecords at the same index, so the records must not
  // move once the pointers are taken.
  EXPECT_EQ(file->symbols[4], &file->symbolRecords[4]);
}

// Two first words select the short form, and both must give the same sections and symbols as the
// long form. The relocation's symbol index is the one value that differs.
TEST(ObjectReader, ShortFormsUseTenByteRelocations) {
  for (uint16_t magic : {kMagicVersion0, kTargetId}) {
    SCOPED_TRACE(magic);
    ObjectImage obj = SampleObject();
    obj.magic = magic;
    auto file = Decode(obj.Build());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->longHeader, 0);
    EXPECT_EQ(file->fileHeader.f_target_id, magic) << "the first word doubles as the target id";
    EXPECT_EQ(file->fileHeader.f_timdat, 0x12345678);
    ASSERT_EQ(file->sections.size(), 2u);
    const Section& text = *file->sections[0];
    EXPECT_EQ(text.data, (std::vector<uint16_t>{0x1111, 0x2222, 0xBEEF}));
    ASSERT_EQ(text.relocations.size(), 2u);
    EXPECT_EQ(text.relocations[0].r_symndx, 2);
    // Unlike the symbol index below, the displacement keeps its sign in the short form.
    EXPECT_EQ(text.relocations[0].r_disp, -5);
    EXPECT_EQ(text.relocations[1].r_symndx, 65535) << "zero-extended, not -1";
    EXPECT_EQ(text.relocations[1].r_type, R_PARTLS7);
    EXPECT_EQ(file->symbols.size(), 5u);
  }
}

TEST(ObjectReader, AnyOtherFirstWordSelectsTheLongForm) {
  ObjectImage obj = SampleObject();
  obj.magic = 0x00C2;
  auto file = Decode(obj.Build());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->longHeader, 1);
  // Had the short form been chosen, this index would read 65535. The -1 shows that the long
  // relocation layout was used.
  EXPECT_EQ(file->sections[0]->relocations[1].r_symndx, -1);
  EXPECT_EQ(file->sections[0]->name, ".text");
}

// Without the optional header the first section header moves up from byte 50 to byte 22, so the
// reader must not assume a fixed position for it.
TEST(ObjectReader, WithoutOptionalHeaderSectionsFollowTheFileHeader) {
  ObjectImage obj = SampleObject();
  obj.withOptionalHeader = false;
  auto file = Decode(obj.Build());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->sections[0]->name, ".text");
  EXPECT_EQ(file->sections[1]->name, ".bss");
  // Nothing was read into the optional header, so it keeps its zero value.
  EXPECT_EQ(file->optHeader.magic, 0);
}

TEST(ObjectReader, AFileWithoutSymbolsHasNoStringTable) {
  ObjectImage obj = SampleObject();
  obj.withSymbolTable = false;
  std::vector<uint8_t> bytes = obj.Build();
  StoreU32(bytes.data() + 12, 7);  // f_nsyms says 7, but f_symptr 0 wins
  auto file = Decode(bytes);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->symbols.empty());
  // The size is 0, not 4: without a symbol table not even the string table's size field is read.
  EXPECT_EQ(file->stringTableSize, 0);
  EXPECT_TRUE(file->sections[0]->symbols.empty());
}

TEST(ObjectReader, AnUninitialisedSectionGetsZeroWordsAndReadsNothing) {
  ObjectImage obj;
  obj.withSymbolTable = false;
  obj.AddSection(".bss", STYP_BSS).sizeOverride = 5;
  std::vector<uint8_t> bytes = obj.Build();
  // SectionHeaderAt(1) is the position just past the only section header. An image that ends there
  // has nothing left from which the five words could be read.
  ASSERT_EQ(bytes.size(), obj.SectionHeaderAt(1)) << "the file holds no raw data at all";
  auto file = Decode(bytes);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->sections[0]->size, 5u);
  EXPECT_EQ(file->sections[0]->data, std::vector<uint16_t>(5, 0));
}

// 65536 words, or 2^16, is the largest size accepted. The damage table holds the other side of the
// limit, where 65537 words are refused.
TEST(ObjectReader, LargestSectionIsAccepted) {
  ObjectImage obj;
  obj.withSymbolTable = false;
  obj.AddSection(".bss", STYP_BSS).sizeOverride = 65536;
  auto file = Decode(obj.Build());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->sections[0]->data.size(), 65536u);
}

TEST(ObjectReader, SymbolNames) {
  ObjectImage obj;
  obj.AddSection(".text", STYP_TEXT, {0});
  obj.AddSymbol("abcdefgh", 0, 1, C_STAT);  // 8 characters inline, no NUL
  obj.AddSymbol("ab", 0, 1, C_STAT);
  obj.symbols.back().n_name[3] = 'x';  // after the NUL: ignored
  obj.AddLongSymbol("first_long_name", 0, 1, C_EXT);
  obj.AddLongSymbol("second_long_name", 0, 1, C_EXT);
  SymbolEntry& zero = obj.AddSymbol("", 0, 1, C_STAT);
  // An offset of 0 gives an empty name, not the start of the table.
  zero.SetStringTableName(0);
  SymbolEntry& outside = obj.AddSymbol("", 0, 1, C_STAT);
  // An offset past the end of the table gives an empty name and does not make the file unreadable.
  // The negative offset below is treated the same way.
  outside.SetStringTableName(4 + 1000);
  SymbolEntry& negative = obj.AddSymbol("", 0, 1, C_STAT);
  negative.SetStringTableName(-8);
  SymbolEntry& small = obj.AddSymbol("", 0, 1, C_STAT);
  // The first long name sits at offset 4, which is position 0. Offset 2 is used as position 2
  // without subtracting 4, so the name loses its first two letters and reads rst_long_name.
  small.SetStringTableName(2);  // below 4: taken as a position unchanged
  obj.AddString("unterminated");
  obj.strings.pop_back();  // the table ends without a NUL
  SymbolEntry& tail = obj.AddSymbol("", 0, 1, C_STAT);
  // Offsets count the 4-byte size field and the string is 12 characters long. The two long names
  // before it take 16 + 17 bytes, so the strings are 33 + 12 = 45 bytes and the offset is 45 + 4 -
  // 12 = 37. The name must end where the table ends.
  tail.SetStringTableName(int32_t(obj.strings.size() + 4 - 12));

  auto file = Decode(obj.Build());
  ASSERT_NE(file, nullptr);
  std::vector<std::string> names;
  for (FileSymbol* s : file->symbols) names.emplace_back(s->name);
  EXPECT_EQ(names, (std::vector<std::string>{"abcdefgh", "ab", "first_long_name", "second_long_name", "", "", "",
                                             "rst_long_name", "unterminated"}));
}

// Section number and storage class decide the kind together. C_EXTDEF is a reference even with a
// real section, and the other classes here are references in section 0. Outside section 0, C_EXT
// is a definition, with a negative number such as -1 too, and the remaining classes are local.
TEST(ObjectReader, SymbolKindsAndSections) {
  struct Case {
    uint8_t sclass;
    int16_t scnum;
    EntryKind kind;
  };
  const Case cases[] = {
      {C_EXT, 1, EntryKind::Definition},   {C_EXT, -1, EntryKind::Definition},  {C_EXT, 0, EntryKind::Reference},
      {C_EXTDEF, 2, EntryKind::Reference}, {C_EXTDEF, 0, EntryKind::Reference}, {C_STAT, 0, EntryKind::Reference},
      {C_STAT, 2, EntryKind::Local},       {C_NULL, -2, EntryKind::Local},      {C_FILE, 0, EntryKind::Reference},
  };
  ObjectImage obj;
  obj.AddSection(".text", STYP_TEXT, {0});
  // The second section is needed because the cases use section number 2, and a number past the
  // last section makes the reader refuse the whole file.
  obj.AddSection(".data", STYP_DATA, {0});
  // The symbols all share one name, so this also shows that repeated names are kept as separate
  // entries in file order.
  for (const Case& c : cases) obj.AddSymbol("s", 0, c.scnum, c.sclass);
  auto file = Decode(obj.Build());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->symbols.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(file->symbols[i]->kind, cases[i].kind);
    EXPECT_EQ(file->symbols[i]->entry.n_scnum, cases[i].scnum);
  }
}

TEST(ObjectReader, OnlyOneAuxiliaryEntryIsRecognised) {
  ObjectImage obj;
  obj.AddSection(".text", STYP_TEXT, {0});
  // The auxiliary entry's bytes 12-13 read as section 1 and its class byte
  // as C_EXT, yet it is neither attached nor classified.
  obj.AddSymbol("_var", 0, 1, C_EXT, 0, 1);
  obj.AddRawEntry({9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, C_EXT, 0});
  // n_numaux 2: the two entries that follow are main entries.
  obj.AddSymbol("_two", 0, 1, C_STAT, 0, 2);
  obj.AddSymbol("_next", 0, 1, C_EXT);
  obj.AddSymbol("_last", 0, 0, C_EXT);
  auto file = Decode(obj.Build());
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(file->symbols.size(), 5u);
  const FileSymbol& aux = *file->symbols[1];
  EXPECT_TRUE(aux.isAux);
  // The auxiliary entry's class is worked out from the main entry before it, so the C_EXT in the
  // raw bytes plays no part.
  EXPECT_EQ(aux.auxClass, 0) << "a plain C_EXT variable's auxiliary entry has the class 0";
  EXPECT_EQ(aux.kind, EntryKind::None);
  EXPECT_EQ(aux.entry.FirstWord(), 9u);
  // Indices 2, 3 and 4 are _two, _next and _last. Were the count of 2 honoured, _next and _last
  // would be taken for auxiliary entries and lose their names and kinds.
  for (size_t i : {2u, 3u, 4u}) {
    EXPECT_FALSE(file->symbols[i]->isAux) << i;
    EXPECT_NE(file->symbols[i]->kind, EntryKind::None) << i;
  }
  EXPECT_EQ(file->symbols[3]->name, "_next");
}

// n_type with the basic type `bt` and derived types d0, d1, ... from level 0.
uint16_t Type(uint16_t bt, std::initializer_list<uint16_t> derived) {
  uint16_t t = bt;
  int level = 0;
  // The basic type fills bits 0 to 3 and each level takes two more: level 0 is bits 4 and 5, level
  // 1 bits 6 and 7. Six levels reach bit 15, and a seventh would be cut off by the cast.
  for (uint16_t d : derived) t |= uint16_t(d << (4 + 2 * level++));
  return t;
}

TEST(ObjectReader, AuxiliaryFormatClass) {
  struct Case {
    const char* name;
    uint8_t sclass;
    uint16_t type;
    // A set of bits, not a single choice: an array of enum gives 0x100 | 0x020 = 0x120, and a
    // function returning a pointer to struct gives 0x010 | 0x100 = 0x110.
    int32_t expected;
  };
  // The first group of rows depends on class and name, the later ones on the type. T_MOE as basic
  // type suppresses the function and array bits, and a struct bit is added only at a level that is
  // not itself a function.
  const Case cases[] = {
      {".file", C_FILE, 0, 0x001},
      {".text", C_STAT, 0, 0x002},
      {"_tag", C_STRTAG, Type(T_STRUCT, {}), 0x004},
      {"_tag", C_UNTAG, 0, 0x004},
      {"_tag", C_ENTAG, 0, 0x004},
      {".eos", C_EOS, 0, 0x008},
      {"_f", C_EXT, Type(4, {DT_FCN}), 0x010},
      {"_f", C_STAT, Type(4, {DT_FCN}), 0x010},  // 0x002 needs DT_NON at the level
      {"_f", C_EXT, Type(T_MOE, {DT_FCN}), 0},
      {"_a", C_AUTO, Type(4, {DT_ARY}), 0x020},
      {"_a", C_MOS, Type(T_MOE, {DT_ARY}), 0},
      {"_a", C_TPDEF, Type(4, {DT_ARY, DT_ARY}), 0x020},
      {".bb", C_BLOCK, 0, 0x040},
      {".bf", C_FCN, 0, 0x040},
      {".bb", C_FCN, 0, 0x080},  // an opening name of the other class
      {".eb", C_BLOCK, 0, 0x080},
      {".ef", C_FCN, 0, 0x080},
      {".bbx", C_BLOCK, 0, 0x080},
      {".bb", C_BLOCK, Type(1, {}), 0},  // a basic type other than 0
      {"_s", C_EXT, Type(T_STRUCT, {}), 0x100},
      {"_s", C_MOU, Type(T_UNION, {DT_PTR}), 0x100},
      {"_s", C_AUTO, Type(T_ENUM, {DT_ARY}), 0x100 | 0x020},
      {"_s", C_EXT, Type(T_STRUCT, {DT_FCN}), 0x010},
      // Levels after the first count while their derived type is set: a
      // function returning a pointer to struct.
      {"_g", C_EXT, Type(T_STRUCT, {DT_FCN, DT_PTR}), 0x010 | 0x100},
      // A gap at level 1 ends the walk, so level 2 does not count.
      {"_g", C_EXT, Type(T_STRUCT, {DT_FCN, DT_NON, DT_PTR}), 0x010},
      // An array of arrays of ... at every level up to the sixth.
      {"_h", C_EXT, Type(4, {DT_ARY, DT_ARY, DT_ARY, DT_ARY, DT_ARY, DT_FCN}), 0x020 | 0x010},
      {"_x", C_EXT, 4, 0},
      {"_x", C_NULL, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " class " + std::to_string(c.sclass) + " type " + std::to_string(c.type));
    // A fresh entry for each row keeps the name, class and type of one case from leaking into the
    // next.
    SymbolEntry e;
    SetFixedName(e.n_name, c.name);
    e.n_sclass = c.sclass;
    e.n_type = c.type;
    EXPECT_EQ(AuxiliaryFormatClass(e), c.expected);
  }
  // A name kept in the string table compares as empty.
  SymbolEntry e;
  e.SetStringTableName(4);
  e.n_sclass = C_BLOCK;
  // With the inline name .bb this class would give 0x040. A name held in the string table matches
  // no opening name, so the result is 0x080.
  EXPECT_EQ(AuxiliaryFormatClass(e), 0x080);
}

TEST(ObjectReader, TheReaderGivesAuxiliaryEntriesTheirClass) {
  ObjectImage obj;
  obj.AddSection(".text", STYP_TEXT, {0});
  obj.AddSymbol(".bf", 0, 1, C_FCN, 0, 1);
  // All 18 bytes are zero, so the class expected below can only come from the main entry in front.
  obj.AddRawEntry(std::vector<uint8_t>(18, 0));
  obj.AddSymbol(".text", 0, 1, C_STAT, 0, 1);
  obj.AddRawEntry(std::vector<uint8_t>(18, 0));
  auto file = Decode(obj.Build());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->symbols[1]->auxClass, 0x040);
  EXPECT_EQ(file->symbols[3]->auxClass, 0x002);
}

// Damaged files: each case breaks one field of a sound file.
struct Damage {
  const char* what;
  // Gets the builder as well as the built bytes. A case may patch the bytes in place, or change
  // the builder and replace the bytes with a new image. Being a plain function pointer, it takes
  // only lambdas without captures.
  void (*apply)(ObjectImage& obj, std::vector<uint8_t>& bytes);
};

// The field is a byte offset inside the 40-byte section header: 16 is the size in words, 20
// s_scnptr, 24 s_relptr and 32 the 16-bit s_nreloc. The section must exist in both the builder and
// the bytes, because the position comes from one and the write goes to the other.
void SetSectionField(const ObjectImage& obj, std::vector<uint8_t>& bytes, size_t section, size_t field, uint32_t value,
                     size_t width = 4) {
  uint8_t* p = bytes.data() + obj.SectionHeaderAt(section) + field;
  if (width == 4)
    StoreU32(p, value);
  else
    StoreU16(p, uint16_t(value));
}

// f_symptr is the 32-bit word at byte 8 of the header and f_nsyms the one at byte 12, in both
// header forms.
uint32_t SymPtr(const std::vector<uint8_t>& bytes) { return LoadU32(bytes.data() + 8); }
// The string table starts right after the 18-byte symbol entries: with five symbols, 90 bytes
// after f_symptr. The count is read from the bytes as they are now, so ask for this position
// before damaging either field.
uint32_t StringsAt(const std::vector<uint8_t>& bytes) { return SymPtr(bytes) + 18 * LoadU32(bytes.data() + 12); }

// Several cases sit just past a limit. The cuts leave 21 bytes of the 22-byte header, 27 of the
// 28-byte optional header and 39 of the second 40-byte section header. A missing check of a single
// byte therefore shows up here.
const Damage kDamages[] = {
    {"empty file", [](ObjectImage&, std::vector<uint8_t>& b) { b.clear(); }},
    {"one byte", [](ObjectImage&, std::vector<uint8_t>& b) { b.resize(1); }},
    {"long header cut", [](ObjectImage&, std::vector<uint8_t>& b) { b.resize(21); }},
    {"short header cut",
     [](ObjectImage& o, std::vector<uint8_t>& b) {
       o.magic = kMagicVersion0;
       // The bytes passed in were built in the long form, so the image has to be built again
       // before it is cut.
       b = o.Build();
       // The short header takes 20 bytes, so this leaves it one byte short.
       b.resize(19);
     }},
    {"optional header cut", [](ObjectImage&, std::vector<uint8_t>& b) { b.resize(22 + 27); }},
    {"optional header of another size", [](ObjectImage&, std::vector<uint8_t>& b) { StoreU16(b.data() + 16, 36); }},
    {"section headers cut", [](ObjectImage& o, std::vector<uint8_t>& b) { b.resize(o.SectionHeaderAt(1) + 39); }},
    {"f_nscns huge", [](ObjectImage&, std::vector<uint8_t>& b) { StoreU16(b.data() + 2, 0xFFFF); }},
    {"s_nreloc past the end",
     [](ObjectImage& o, std::vector<uint8_t>& b) { SetSectionField(o, b, 0, 32, 0xFFFF, 2); }},
    {"s_relptr past the end",
     [](ObjectImage& o, std::vector<uint8_t>& b) { SetSectionField(o, b, 0, 24, uint32_t(b.size()) - 20); }},
    {"s_relptr negative", [](ObjectImage& o, std::vector<uint8_t>& b) { SetSectionField(o, b, 0, 24, 0xFFFFFFF0); }},
    {"raw data past the end",
     [](ObjectImage& o, std::vector<uint8_t>& b) { SetSectionField(o, b, 0, 16, uint32_t(b.size())); }},
    {"s_scnptr past the end",
     [](ObjectImage& o, std::vector<uint8_t>& b) { SetSectionField(o, b, 0, 20, uint32_t(b.size()) - 4); }},
    {"section of 65537 words with data",
     [](ObjectImage& o, std::vector<uint8_t>& b) {
       // The rebuilt image really holds all 65537 words. Only the limit on a section's size can
       // refuse it, not the end of the file.
       o.sections[0].data.assign(65537, 0x1234);
       b = o.Build();
     }},
    {"uninitialised section of 65537 words",
     [](ObjectImage& o, std::vector<uint8_t>& b) { SetSectionField(o, b, 1, 16, 65537); }},
    {"negative section size", [](ObjectImage& o, std::vector<uint8_t>& b) { SetSectionField(o, b, 1, 16, 0xFFFFFFFF); }},
    {"f_symptr past the end", [](ObjectImage&, std::vector<uint8_t>& b) { StoreU32(b.data() + 8, uint32_t(b.size()) + 1); }},
    {"f_nsyms huge", [](ObjectImage&, std::vector<uint8_t>& b) { StoreU32(b.data() + 12, 0x7FFFFFFF); }},
    {"f_nsyms negative", [](ObjectImage&, std::vector<uint8_t>& b) { StoreU32(b.data() + 12, 0xFFFFFFFF); }},
    {"f_nsyms one too many",
     [](ObjectImage&, std::vector<uint8_t>& b) {
       // The string table's size field would then lie past the end.
       StoreU32(b.data() + 12, LoadU32(b.data() + 12) + 1);
     }},
    {"no string table size field", [](ObjectImage&, std::vector<uint8_t>& b) { b.resize(StringsAt(b) + 3); }},
    {"string table size 1", [](ObjectImage&, std::vector<uint8_t>& b) { StoreU32(b.data() + StringsAt(b), 1); }},
    {"string table size 3", [](ObjectImage&, std::vector<uint8_t>& b) { StoreU32(b.data() + StringsAt(b), 3); }},
    {"string table longer than the file",
     [](ObjectImage&, std::vector<uint8_t>& b) { StoreU32(b.data() + StringsAt(b), uint32_t(b.size() - StringsAt(b)) + 1); }},
    {"string table size huge", [](ObjectImage&, std::vector<uint8_t>& b) { StoreU32(b.data() + StringsAt(b), 0x7FFFFFF0); }},
    {"string table size negative",
     [](ObjectImage&, std::vector<uint8_t>& b) { StoreU32(b.data() + StringsAt(b), 0x80000000); }},
    {"n_scnum past the sections",
     [](ObjectImage& o, std::vector<uint8_t>& b) {
       // The sample has two sections, so 3 is the first number that names none. The boundary test
       // below accepts 2.
       o.AddSymbol("_bad", 0, 3, C_EXT);
       b = o.Build();
     }},
    {"auxiliary entry past the symbol table",
     [](ObjectImage& o, std::vector<uint8_t>& b) {
       // This is the last entry and it announces one auxiliary entry. The bytes that follow belong
       // to the string table and must not be taken for it.
       o.AddSymbol("_lone", 0, 1, C_EXT, 0, 1);
       b = o.Build();
     }},
};

TEST(ObjectReader, DamagedFilesAreRefused) {
  // The undamaged file reads, so each refusal below is the damage's doing.
  {
    ObjectImage obj = SampleObject();
    ASSERT_NE(Decode(obj.Build()), nullptr);
  }
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    // Each case starts from a new sample, so no damage carries over from the case before.
    ObjectImage obj = SampleObject();
    std::vector<uint8_t> bytes = obj.Build();
    d.apply(obj, bytes);
    // A refusal is a null result. The reader must not throw on damaged input, nor hand back a file
    // that is only partly filled.
    EXPECT_EQ(Decode(bytes), nullptr);
  }
}

TEST(ObjectReader, BoundaryValuesThatFitAreAccepted) {
  ObjectImage obj = SampleObject();
  obj.AddSymbol("_top", 0, 2, C_EXT);  // n_scnum equal to the number of sections
  std::vector<uint8_t> bytes = obj.Build();
  StoreU32(bytes.data() + StringsAt(bytes), 4);  // a table of just its size field
  // StringsAt depends only on the two header fields, so it still finds the table after the store
  // above. Cutting here drops the strings and leaves the 4-byte size field as the end of the file.
  bytes.resize(StringsAt(bytes) + 4);
  auto file = Decode(bytes);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->stringTableSize, 4);
  EXPECT_EQ(file->symbols[2]->name, "") << "its string is gone with the table";
  // This name is stored inline in its entry and so survives the loss of the strings.
  EXPECT_EQ(file->symbols.back()->name, "_top");
  EXPECT_EQ(file->symbols.back()->entry.n_scnum, 2);
}

TEST(ObjectReader, HugeCountsFailBeforeAnythingIsAllocatedForThem) {
  struct Bomb {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Bomb> bombs;
  {
    // A bare header claiming 2^31 - 1 symbols right after it.
    std::vector<uint8_t> b(22 + 4, 0);
    StoreU16(b.data(), kMagicVersion1);
    // Puts the symbol table straight after the 22-byte header. The four bytes left over are room
    // for a string table size field.
    StoreU32(b.data() + 8, 22);
    StoreU32(b.data() + 12, 0x7FFFFFFF);
    bombs.push_back({"symbols", b});
    std::vector<uint8_t> c = b;
    // With no symbols the string table starts at f_symptr itself, so the size written at byte 22
    // is the one the reader meets.
    StoreU32(c.data() + 12, 0);
    StoreU32(c.data() + 22, 0x7FFFFFFF);
    bombs.push_back({"string table", c});
    std::vector<uint8_t> d(22, 0);
    // The first word stays 0, which is neither short form value, so the long form is read. 65535
    // headers of 40 bytes would need 2,621,400 bytes, and the image ends after 22.
    StoreU16(d.data() + 2, 0xFFFF);
    bombs.push_back({"sections", d});
  }
  {
    ObjectImage obj;
    obj.withSymbolTable = false;
    // Uninitialised sections have no raw data to compare with the file's length. Only the limit on
    // their size can stop this one.
    obj.AddSection(".bss", STYP_BSS).sizeOverride = 0x7FFFFFFF;
    bombs.push_back({"zero fill", obj.Build()});
    ObjectImage data;
    data.withSymbolTable = false;
    data.AddSection(".text", STYP_TEXT, {1});
    std::vector<uint8_t> b = data.Build();
    StoreU32(b.data() + data.SectionHeaderAt(0) + 16, 60000);  // fits the format, not the file
    bombs.push_back({"raw data", b});
    // The list already holds its own copy of the earlier bytes, so they are reused. The size goes
    // back to the true 1 word on the next line, which leaves the relocation count as the only
    // false claim.
    StoreU16(b.data() + data.SectionHeaderAt(0) + 32, 0xFFFF);
    StoreU32(b.data() + data.SectionHeaderAt(0) + 16, 1);
    bombs.push_back({"relocations", b});
  }
  {
    // Bare headers of uninitialised sections, each of the largest size,
    // more of them than the words of one link may add up to.
    ObjectImage obj;
    obj.withSymbolTable = false;
    // The <= adds one section more than the limit divided by the section size, so each section is
    // acceptable alone and only their sum is too large.
    for (uint64_t i = 0; i <= kMaxLinkWords / kMaxSectionWords; ++i)
      obj.AddSection(".bss", STYP_BSS).sizeOverride = kMaxSectionWords;
    bombs.push_back({"zero fill of many sections", obj.Build()});
  }
  for (const Bomb& bomb : bombs) {
    SCOPED_TRACE(bomb.what);
    // The record keeps the bytes it was given; only what the decoding adds
    // to them counts here.
    std::vector<uint8_t> bytes = bomb.bytes;
    // Tracking begins after the copy above and the bytes are then moved in, so the size of the
    // input does not count towards the result.
    test::StartTrackingAllocations();
    auto file = DecodeObjectFile(std::move(bytes), "t.obj");
    const size_t largest = test::StopTrackingAllocations();
    EXPECT_EQ(file, nullptr);
    // Setting aside room for the 60000 words of the raw data case would already take 120000 bytes.
    // Staying under 4096 shows that the claims are checked before space is reserved for them.
    EXPECT_LT(largest, size_t(4096));
  }
}

// Reads the link's object files into it as the driver does; how the reading
// ended.
Status ReadInto(test::CoffLink& link) {
  InputFiles read = ReadObjectFiles(link.config.objectFileNames, link.diag, link.record);
  // The files are taken over whatever the status, since the tests also check which ones were read
  // before a failure.
  link.inputFiles = std::move(read.files);
  return read.status;
}

class ReadObjectFileTest : public ::testing::Test {
 protected:
  // Declared before ctx, which is built from it, and ctx before output, which captures its
  // messages. Members are constructed in this order. Tests fill in the file names afterwards and
  // ReadInto sees them through link.config.
  Config config;
  test::CoffLink ctx{config};
  CapturedOutput output{ctx};
  ScratchDir dir;
};

TEST_F(ReadObjectFileTest, ReadsFilesInOrderAndKeepsTheirNames) {
  ObjectImage a = SampleObject();
  ObjectImage b;
  // A short form file next to a long form one: the form is decided for each file, not once for the
  // link.
  b.magic = kMagicVersion0;
  b.AddSection(".data", STYP_DATA, {7, 8});
  ASSERT_TRUE(test::WriteBytes(dir.Path("a.obj"), a.Build()));
  ASSERT_TRUE(test::WriteBytes(dir.Path("b.obj"), b.Build()));
  config.objectFileNames = {dir.Path("a.obj"), dir.Path("b.obj")};
  EXPECT_EQ(ReadInto(ctx), Status::Ok);
  ASSERT_EQ(ctx.inputFiles.size(), 2u);
  EXPECT_EQ(ctx.inputFiles[0]->fileName, dir.Path("a.obj"));
  EXPECT_EQ(ctx.inputFiles[0]->symbols.size(), 5u);
  EXPECT_EQ(ctx.inputFiles[1]->longHeader, 0);
  EXPECT_EQ(ctx.inputFiles[1]->sections[0]->data, (std::vector<uint16_t>{7, 8}));
  EXPECT_EQ(output.Text(), "");
  EXPECT_EQ(ctx.diag.errors(), 0);
}

TEST_F(ReadObjectFileTest, FailuresPrintTheirMessageAndStatus) {
  // The first two bytes are a valid long form word, but three bytes cannot hold the header. The
  // file opens and then fails to decode.
  ASSERT_TRUE(test::WriteBytes(dir.Path("junk.obj"), {0xC1, 0x00, 0x01}));
  struct Case {
    std::string name;
    Status status;
    std::string message;
  };
  // The last row names a directory. It counts as unreadable, not as one that cannot be opened.
  const Case cases[] = {
      {"", Status::EmptyObjectName, ">>fatal error: Invalid file name \"\"\n"},
      {dir.Path("missing.obj"), Status::CannotOpenObject,
       ">>fatal error: Cannot open file \"" + dir.Path("missing.obj") + "\"\n"},
      {dir.Path("junk.obj"), Status::CannotReadObject,
       ">>fatal error: Unable to read file \"" + dir.Path("junk.obj") + "\"\n"},
      {dir.path(), Status::CannotReadObject, ">>fatal error: Unable to read file \"" + dir.path() + "\"\n"},
  };
  std::string expected;
  int errors = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Calls the single-file reader directly, because reading a list would stop at the first of
    // these failures.
    EXPECT_EQ(ReadObjectFile(c.name, ctx.inputFiles, ctx.diag, ctx.record), c.status);
    expected += c.message;
    // The captured text is never cleared, so comparing it with the running total shows that each
    // failure adds its one message and nothing else.
    EXPECT_EQ(output.Text(), expected);
    EXPECT_EQ(ctx.diag.errors(), ++errors);
  }
  // A failed read adds no entry to the list, not even an empty one.
  EXPECT_TRUE(ctx.inputFiles.empty());
}

TEST_F(ReadObjectFileTest, TheFirstFailureStopsTheReading) {
  ASSERT_TRUE(test::WriteBytes(dir.Path("good.obj"), SampleObject().Build()));
  // Two bytes cannot hold a file header of either form.
  ASSERT_TRUE(test::WriteBytes(dir.Path("bad.obj"), {0x92, 0x00}));
  // Were the third name read, it would fail with 19 and a second message.
  config.objectFileNames = {dir.Path("good.obj"), dir.Path("bad.obj"), dir.Path("missing.obj")};
  EXPECT_EQ(ReadInto(ctx), Status::CannotReadObject);
  EXPECT_EQ(ctx.inputFiles.size(), 1u) << "files read before the failure stay";
  EXPECT_EQ(output.Text(), ">>fatal error: Unable to read file \"" + dir.Path("bad.obj") + "\"\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
}

// Enough files for the reader to share them among threads: the result is
// the same as reading one after the other, in list order, up to the first
// failure, which alone is reported however far the threads have read.
TEST_F(ReadObjectFileTest, ManyFilesComeInListOrderAndStopAtTheFirstFailure) {
  std::vector<std::string> names;
  for (uint16_t i = 0; i < 300; ++i) {
    ObjectImage obj;
    // The file's single word is its own index, so a result placed in the wrong slot is caught by
    // its data as well as by its name.
    obj.AddSection(".text", STYP_TEXT, {i});
    names.push_back(dir.Path("f" + std::to_string(i) + ".obj"));
    ASSERT_TRUE(test::WriteBytes(names.back(), obj.Build()));
  }
  config.objectFileNames = names;
  ASSERT_EQ(ReadInto(ctx), Status::Ok);
  ASSERT_EQ(ctx.inputFiles.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ctx.inputFiles[i]->fileName, names[i]);
    EXPECT_EQ(ctx.inputFiles[i]->sections[0]->data, (std::vector<uint16_t>{uint16_t(i)}));
  }

  ASSERT_TRUE(test::WriteBytes(dir.Path("bad.obj"), {0x92, 0x00}));
  names[200] = dir.Path("bad.obj");
  // A second failure, further down the list and with a different status. A thread may reach it
  // before number 200 is done, yet it must leave no message and must not change the result.
  names[250] = dir.Path("missing.obj");
  Config againConfig;
  againConfig.objectFileNames = names;
  // A separate link starts with no files and an error count of 0, so the counts below belong to
  // this run alone.
  test::CoffLink again(againConfig);
  CapturedOutput console{again};
  EXPECT_EQ(ReadInto(again), Status::CannotReadObject);
  // Files 0 to 199 come before the bad one. Files after it are dropped even if a thread has
  // already read them.
  EXPECT_EQ(again.inputFiles.size(), 200u);
  EXPECT_EQ(again.inputFiles.back()->fileName, names[199]);
  EXPECT_EQ(console.Text(), ">>fatal error: Unable to read file \"" + dir.Path("bad.obj") + "\"\n");
  EXPECT_EQ(again.diag.errors(), 1);
}

TEST_F(ReadObjectFileTest, TheSectionsOfAllFilesShareOneWordLimit) {
  // Half the limit in uninitialised sections: two such files reach it
  // exactly, a third goes past it.
  ObjectImage half;
  half.withSymbolTable = false;
  // Half of the limit divided by the section size gives the number of full sections, so one file
  // adds up to exactly half the limit.
  for (uint64_t i = 0; i < kMaxLinkWords / kMaxSectionWords / 2; ++i)
    half.AddSection(".bss", STYP_BSS).sizeOverride = kMaxSectionWords;
  const std::string name = dir.Path("half.obj");
  ASSERT_TRUE(test::WriteBytes(name, half.Build()));
  // Naming one file three times reads it three times, and its words count each time.
  config.objectFileNames = {name, name, name};
  EXPECT_EQ(ReadInto(ctx), Status::CannotReadObject);
  // The second file brings the total exactly to the limit and is still accepted, so only a sum
  // above the limit is refused.
  EXPECT_EQ(ctx.inputFiles.size(), 2u);
  EXPECT_EQ(output.Text(), ">>fatal error: Unable to read file \"" + name + "\"\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
}

TEST_F(ReadObjectFileTest, AFileTooLargeToHoldIsRefused) {
  // A sparse file: huge, yet it takes no room on disk.
  const std::string name = dir.Path("huge.obj");
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Sets the length one byte past the bound without writing any data.
  const bool sized = ftruncate(fd, off_t(kMaxObjectFileBytes) + 1) == 0;
  close(fd);
  // A file system may not allow a file of this length. That says nothing about the reader, so the
  // test is skipped.
  if (!sized) GTEST_SKIP() << "cannot make a sparse file here";
  EXPECT_EQ(ReadObjectFile(name, ctx.inputFiles, ctx.diag, ctx.record), Status::CannotReadObject);
  EXPECT_EQ(output.Text(), ">>fatal error: Unable to read file \"" + name + "\"\n");
  EXPECT_TRUE(ctx.inputFiles.empty());
}

TEST_F(ReadObjectFileTest, RunningOutOfMemoryMakesTheFileUnreadable) {
  if (!test::BeginAddressLimitTest()) return;
  // 2^20 symbols: 18 MiB in the file, several times that as records.
  ObjectImage obj;
  obj.AddSection(".text", STYP_TEXT, {0});
  // 2^20 entries of 18 bytes make 18,874,368 bytes. The one-letter names are stored inline, so the
  // string table adds next to nothing.
  for (int i = 0; i < (1 << 20); ++i) obj.AddSymbol("s", i, 1, C_STAT);
  const std::string name = dir.Path("many.obj");
  ASSERT_TRUE(test::WriteBytes(name, obj.Build()));
  // Lets go of the builder's own large records before the address space is measured, so that the
  // limit is not set on top of them.
  obj = ObjectImage();

  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Measured before the fork, since the child starts with the same address space and adds its
  // allowance to this figure.
  const size_t inUse = test::AddressSpaceInUse();
  ASSERT_GT(inUse, 0u);
  const pid_t pid = fork();
  if (pid == 0) {
    // Room to read the file, not to decode it.
    close(fds[0]);
    // 48 MiB holds the 18 MiB file but not its decoded records as well. The exit code 99 means
    // that the limit could not be set, so the reader was never tried.
    if (!test::LimitAddressSpace(inUse + (48u << 20))) _exit(99);
    test::CoffLink child;
    // Sends the child's messages into the pipe, where the parent can compare them.
    child.diag.out = fdopen(fds[1], "w");
    // 1 when the file was refused as unreadable, 2 for any other outcome.
    int status = 98;  // the allocation failure escaped the reader
    try {
      status = ReadObjectFile(name, child.inputFiles, child.diag, child.record) == Status::CannotReadObject ? 1 : 2;
    } catch (...) {
    }
    // _exit does not flush stdio buffers, so without this the message would be lost.
    std::fflush(child.diag.out);
    _exit(status);
  }
  // The parent must close its copy of the write end. Otherwise the read loop below would never see
  // the end of the pipe.
  close(fds[1]);
  std::string printed;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) printed.append(buffer, size_t(n));
  close(fds[0]);
  int wstatus = 0;
  // The wait comes after the pipe is drained, so a child blocked on a full pipe cannot hold up
  // both processes.
  ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
  ASSERT_TRUE(WIFEXITED(wstatus)) << "the reader died of signal " << WTERMSIG(wstatus);
  ASSERT_NE(WEXITSTATUS(wstatus), 99) << "cannot limit the address space";
  EXPECT_NE(WEXITSTATUS(wstatus), 98) << "the allocation failure escaped the reader";
  EXPECT_EQ(WEXITSTATUS(wstatus), 1) << "the file was not refused as unreadable";
  EXPECT_EQ(printed, ">>fatal error: Unable to read file \"" + name + "\"\n");
}

// A stream has no size to read by: its buffer grows as it fills, and the old
// and the new buffer of each growth together must stay within the bound, so
// that a device without end is refused without holding more than the bound.
// A smaller bound stands in for the real one.
TEST(ReadWholeFileTest, AStreamNeverHoldsMoreThanTheBound) {
  constexpr size_t kBound = size_t(1) << 20;
  struct Case {
    const char* what;
    size_t bytes;  // what the stream holds; 0 for a stream without end
    bool read;
  };
  // The middle rows mark the edge: with a bound of 1,048,576 bytes a stream of 524,288 is read and
  // one of 524,289 is refused.
  const Case cases[] = {
      {"small", 200 * 1024, true},
      {"half the bound", kBound / 2, true},
      {"over half the bound", kBound / 2 + 1, false},
      {"without end", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int fd = -1;
    std::vector<uint8_t> content;
    // Declared outside the branch so that it can be joined after the read. It stays unstarted for
    // the endless stream.
    std::thread writer;
    int sockets[2] = {-1, -1};
    if (c.bytes == 0) {
      fd = open("/dev/zero", O_RDONLY | O_CLOEXEC);
    } else {
      // A socket has no length to ask for, so the reader has to find the end by reading.
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
      content.resize(c.bytes);
      // i * 7 alone would repeat every 256 bytes. The i / 251 term shifts the pattern, so a block
      // that is lost or copied to the wrong place shows in the comparison.
      for (size_t i = 0; i < content.size(); ++i) content[i] = uint8_t(i * 7 + i / 251);
      // The sending needs its own thread, because a socket buffers only a limited amount and send
      // blocks until the reader takes some of it.
      writer = std::thread([&] {
        size_t done = 0;
        while (done < content.size()) {
          // Once the reader has refused the stream and closed its end, send must return an error
          // here. Without MSG_NOSIGNAL the signal would end the whole test program.
          ssize_t n = send(sockets[1], content.data() + done, content.size() - done, MSG_NOSIGNAL);
          if (n <= 0) break;
          done += size_t(n);
        }
        // Closing this end is what tells the reader that the stream is complete.
        close(sockets[1]);
      });
      fd = sockets[0];
    }
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> bytes;
    // The content was allocated before this point, so the peak measured is that of the reading and
    // not of the test data.
    test::StartTrackingAllocations();
    const bool read = ReadWholeFile(fd, bytes, kBound);
    test::StopTrackingAllocations();
    // Close before joining. When the stream was refused, the writer may still be blocked in send,
    // and only the closed peer releases it.
    close(fd);
    if (writer.joinable()) writer.join();
    EXPECT_EQ(read, c.read);
    if (c.read) {
      // Compared inside EXPECT_TRUE so that a mismatch does not print hundreds of kilobytes.
      EXPECT_TRUE(bytes == content);
    }
    // Checked for the refused streams too: the bound must hold while the reader is still finding
    // out that there is too much.
    EXPECT_LE(test::PeakLiveBytes(), kBound);
  }
}

TEST_F(ReadObjectFileTest, ReadsFromAPipe) {
  std::vector<uint8_t> bytes = SampleObject().Build();
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The whole image is written before anyone reads. This works because the sample is only a few
  // hundred bytes and fits in the pipe's buffer; a much larger one would block here.
  ASSERT_EQ(write(fds[1], bytes.data(), bytes.size()), ssize_t(bytes.size()));
  // Without this close the reader would wait for more data and never reach the end of the pipe.
  close(fds[1]);
  // The /dev/fd path lets the pipe be opened by name, so the normal way through ReadObjectFile is
  // tested on input that has no size.
  EXPECT_EQ(ReadObjectFile("/dev/fd/" + std::to_string(fds[0]), ctx.inputFiles, ctx.diag, ctx.record), Status::Ok);
  close(fds[0]);
  ASSERT_EQ(ctx.inputFiles.size(), 1u);
  EXPECT_EQ(ctx.inputFiles[0]->symbols.size(), 5u);
}

}  // namespace
}  // namespace qrx
