// WriteMapFile on hand-built link states, compared byte for byte.
#include "report/MapFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "KeptNames.h"
#include "cmdfile/MemoryConfig.h"
#include "coff/ObjectModel.h"
#include "link/LinkerSymbols.h"
#include "report/InsertionOrder.h"

namespace qrx {
namespace {

// Mon Mar  4 09:05:00 2024 UTC.
constexpr int64_t kMapTime = 1709543100;

const char kExampleMap[] =
    "**********************************************\n"
    "Orvanel Linker\tVersion 2.0\n"
    "**********************************************\n"
    "Mon Mar  4 09:05:00 2024\n"
    "\n"
    "\n"
    "OUTPUT FILE NAME:\t<motor.out>\n"
    "ENTRY POINT SYMBOL:\t\"main\" address: 1000\n"
    "\n"
    "MEMORY CONFIGURATION\n"
    "\n"
    "          name      origin    length    \n"
    "          ----      ------    ------    \n"
    "PAGE  0:  VECT      0000      0040\n"
    "          PROG      1000      2000\n"
    "\n"
    "PAGE  1:  DATA      0300      0500\n"
    "\n"
    "\n"
    "GLOBAL SYMBOLS\n"
    "\n"
    "address   name                          address   name                          \n"
    "-------   ----                          -------   ----                          \n"
    "0310      Buffer                        0300      count                         \n"
    "0300      count                         0310      Buffer                        \n"
    "1020      init                          1000      main                          \n"
    "1000      main                          1020      init                          \n"
    "\n"
    "[4 global symbols]\n";

struct Block {
  const char* name;
  uint16_t origin;
  uint16_t length;
};

// One symbol line, padded by hand: value, name to 30 columns, twice.
std::string Row(const char* leftValue, const std::string& leftName, const char* rightValue,
                const std::string& rightName) {
  auto pad = [](const std::string& name) {
    return name.size() >= 30 ? name : name + std::string(30 - name.size(), ' ');
  };
  return std::string(leftValue) + "      " + pad(leftName) + rightValue + "      " + pad(rightName) + "\n";
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The symbol lines and the count line of a map: everything after the second
// heading line of the symbol list.
std::string SymbolPart(const std::string& map) {
  const std::string heading = "-------   ----                          -------   ----                          \n";
  size_t at = map.find(heading);
  return at == std::string::npos ? "<no symbol heading>" : map.substr(at + heading.size());
}

class MapFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    char pattern[] = "/tmp/qrx-map-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/motor.map";
    messages_ = std::tmpfile();
    ASSERT_NE(messages_, nullptr);
    ctx.diag.out = messages_;
    config.fixedTime = kMapTime;
    config.outputFileName = "motor.out";
    config.entrySymbolName = "main";
    ctx.outputFile = std::make_unique<ObjectFile>();
    ctx.outputFile->optHeader.entry = 0x1000;
  }

  void TearDown() override {
    std::fclose(messages_);
    std::filesystem::remove_all(dir_);
    setenv("TZ", "UTC", 1);
    tzset();
  }

  void AddPage(int32_t page, const std::vector<Block>& blocks) {
    auto blocksOfPage = std::make_unique<MemoryPage>(page);
    for (const Block& b : blocks) {
      blocksOfPage->blocks.push_back(std::make_unique<MemoryBlock>(b.origin, b.origin, b.length, b.name));
    }
    ctx.memory->memoryPages.push_back(std::move(blocksOfPage));
  }

  void AddExampleMemory() {
    AddPage(0, {{"VECT", 0x0000, 0x0040}, {"PROG", 0x1000, 0x2000}});
    AddPage(1, {{"DATA", 0x0300, 0x0500}});
  }

  // A global definition as symbol collection leaves it: a main entry with its
  // record, and, when asked, the record of its auxiliary entry right after.
  FileSymbol* AddGlobal(const std::string& name, int32_t value, int16_t sectionNumber = 1, bool withAux = false) {
    auto symbol = std::make_unique<FileSymbol>();
    symbol->kind = EntryKind::Definition;
    symbol->name = keep_(name);
    symbol->entry.n_value = value;
    symbol->entry.n_scnum = sectionNumber;
    symbol->entry.n_sclass = C_EXT;
    symbol->entry.n_numaux = withAux ? 1 : 0;
    FileSymbol* main = symbol.get();
    symbols_.push_back(std::move(symbol));
    ctx.symbols->definitions.push_back(NewSymbol(ctx, main, SymbolState::Defined, nullptr, 0));
    if (withAux) {
      // An auxiliary entry's class may well be 0; only isAux tells it apart.
      auto aux = std::make_unique<FileSymbol>();
      aux->isAux = true;
      aux->auxClass = 0;
      aux->entry.n_value = 0x0007;
      ctx.symbols->definitions.push_back(NewSymbol(ctx, aux.get(), SymbolState::Defined, nullptr, 0));
      symbols_.push_back(std::move(aux));
    }
    return main;
  }

