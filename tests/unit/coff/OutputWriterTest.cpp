// The output writer: string table, layout in both header forms, section
// headers encoded from the working fields, -s and -h, a round trip through
// the reader, and failures while writing.
#include <gtest/gtest.h>

#include "KeptNames.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>

#include "TestSupport.h"
#include "coff/ObjectReader.h"
#include "coff/OutputWriter.h"

namespace qrx {
namespace {

using test::CapturedOutput;
using test::ScratchDir;

// An output record as the link phases leave it: five sections of every kind
// of raw data, and a symbol table of borrowed and own records.
class OutputWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx.outputFile = std::make_unique<ObjectFile>();
    config.fixedTime = 0x123456789;
    ctx.outputFile->optHeader.magic = kOptionalMagic;
    ctx.outputFile->optHeader.vstamp = kOptionalVstamp;
    AddSection(".text", STYP_TEXT | 0x0100, {0x1111, 0x2222, 0xABCD});
    AddSection(".data", STYP_DATA, {0x0102, 0x0304});
    AddSection(".bss", STYP_BSS, std::vector<uint16_t>(100, 0)).page = 1;
    AddSection(".empty", STYP_TEXT, {});
    AddSection(".nodata", STYP_DATA, {});

    main = Borrow("_main", C_EXT, 1);
    main->entry.n_numaux = 1;
    // A plain variable's auxiliary entry: class 0, and bytes that a writer
    // mistaking it for a main entry would change (byte 16 reads as C_EXT).
    aux = Borrow("", 0, 0);
    aux->isAux = true;
    for (size_t i = 0; i < auxBytes.size(); ++i) auxBytes[i] = uint8_t(0x30 + i);
    auxBytes[16] = C_EXT;
    aux->entry = DecodeSymbolEntry(auxBytes.data());
    Borrow("eightchr", C_STAT, 2);
    Borrow("ninechars", C_EXT, 2);
    // The output's own record (a section end symbol) with the same long name.
    auto own = std::make_unique<FileSymbol>();
    own->name = "ninechars";
    own->entry.n_sclass = C_STAT;
    ctx.outputFile->AddOwnedSymbol(std::move(own));
    Borrow("_x", C_EXT, -1);
  }

  Section& AddSection(const std::string& name, uint16_t flags, std::vector<uint16_t> data) {
    auto section = std::make_unique<Section>();
    section->name = name;
    section->flags = flags;
    section->size = uint32_t(data.size());
    section->data = std::move(data);
    section->runAddress = 0x100;
    section->loadAddress = uint16_t(0x8100 + ctx.outputFile->sections.size());
    ctx.outputFile->sections.push_back(std::move(section));
    return *ctx.outputFile->sections.back();
  }

  // A symbol read from an input file and referred to by the output.
  FileSymbol* Borrow(const std::string& name, uint8_t sclass, int16_t scnum) {
    auto symbol = std::make_unique<FileSymbol>();
    symbol->name = keep_(name);
    symbol->entry.n_sclass = sclass;
    symbol->entry.n_scnum = scnum;
    FileSymbol* raw = input.AddOwnedSymbol(std::move(symbol));
    ctx.outputFile->symbols.push_back(raw);
    return raw;
  }

  std::vector<uint8_t> Lay() {
    BuildOutputStringTable(*ctx.outputFile, ctx.config);
    LayOutOutputFile(*ctx.outputFile, ctx.config);
    ctx.outputFile->fileHeader.f_timdat = int32_t(uint32_t(StampTime(ctx.config)));
    return EncodeOutputImage(*ctx.outputFile, ctx.config);
  }

  // Section header `i` as the image holds it.
  SectionHeader Header(const std::vector<uint8_t>& image, size_t i) const {
    const size_t fileHeader = ctx.config.coffVersion0 ? kFileHeaderShortSize : kFileHeaderLongSize;
    return DecodeSectionHeader(image.data() + fileHeader + kOptionalHeaderSize + kSectionHeaderSize * i);
  }

  test::KeptNames keep_;
  ObjectFile input;  // owns the borrowed symbols
  Config config;
  test::CoffLink ctx{config};
  FileSymbol* main = nullptr;
  FileSymbol* aux = nullptr;
  std::vector<uint8_t> auxBytes = std::vector<uint8_t>(kSymbolEntrySize);
};

std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t n) {
  return std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + n));
}