  std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string Messages() {
    std::fflush(messages_);
    std::rewind(messages_);
    std::string text;
    for (int c; (c = std::fgetc(messages_)) != EOF;) text += char(c);
    return text;
  }

  // Writes the map and returns its text; a failed write fails the test.
  std::string WriteMap() {
    EXPECT_TRUE(WriteMapFile(ctx, ctx.diag, path_));
    EXPECT_EQ(ctx.diag.errors(), 0);
    EXPECT_EQ(Messages(), "");
    return ReadFile(path_);
  }

  // Writes the map in a child whose file size limit makes the write fail
  // part-way, like a full disk: the failure must be reported, once, and no
  // partial map may stay behind.
  void ExpectWriteCutShortAt(rlim_t bytes) {
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {bytes, bytes};
      setrlimit(RLIMIT_FSIZE, &limit);
      bool written = WriteMapFile(ctx, ctx.diag, path_);
      _exit(written ? 10 : ctx.diag.errors());
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "10 means the failure was reported as success";
    EXPECT_EQ(Messages(), ">>error : Unable to generate map file " + path_ + "\n");
    EXPECT_FALSE(std::filesystem::exists(path_));
  }

  test::KeptNames keep_;
  std::vector<std::unique_ptr<FileSymbol>> symbols_;  // outlives ctx, whose records point here
  Config config;
  Ctx ctx{config};
  std::string dir_;
  std::string path_;
  std::FILE* messages_ = nullptr;
};

TEST_F(MapFileTest, ExampleLinkGivesTheDocumentedMapAndReplacesAnOlderFile) {
  {
    std::ofstream old(path_);
    old << std::string(5000, 'x');
  }
  AddExampleMemory();
  AddGlobal("main", 0x1000);
  AddGlobal("init", 0x1020);
  AddGlobal("count", 0x0300);
  AddGlobal("Buffer", 0x0310);
  EXPECT_EQ(WriteMap(), kExampleMap);
}

TEST_F(MapFileTest, NoGlobalSymbolsGivesTheHeadingsAndAZeroCount) {
  AddExampleMemory();
  EXPECT_EQ(SymbolPart(WriteMap()), "\n[0 global symbols]\n");
}

TEST_F(MapFileTest, AuxiliaryRecordsAreNeitherListedNorCounted) {
  AddExampleMemory();
  AddGlobal("main", 0x1000, 1, true);
  AddGlobal("init", 0x1020, 1, true);
  AddGlobal("count", 0x0300);
  EXPECT_EQ(SymbolPart(WriteMap()), Row("0300", "count", "0300", "count") + Row("1020", "init", "1000", "main") +
                                        Row("1000", "main", "1020", "init") + "\n[3 global symbols]\n");
}

TEST_F(MapFileTest, CaseOnlyNameTiesAndEqualValuesFollowTheBinaryInsertion) {
  AddExampleMemory();
  AddGlobal("abc", 0x0010);
  AddGlobal("ABC", 0x0020);
  AddGlobal("Abc", 0x0010);
  AddGlobal("aBC", 0x0010);
  // By name, all four tie: ABC goes before abc, Abc at 1, aBC at 1 again.
  // By value: ABC after abc, Abc before abc, aBC at 1.
  EXPECT_EQ(SymbolPart(WriteMap()), Row("0020", "ABC", "0010", "Abc") + Row("0010", "aBC", "0010", "aBC") +
                                        Row("0010", "Abc", "0010", "abc") + Row("0010", "abc", "0020", "ABC") +
                                        "\n[4 global symbols]\n");
}

TEST_F(MapFileTest, NamesCompareFoldedUnsignedAndPrefixFirst) {
  AddExampleMemory();
  AddGlobal("zz", 1);
  AddGlobal("\xE9t", 2);  // a byte above 0x7F sorts after every ASCII letter
  AddGlobal("Abc", 3);
  AddGlobal("_x", 4);  // '_' lies between 'A'-'Z' and 'a'-'z', so folding decides
  AddGlobal("ab", 5);
  AddGlobal("a", 6);
  EXPECT_EQ(SymbolPart(WriteMap()), Row("0004", "_x", "0001", "zz") + Row("0006", "a", "0002", "\xE9t") +
                                        Row("0005", "ab", "0003", "Abc") + Row("0003", "Abc", "0004", "_x") +
                                        Row("0001", "zz", "0005", "ab") + Row("0002", "\xE9t", "0006", "a") +
                                        "\n[6 global symbols]\n");
}

TEST_F(MapFileTest, NamesOfThirtyCharactersOrMorePushTheRightHalf) {
  AddExampleMemory();
  AddGlobal("abcdefghijklmnopqrstuvwxyz0123", 0x0001);
  AddGlobal("b234567890123456789012345678901", 0x0002);
  EXPECT_EQ(SymbolPart(WriteMap()),
            "0001      abcdefghijklmnopqrstuvwxyz01230001      abcdefghijklmnopqrstuvwxyz0123\n"
            "0002      b2345678901234567890123456789010002      b234567890123456789012345678901\n"
            "\n[2 global symbols]\n");
}

TEST_F(MapFileTest, AbsoluteSymbolsSortByValueAmongSectionSymbols) {
  AddExampleMemory();
  AddGlobal("alpha", 0x0600);
  AddGlobal("beta", 0x0500, -1);  // absolute
  AddGlobal("gamma", 0x0400);
  AddGlobal("delta", 0x00010200);  // only the low 16 bits print and sort
  EXPECT_EQ(SymbolPart(WriteMap()), Row("0600", "alpha", "0200", "delta") + Row("0500", "beta", "0400", "gamma") +
                                        Row("0200", "delta", "0500", "beta") + Row("0400", "gamma", "0600", "alpha") +
                                        "\n[4 global symbols]\n");
}

TEST_F(MapFileTest, ALongListIsLaidOutInPiecesThatJoinWithoutALineLostOrRepeated) {
  // Enough lines for the table to be laid out in several pieces where the
  // machine has the cores. Every value differs (40503 is odd, so i * 40503
  // runs through distinct 16-bit values) and every name sorts as its number,
  // so the expected lines follow from two plain sorts.
  constexpr int kCount = 40000;
  std::vector<std::pair<uint16_t, std::string>> byValue;
  for (int i = 0; i < kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "s%05d", i);
    const uint16_t value = uint16_t(uint32_t(i) * 40503u);
    AddGlobal(name, value);
    byValue.push_back({value, name});
  }
  std::sort(byValue.begin(), byValue.end());
  std::string expected;
  for (int i = 0; i < kCount; ++i) {
    char leftName[16];
    std::snprintf(leftName, sizeof leftName, "s%05d", i);
    char leftValue[8];
    char rightValue[8];
    std::snprintf(leftValue, sizeof leftValue, "%04X", unsigned(uint16_t(uint32_t(i) * 40503u)));
    std::snprintf(rightValue, sizeof rightValue, "%04X", unsigned(byValue[size_t(i)].first));
    expected += Row(leftValue, leftName, rightValue, byValue[size_t(i)].second);
  }
  expected += "\n[40000 global symbols]\n";
  EXPECT_EQ(SymbolPart(WriteMap()), expected);
}

// A name folded as the map sorts it.
std::string Folded(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = char(FoldByte(uint8_t(c)));
  return folded;
}

TEST_F(MapFileTest, ALargeTableIsTheTableOfItsTwoInsertionOrders) {
  // Enough symbols for the orders and the lines to be worked out in parts
  // where the machine has the cores, written at once into their places.
  // Names share long beginnings, differ only in letter case (ties), run past
  // the sixteen bytes a sort key holds and past the thirty of a column, hold
  // bytes above 0x7F, and one is longer than a part's line buffer; values
  // repeat (ties), and some have bits above the sixteen that are shown.
  std::mt19937 random(20240306);
  constexpr int kCount = 100000;
  std::vector<std::string> names;
  std::vector<uint16_t> values;
  for (int i = 0; i < kCount; ++i) {
    std::string name;
    switch (i % 7) {
      case 0:
        name = "q" + std::to_string(i % 997) + "x" + std::to_string(i);
        break;
      case 1:
        name = "Axis" + std::to_string(i % 1000) + "Ctl_Reg" + std::to_string(i);
        break;
      case 2:
        name = "a_very_long_common_prefix_" + std::to_string(i) + "_tail";
        break;
      case 3:
        name = "sixteen_bytes_hd" + std::to_string(i % 50) + (i % 2 ? "Z" : "a");
        break;
      case 4:
        name = std::string("\xE9") + char('@' + i % 30) + std::to_string(i);
        break;
      case 5:
        name = names.empty() ? "first" : names[size_t(random()) % names.size()];
        break;
      default:
        name = "S" + std::to_string(i);
        break;
    }
    if (i % 7 == 5) {
      for (char& c : name) c = char(i % 2 ? std::toupper(uint8_t(c)) : std::tolower(uint8_t(c)));
    }
    if (i == 4242) name = std::string(300000, 'w');
    const int32_t value = int32_t(random() % 9000) + (i % 11 == 0 ? 0x30000 : 0);
    AddGlobal(name, value);
    names.push_back(name);
    values.push_back(uint16_t(uint32_t(value)));
  }
  std::vector<std::string> folded;
  for (const std::string& name : names) folded.push_back(Folded(name));
  const std::vector<size_t> byName = BinaryInsertionOrder(names.size(), [&](size_t a, size_t b) {
    return folded[a] == folded[b] ? 0 : (std::string_view(folded[a]) < std::string_view(folded[b]) ? -1 : 1);
  });
  const std::vector<size_t> byValue =
      BinaryInsertionOrder(values.size(), [&](size_t a, size_t b) { return int(values[a]) - int(values[b]); });
  std::string expected;
  char left[8];
  char right[8];
  for (size_t k = 0; k < names.size(); ++k) {
    std::snprintf(left, sizeof left, "%04X", unsigned(values[byName[k]]));
    std::snprintf(right, sizeof right, "%04X", unsigned(values[byValue[k]]));
    expected += Row(left, names[byName[k]], right, names[byValue[k]]);
  }
  expected += "\n[100000 global symbols]\n";
  const std::string map = WriteMap();
  EXPECT_TRUE(SymbolPart(map) == expected) << "the symbol lines differ";

  // Names read from their entries, as when they are too many to be laid
  // out in name order, give the same text.
  MapSymbolOrder order = MapValueOrder(MapNameOrder(ctx, MapListing::Collected));
  ASSERT_FALSE(order.nameStart.empty());
  order.nameText.clear();
  order.nameStart.clear();
  order.nameRank.clear();
  ASSERT_EQ(WriteMapText(ctx, path_, order), WriteStatus::Written);
  EXPECT_TRUE(ReadFile(path_) == map) << "the map from the entries' names differs";

  // A map that cannot be written in places, into a pipe, is the same text.
  const std::string fifo = dir_ + "/pipe.map";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string piped;
  std::thread reader([&] {
    std::ifstream in(fifo, std::ios::binary);
    piped.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  });
  EXPECT_TRUE(WriteMapFile(ctx, ctx.diag, fifo));
  reader.join();
  EXPECT_TRUE(piped == map) << "the map through a pipe differs";
}