TEST_F(OutputWriterTest, LaysOutTheLongForm) {
  std::vector<uint8_t> image = Lay();
  const size_t headers = 22 + 28 + 5 * 40;  // 250
  EXPECT_EQ(Header(image, 0).s_scnptr, int32_t(headers));
  EXPECT_EQ(Header(image, 1).s_scnptr, int32_t(headers + 6));
  EXPECT_EQ(Header(image, 2).s_scnptr, 0) << ".bss has no raw data";
  EXPECT_EQ(Header(image, 3).s_scnptr, int32_t(headers + 10)) << "an empty text section still gets a position";
  EXPECT_EQ(Header(image, 4).s_scnptr, 0) << "an empty data section does not";
  const size_t symptr = headers + 10;
  const FileHeader& fh = ctx.outputFile->fileHeader;
  EXPECT_EQ(fh.f_symptr, int32_t(symptr));
  EXPECT_EQ(fh.f_nsyms, 6);
  EXPECT_EQ(fh.f_nscns, 5);
  EXPECT_EQ(fh.f_flags, 0x0183);
  EXPECT_EQ(fh.f_opthdr, 28);

  ASSERT_EQ(image.size(), symptr + 6 * 18 + 4 + 20);
  EXPECT_EQ(Slice(image, 0, 2), (std::vector<uint8_t>{0xC1, 0x00}));
  EXPECT_EQ(Slice(image, 4, 4), (std::vector<uint8_t>{0x89, 0x67, 0x45, 0x23})) << "low 32 bits of the time";
  EXPECT_EQ(Slice(image, 20, 2), (std::vector<uint8_t>{0x92, 0x00}));
  EXPECT_EQ(Slice(image, 50, 8), (std::vector<uint8_t>{'.', 't', 'e', 'x', 't', 0, 0, 0}));
  EXPECT_EQ(LoadU32(image.data() + 50 + 20), headers);
  EXPECT_EQ(Slice(image, headers, 10),
            (std::vector<uint8_t>{0x11, 0x11, 0x22, 0x22, 0xCD, 0xAB, 0x02, 0x01, 0x04, 0x03}));
}

TEST_F(OutputWriterTest, LaysOutTheShortForm) {
  config.coffVersion0 = true;
  std::vector<uint8_t> image = Lay();
  const size_t headers = 20 + 28 + 5 * 40;
  EXPECT_EQ(Slice(image, 0, 2), (std::vector<uint8_t>{0xC0, 0x00}));
  EXPECT_EQ(Slice(image, 20, 2), (std::vector<uint8_t>{0x08, 0x01})) << "the optional header follows at once";
  EXPECT_EQ(Slice(image, 48, 8), (std::vector<uint8_t>{'.', 't', 'e', 'x', 't', 0, 0, 0}));
  EXPECT_EQ(Header(image, 0).s_scnptr, int32_t(headers));
  EXPECT_EQ(Header(image, 1).s_scnptr, int32_t(headers + 6));
  EXPECT_EQ(ctx.outputFile->fileHeader.f_symptr, int32_t(headers + 10));
  EXPECT_EQ(image.size(), headers + 10 + 6 * 18 + 4 + 20);
}