TEST_F(MapFileTest, HeaderLinesShowOutputNameAndEntry) {
  struct Case {
    const char* outputName;
    const char* entryName;
    int32_t entry;
    const char* outputLine;
    const char* entryLine;
  };
  const Case cases[] = {
      {"motor.out", "", 0, "OUTPUT FILE NAME:\t<motor.out>", "ENTRY POINT SYMBOL:\t\"\" address: 0000"},
      {"out.x", "start", 0x0012345, "OUTPUT FILE NAME:\t<out.x>", "ENTRY POINT SYMBOL:\t\"start\" address: 2345"},
      {"a.out", " main", 0xABCD, "OUTPUT FILE NAME:\t<a.out>", "ENTRY POINT SYMBOL:\t\" main\" address: ABCD"},
  };
  AddExampleMemory();
  for (const Case& c : cases) {
    config.outputFileName = c.outputName;
    config.entrySymbolName = c.entryName;
    ctx.outputFile->optHeader.entry = c.entry;
    std::vector<std::string> lines = SplitLines(WriteMap());
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[6], c.outputLine);
    EXPECT_EQ(lines[7], c.entryLine);
    EXPECT_EQ(lines[8], "");
  }
}

TEST_F(MapFileTest, TimeLineIsTheLocalTimeInCtimeForm) {
  struct Case {
    const char* tz;
    int64_t seconds;
    const char* line;
  };
  const Case cases[] = {
      {"UTC", kMapTime, "Mon Mar  4 09:05:00 2024"},
      {"EST5", kMapTime, "Mon Mar  4 04:05:00 2024"},  // local time, not UTC
      {"UTC", 1700000000, "Tue Nov 14 22:13:20 2023"},
      {"UTC", 0, "Thu Jan  1 00:00:00 1970"},
      {"UTC", 253402300800, "Sat Jan  1 00:00:00 10000"},  // wider than ctime's buffer
      {"UTC", INT64_MAX, ""},                              // no calendar time at all
  };
  AddExampleMemory();
  for (const Case& c : cases) {
    setenv("TZ", c.tz, 1);
    config.fixedTime = c.seconds;
    std::vector<std::string> lines = SplitLines(WriteMap());
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[3], c.line) << c.tz << " " << c.seconds;
    EXPECT_EQ(lines[4], "");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "OUTPUT FILE NAME:\t<motor.out>");
  }
}