// The writer alone makes the section headers, from the working fields and
// its layout: names cut to 8 characters, addresses zero-extended, all 16
// flag bits, the page, and nothing of relocation entries or line numbers,
// which an absolute output does not carry, even when its parts have entries.
TEST_F(OutputWriterTest, SectionHeadersAreEncodedFromTheWorkingFields) {
  struct Case {
    const char* name;
    std::array<uint8_t, 8> bytes;
    uint16_t run, load, flags;
    uint8_t page;
  };
  const Case cases[] = {
      {".text", {'.', 't', 'e', 'x', 't', 0, 0, 0}, 0xFFFF, 0x8001, STYP_TEXT | 0x0700, 0},
      {"abcdefgh", {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'}, 0x1234, 0x9234, 0xFFFF, 1},
      {"longername", {'l', 'o', 'n', 'g', 'e', 'r', 'n', 'a'}, 0x0000, 0x0000, STYP_DATA, 0xFE},
  };
  Section part;  // an input section merged into each, with entries
  part.relocations.resize(3);
  ctx.outputFile->sections.clear();
  for (const Case& c : cases) {
    Section& s = AddSection(c.name, c.flags, {1, 2});
    s.runAddress = c.run;
    s.loadAddress = c.load;
    s.page = c.page;
    s.pieces.push_back({false, &input, &part, 0, 2, 0});
  }
  std::vector<uint8_t> image = Lay();
  size_t at = 22 + 28 + 3 * 40;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    const SectionHeader h = Header(image, i);
    EXPECT_EQ(h.s_name, c.bytes);
    EXPECT_EQ(h.s_paddr, int32_t(c.load)) << "zero-extended";
    EXPECT_EQ(h.s_vaddr, int32_t(c.run)) << "zero-extended";
    EXPECT_EQ(h.s_size, 2);
    EXPECT_EQ(h.s_scnptr, int32_t(at));
    at += 4;
    EXPECT_EQ(h.s_relptr, 0);
    EXPECT_EQ(h.s_lnnoptr, 0);
    EXPECT_EQ(h.s_nreloc, 0);
    EXPECT_EQ(h.s_nlnno, 0);
    EXPECT_EQ(h.s_flags, c.flags);
    EXPECT_EQ(h.s_reserved, 0);
    EXPECT_EQ(h.s_page, c.page);
  }
  EXPECT_EQ(ctx.outputFile->fileHeader.f_symptr, int32_t(at));
}

TEST_F(OutputWriterTest, StrippedOutputEndsAfterTheRawData) {
  config.stripSymbols = true;
  std::vector<uint8_t> image = Lay();
  const FileHeader& fh = ctx.outputFile->fileHeader;
  EXPECT_EQ(fh.f_symptr, 0);
  EXPECT_EQ(fh.f_nsyms, 0);
  EXPECT_EQ(fh.f_flags, 0x018F);
  EXPECT_EQ(image.size(), 22 + 28 + 5 * 40 + 10u);
  EXPECT_EQ(ctx.outputFile->stringTableSize, 0);
}

TEST_F(OutputWriterTest, LongNamesGoToTheStringTable) {
  std::vector<uint8_t> image = Lay();
  const size_t symptr = size_t(ctx.outputFile->fileHeader.f_symptr);
  auto entry = [&](size_t i) { return Slice(image, symptr + 18 * i, 18); };
  EXPECT_EQ(Slice(entry(0), 0, 8), (std::vector<uint8_t>{'_', 'm', 'a', 'i', 'n', 0, 0, 0}));
  EXPECT_EQ(entry(1), auxBytes) << "the auxiliary entry keeps its 18 bytes";
  EXPECT_EQ(Slice(entry(2), 0, 8), (std::vector<uint8_t>{'e', 'i', 'g', 'h', 't', 'c', 'h', 'r'}));
  // Equal names get a copy each.
  EXPECT_EQ(Slice(entry(3), 0, 8), (std::vector<uint8_t>{0, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ(Slice(entry(4), 0, 8), (std::vector<uint8_t>{0, 0, 0, 0, 14, 0, 0, 0}));
  EXPECT_EQ(Slice(entry(5), 0, 8), (std::vector<uint8_t>{'_', 'x', 0, 0, 0, 0, 0, 0}));

  const std::string strings("\x18\0\0\0ninechars\0ninechars\0", 24);
  EXPECT_EQ(Slice(image, symptr + 6 * 18, 24), std::vector<uint8_t>(strings.begin(), strings.end()));
  EXPECT_EQ(ctx.outputFile->stringTableSize, 20);
}

TEST_F(OutputWriterTest, WithoutLongNamesTheStringTableIsItsSizeField) {
  ctx.outputFile->symbols.resize(3);
  std::vector<uint8_t> image = Lay();
  EXPECT_EQ(Slice(image, image.size() - 4, 4), (std::vector<uint8_t>{4, 0, 0, 0}));
  EXPECT_EQ(image.size(), size_t(ctx.outputFile->fileHeader.f_symptr) + 3 * 18 + 4);
  EXPECT_EQ(ctx.outputFile->stringTableSize, 0);
}

TEST_F(OutputWriterTest, MakingGlobalsStaticLeavesAuxiliaryEntriesAlone) {
  config.makeGlobalsStatic = true;
  std::vector<uint8_t> image = Lay();
  const size_t symptr = size_t(ctx.outputFile->fileHeader.f_symptr);
  EXPECT_EQ(image[symptr + 16], C_STAT);
  EXPECT_EQ(Slice(image, symptr + 18, 18), auxBytes);
  EXPECT_EQ(image[symptr + 2 * 18 + 16], C_STAT);
  EXPECT_EQ(image[symptr + 3 * 18 + 16], C_STAT) << "long-named globals too";
  EXPECT_EQ(image[symptr + 5 * 18 + 16], C_STAT);
  EXPECT_EQ(main->entry.n_sclass, C_STAT);
  EXPECT_EQ(aux->entry.n_sclass, C_EXT) << "byte 16 of the auxiliary entry is not a storage class";
}

TEST_F(OutputWriterTest, RebuildingTheStringTableStartsAfresh) {
  std::vector<uint8_t> first = Lay();
  std::vector<uint8_t> again = Lay();
  EXPECT_EQ(ctx.outputFile->stringTableSize, 20);
  EXPECT_EQ(again.size(), 250 + 10 + 6 * 18 + 24u);
  EXPECT_EQ(again, first) << "the same names at the same offsets";
}

TEST_F(OutputWriterTest, TheReaderReadsWhatTheWriterWrote) {
  ScratchDir dir;
  for (bool version0 : {false, true}) {
    SCOPED_TRACE(version0 ? "-v0" : "long form");
    config.coffVersion0 = version0;
    BuildOutputStringTable(*ctx.outputFile, ctx.config);
    LayOutOutputFile(*ctx.outputFile, ctx.config);
    const std::string path = dir.Path(version0 ? "v0.out" : "v1.out");
    ASSERT_TRUE(WriteOutputFile(*ctx.outputFile, ctx.config, ctx.diag, path));
    EXPECT_EQ(test::ReadBytes(path), EncodeOutputImage(*ctx.outputFile, ctx.config)) << "the file is the encoded image";

    test::CoffLink readBack;
    ASSERT_EQ(ReadObjectFile(path, readBack.inputFiles, readBack.diag, readBack.record), Status::Ok);
    const ObjectFile& file = *readBack.inputFiles[0];
    EXPECT_EQ(file.longHeader, version0 ? 0 : 1);
    EXPECT_EQ(file.fileHeader.f_timdat, 0x23456789);
    EXPECT_EQ(file.fileHeader.f_flags, 0x0183);
    ASSERT_EQ(file.sections.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      const Section& wrote = *ctx.outputFile->sections[i];
      EXPECT_EQ(file.sections[i]->name, wrote.name);
      EXPECT_EQ(file.sections[i]->data, wrote.data) << wrote.name;
      // Every working field the header holds comes back as it was.
      EXPECT_EQ(file.sections[i]->size, wrote.size);
      EXPECT_EQ(file.sections[i]->flags, wrote.flags);
      EXPECT_EQ(file.sections[i]->page, wrote.page);
      EXPECT_EQ(file.sections[i]->runAddress, wrote.runAddress);
      EXPECT_EQ(file.sections[i]->loadAddress, wrote.loadAddress);
    }
    ASSERT_EQ(file.symbols.size(), 6u);
    std::vector<std::string> names;
    for (const FileSymbol* s : file.symbols) names.emplace_back(s->name);
    EXPECT_EQ(names, (std::vector<std::string>{"_main", "", "eightchr", "ninechars", "ninechars", "_x"}));
    EXPECT_TRUE(file.symbols[1]->isAux);
    std::vector<uint8_t> auxAgain(18);
    EncodeSymbolEntry(file.symbols[1]->entry, auxAgain.data());
    EXPECT_EQ(auxAgain, auxBytes);
    EXPECT_EQ(std::count_if(file.symbols.begin(), file.symbols.end(),
                            [](const FileSymbol* s) { return !s->isAux && s->entry.n_scnum == 2; }),
              2);
  }
}

// Runs `body` in a child process with the fixture's state, and returns its
// exit status and the messages it printed.
struct ChildResult {
  int status = -1;
  std::string output;
};
ChildResult RunInChild(test::CoffLink& ctx, const std::function<int(test::CoffLink&)>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    ctx.diag.out = fdopen(fds[1], "w");
    int status = body(ctx);
    std::fflush(ctx.diag.out);
    _exit(status);
  }
  close(fds[1]);
  ChildResult result;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, size_t(n));
  close(fds[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 100 + WTERMSIG(wstatus);
  return result;
}

// Exit codes of the writing children.
constexpr int kWriterFailed = 0;
constexpr int kWriterSucceeded = 1;
constexpr int kWrongCount = 2;

int WriteAndReport(test::CoffLink& ctx, const std::string& path) {
  bool ok = WriteOutputFile(*ctx.outputFile, ctx.config, ctx.diag, path);
  if (ctx.diag.errors() != (ok ? 0 : 1)) return kWrongCount;
  return ok ? kWriterSucceeded : kWriterFailed;
}

TEST_F(OutputWriterTest, AFileThatCannotBeCreatedIsReported) {
  ScratchDir dir;
  CapturedOutput output(ctx);
  Lay();
  const std::string names[] = {dir.path(), dir.Path("missing/out")};
  std::string expected;
  for (const std::string& name : names) {
    EXPECT_FALSE(WriteOutputFile(*ctx.outputFile, ctx.config, ctx.diag, name));
    expected += ">>fatal error : Unable to generate output file " + name + "\n";
  }
  EXPECT_EQ(output.Text(), expected);
  EXPECT_EQ(ctx.diag.errors(), 2);
  EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
  EXPECT_FALSE(std::filesystem::exists(dir.Path("missing")));
}

TEST_F(OutputWriterTest, AnUnwritableDirectoryCreatesNothing) {
  ScratchDir dir;
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string locked = dir.Path("locked");
  ASSERT_EQ(mkdir(locked.c_str(), 0555), 0);
  Lay();
  const std::string name = locked + "/a.out";
  ChildResult r = RunInChild(ctx, [&](test::CoffLink& c) {
    // Permissions do not stop root: write as an ordinary user then.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) return 99;
    return WriteAndReport(c, name);
  });
  ASSERT_NE(r.status, 99) << "could not drop privileges";
  EXPECT_EQ(r.status, kWriterFailed);
  EXPECT_EQ(r.output, ">>fatal error : Unable to generate output file " + name + "\n");
  EXPECT_FALSE(std::filesystem::exists(name));
}

TEST_F(OutputWriterTest, AShortWriteRemovesThePartialFile) {
  ScratchDir dir;
  Lay();
  const std::string name = dir.Path("a.out");
  // A symbolic link to a regular file: the new file would have replaced
  // the target, so the link stays and the target keeps its old bytes whole.
  const std::string target = dir.Path("target");
  const std::string link = dir.Path("link.diag.out");
  ASSERT_TRUE(test::WriteBytes(target, {1, 2, 3}));
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

  for (const std::string& path : {name, link}) {
    SCOPED_TRACE(path);
    ChildResult r = RunInChild(ctx, [&](test::CoffLink& c) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {100, 100};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
      return WriteAndReport(c, path);
    });
    EXPECT_EQ(r.status, kWriterFailed);
    EXPECT_EQ(r.output, ">>fatal error : Unable to write in output file " + path + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(name)) << "the partial file is deleted";
  EXPECT_TRUE(std::filesystem::is_symlink(link));
  EXPECT_EQ(test::ReadBytes(target), std::vector<uint8_t>({1, 2, 3})) << "the target is left as it was";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2)
      << "no new file is left beside them";

  // Unlimited, the same write succeeds.
  ChildResult ok = RunInChild(ctx, [&](test::CoffLink& c) { return WriteAndReport(c, name); });
  EXPECT_EQ(ok.status, kWriterSucceeded);
  EXPECT_EQ(test::ReadBytes(name), EncodeOutputImage(*ctx.outputFile, ctx.config));
}

TEST_F(OutputWriterTest, AFailingDeviceIsNeverDeleted) {
  ScratchDir dir;
  // A node of the "always full" character device, in our own folder: every
  // write to it fails. The writer must report it and leave the node alone.
  const std::string node = dir.Path("full");
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) GTEST_SKIP() << "cannot make device nodes here";
  int probe = open(node.c_str(), O_WRONLY);
  if (probe < 0) GTEST_SKIP() << "device nodes cannot be opened here";
  close(probe);

  CapturedOutput output(ctx);
  Lay();
  EXPECT_FALSE(WriteOutputFile(*ctx.outputFile, ctx.config, ctx.diag, node));
  EXPECT_EQ(output.Text(), ">>fatal error : Unable to write in output file " + node + "\n");
  EXPECT_EQ(ctx.diag.errors(), 1);
  struct stat st {};
  ASSERT_EQ(lstat(node.c_str(), &st), 0) << "the device node was deleted";
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Where two images first differ (their common length when one is a prefix of
// the other, SIZE_MAX when they are equal), so that a failure names a byte
// rather than printing megabytes.
size_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return i;
  }
  return a.size() == b.size() ? SIZE_MAX : n;
}

// Keeps the pieces' bytes and the size of the largest.
struct RecordingSink final : OutputSink {
  void Write(const uint8_t* data, size_t size) override {
    bytes.insert(bytes.end(), data, data + size);
    largest = std::max(largest, size);
    ++pieces;
  }
  std::vector<uint8_t> bytes;
  size_t largest = 0;
  size_t pieces = 0;
};

// An output many pieces long: raw data of more words than one piece holds,
// in a section that holds fewer words than its size, and thousands of
// symbols whose names, up to more than twice the smallest piece, cross the
// pieces' boundaries anywhere. Whatever the pieces' size, the bytes are those
// of one piece larger than the file, and the file reads back as it was built.
TEST_F(OutputWriterTest, PiecesOfAnySizeMakeTheSameFile) {
  std::vector<uint16_t> words(60000);
  for (size_t i = 0; i < words.size(); ++i) words[i] = uint16_t(i * 40503u + 1);
  Section& big = AddSection(".big", STYP_DATA, words);
  big.size = 65000;
  std::vector<std::string> names;
  for (size_t i = 0; i < 12000; ++i) {
    names.push_back("S" + std::to_string(i) + std::string(i % 150, char('a' + i % 26)));
    Borrow(names.back(), C_EXT, 6);
  }
  ScratchDir dir;
  const std::string path = dir.Path("big.out");
  BuildOutputStringTable(*ctx.outputFile, ctx.config);
  LayOutOutputFile(*ctx.outputFile, ctx.config);
  ASSERT_TRUE(WriteOutputFile(*ctx.outputFile, ctx.config, ctx.diag, path));

  constexpr size_t kWhole = 8 << 20;
  const std::vector<uint8_t> whole = EncodeOutputImage(*ctx.outputFile, ctx.config, kWhole);
  ASSERT_GT(whole.size(), 4 * kOutputChunkSize);
  ASSERT_LT(whole.size(), kWhole);
  EXPECT_EQ(FirstDifference(test::ReadBytes(path), whole), SIZE_MAX) << "the written file";
  for (size_t chunk : {kMinOutputChunkSize, kMinOutputChunkSize + 1, size_t(97), size_t(4093), kOutputChunkSize}) {
    SCOPED_TRACE("pieces of " + std::to_string(chunk) + " bytes");
    RecordingSink sink;
    EncodeOutput(*ctx.outputFile, ctx.config, sink, chunk);
    EXPECT_EQ(FirstDifference(sink.bytes, whole), SIZE_MAX);
    EXPECT_LE(sink.largest, chunk);
    EXPECT_GE(sink.pieces, whole.size() / chunk);
  }

  test::CoffLink readBack;
  ASSERT_EQ(ReadObjectFile(path, readBack.inputFiles, readBack.diag, readBack.record), Status::Ok);
  const ObjectFile& file = *readBack.inputFiles[0];
  ASSERT_EQ(file.sections.size(), 6u);
  std::vector<uint16_t> expected = words;
  expected.resize(65000, 0);
  EXPECT_TRUE(file.sections[5]->data == expected) << "the words, then zeros up to the section's size";
  EXPECT_TRUE(file.sections[4]->data.empty());
  ASSERT_EQ(file.symbols.size(), 6 + names.size());
  for (size_t i = 0; i < names.size(); ++i) {
    if (file.symbols[6 + i]->name != names[i]) {
      ADD_FAILURE() << "symbol " << i << " reads back as " << file.symbols[6 + i]->name;
      break;
    }
  }

  // A write that fails after several pieces have gone out still counts,
  // and leaves the file of the last link as it was.
  const std::vector<uint8_t> before = test::ReadBytes(path);
  ChildResult r = RunInChild(ctx, [&](test::CoffLink& c) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {3 * kOutputChunkSize + 100, 3 * kOutputChunkSize + 100};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 99;
    return WriteAndReport(c, path);
  });
  EXPECT_EQ(r.status, kWriterFailed);
  EXPECT_EQ(r.output, ">>fatal error : Unable to write in output file " + path + "\n");
  EXPECT_TRUE(test::ReadBytes(path) == before) << "the old file is left whole";
}

}  // namespace
}  // namespace qrx