TEST_F(MapFileTest, PagesInListOrderAndAPageWithoutBlocks) {
  AddPage(1, {{"DATA", 0x0300, 0x0500}, {"STACK", 0x0800, 0x0100}});
  AddPage(12, {});
  AddPage(0, {{"PROG", 0x1000, 0xEFFF}});
  std::string map = WriteMap();
  const std::string start = "          ----      ------    ------    \n";
  size_t from = map.find(start);
  size_t to = map.find("\nGLOBAL SYMBOLS\n");
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  EXPECT_EQ(map.substr(from + start.size(), to - from - start.size()),
            "PAGE  1:  DATA      0300      0500\n"
            "          STACK     0800      0100\n"
            "\n"
            "PAGE 12:  \n"
            "PAGE  0:  PROG      1000      EFFF\n"
            "\n");
}

TEST_F(MapFileTest, UnopenablePathIsReportedAndCounted) {
  AddExampleMemory();
  AddGlobal("main", 0x1000);
  std::string path = dir_ + "/no such folder/motor.map";
  EXPECT_FALSE(WriteMapFile(ctx, ctx.diag, path));
  EXPECT_EQ(ctx.diag.errors(), 1);
  EXPECT_EQ(Messages(), ">>error : Unable to generate map file " + path + "\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(MapFileTest, WriteFailureIsReportedAndLeavesNoPartialMap) {
  AddExampleMemory();
  for (int i = 0; i < 20; ++i) AddGlobal("symbol" + std::to_string(i), 0x100 + i);
  ExpectWriteCutShortAt(256);
}

TEST_F(MapFileTest, ALargeMapCutShortIsReportedAndLeavesNoPartialMap) {
  // The lines of a large table are written in parts at their places; one
  // part that cannot write fails the whole map.
  AddExampleMemory();
  for (int i = 0; i < 100000; ++i) AddGlobal("symbol" + std::to_string(i), i % 5000);
  ExpectWriteCutShortAt(rlim_t(4) << 20);
}

TEST_F(MapFileTest, WriteFailureOnADeviceLeavesTheDeviceInPlace) {
  // A device that refuses every write, made in the test's own folder; the
  // map name may lead anywhere, and only a regular file may be deleted.
  if (mknod(path_.c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) GTEST_SKIP() << "mknod needs privileges";
  AddExampleMemory();
  AddGlobal("main", 0x1000);
  EXPECT_FALSE(WriteMapFile(ctx, ctx.diag, path_));
  EXPECT_EQ(ctx.diag.errors(), 1);
  EXPECT_EQ(Messages(), ">>error : Unable to generate map file " + path_ + "\n");
  struct stat node {};
  ASSERT_EQ(lstat(path_.c_str(), &node), 0) << "the device node was deleted";
  EXPECT_TRUE(S_ISCHR(node.st_mode));
}

// However the link leaves the map's steps, after any number of them and by a
// return or an exception (out of memory, say), the writer gives up and its
// thread ends, so that the link ends too. Each way out runs in a child
// process under an alarm: a thread left waiting would hang it.
TEST(MapWriterTest, EveryWayOutOfTheLinkEndsTheMapsThread) {
  const std::string dir = ::testing::TempDir() + "map-writer-" + std::to_string(getpid());
  std::filesystem::create_directories(dir);
  for (int reached = 0; reached <= 3; ++reached) {
    for (const bool thrown : {false, true}) {
      SCOPED_TRACE("stages reached: " + std::to_string(reached) + (thrown ? ", then an exception" : ", then a return"));
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        alarm(30);
        Config config;
        config.generateMap = true;
        config.outputFileName = dir + "/link.out";
        CompleteConfig(config);
        Ctx ctx(config);
        ctx.outputFile = std::make_unique<ObjectFile>();
        try {
          MapWriter map(ctx);
          if (reached > 0) map.SymbolsCollected();
          if (reached > 1) map.SectionsPlaced();
          if (reached > 2) map.HeadersFinished();
          if (thrown) throw std::bad_alloc();
        } catch (const std::bad_alloc&) {
        }
        _exit(0);
      }
      int wstatus = 0;
      ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
      EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
          << "the child " << (WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGALRM ? "hung" : "failed");
    }
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qrx
