#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestProcess.h"
#include "coff/AllocationTracker.h"
#include "coff/TestSupport.h"
#include "driver/Driver.h"

namespace qrx {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs one link in this process with a fresh context and returns its status;
// `console` receives what it printed on standard output.
int Link(std::vector<std::string> args, std::string& console) {
  args.insert(args.begin(), "qrxlnk");
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  const int status = RunLinker(int(argv.size()), argv.data(), {out, err, 1709543100});
  std::rewind(out);
  console.clear();
  for (int c; (c = std::fgetc(out)) != EOF;) console += char(c);
  std::fclose(out);
  std::fclose(err);
  return status;
}

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qrxlnk-driver-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
    std::ofstream("good.cmd") << "-o good.out\nMEMORY\n{\n PAGE 0 : PROG : origin = 0x100, length = 0x100\n"
                                 " PAGE 1 : RAM : origin = 0x200, length = 0x10\n}\nSECTIONS\n{\n"
                                 " .text : > PROG\n .bss : > RAM PAGE 1\n}\n";
    // A page and a target left pending by an unfinished rule must not leak
    // into a later link.
    std::ofstream("bad.cmd") << "MEMORY\n{\n PAGE 0 : PROG : origin = 0x100, length = 0x100\n}\nSECTIONS\n{\n"
                                " .text : PAGE 0 > PROG\n .data : PAGE 0 ,\n";
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  fs::path dir_, previous_;
};

TEST_F(DriverTest, LinksTwiceInOneProcessWithTheSameResult) {
  std::string first, second;
  ASSERT_EQ(Link({"-i", "good.cmd"}, first), 0) << first;
  std::string image = Slurp("good.out");
  std::string map = Slurp("good.map");
  ASSERT_FALSE(image.empty());
  ASSERT_FALSE(map.empty());

  ASSERT_EQ(Link({"-i", "good.cmd"}, second), 0) << second;
  EXPECT_EQ(first, second);
  EXPECT_EQ(Slurp("good.out"), image);
  EXPECT_EQ(Slurp("good.map"), map);
}

TEST_F(DriverTest, AFailedLinkLeavesNothingBehindForTheNext) {
  std::string console, good;
  ASSERT_EQ(Link({"-i", "good.cmd"}, good), 0) << good;
  std::string image = Slurp("good.out");

  EXPECT_EQ(Link({"bad.cmd"}, console), 1);
  EXPECT_NE(console.find("Errors in command file - Linker aborted"), std::string::npos) << console;

  fs::remove("good.out");
  ASSERT_EQ(Link({"-i", "good.cmd"}, console), 0) << console;
  EXPECT_EQ(console, good);
  EXPECT_EQ(Slurp("good.out"), image);
}

TEST_F(DriverTest, SummaryCountsWarningsAndErrors) {
  // Two over-long block names: two counted warnings, and the link succeeds.
  std::ofstream("warn.cmd") << "MEMORY\n{\n PAGE 0 : PROGRAMMEM : origin = 0x100, length = 0x100\n"
                               " PAGE 1 : DATAMEMORY : origin = 0x200, length = 0x10\n}\nSECTIONS\n{\n"
                               " .text : > PROGRAMM\n}\n";
  std::string console;
  EXPECT_EQ(Link({"warn.cmd"}, console), 0);
  EXPECT_NE(console.find("No Errors, 2 Warnings\n"), std::string::npos) << console;

  // A file with nothing but switches is a syntax error at its end: one error.
  std::ofstream("switches.cmd") << "-s\n";
  EXPECT_EQ(Link({"switches.cmd"}, console), 1);
  EXPECT_NE(console.find(">>error, line 2: syntax error\n1 Error, 0 Warnings\n"), std::string::npos) << console;
}

struct ChildLink {
  bool exited = false;
  int status = -1;  // the exit status, or the signal that ended the child
  std::string console;
};

// Runs one link in a child process, after `prepare` (false: exit 99).
template <typename Prepare>
ChildLink LinkInChild(std::vector<std::string> args, Prepare prepare) {
  ChildLink result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (!prepare()) _exit(99);
    args.insert(args.begin(), "qrxlnk");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    FILE* out = fdopen(fds[1], "w");
    if (!out) _exit(99);
    int status = 98;  // an exception escaped the linker
    try {
      status = RunLinker(int(argv.size()), argv.data(), {out, stderr, std::nullopt});
    } catch (...) {
    }
    std::fflush(out);
    _exit(status);
  }
  close(fds[1]);
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.console.append(buffer, size_t(n));
  close(fds[0]);
  int wstatus = 0;
  if (waitpid(pid, &wstatus, 0) != pid) return result;
  result.exited = WIFEXITED(wstatus);
  result.status = result.exited ? WEXITSTATUS(wstatus) : WTERMSIG(wstatus);
  return result;
}

// Runs one link in a child process whose address space may grow by `room`
// bytes beyond what this process holds now.
ChildLink LinkUnderMemoryLimit(std::vector<std::string> args, size_t room) {
  const size_t limit = test::AddressSpaceInUse() + room;
  return LinkInChild(std::move(args), [limit] { return test::LimitAddressSpace(limit); });
}

TEST_F(DriverTest, RunningOutOfMemoryIsAFatalErrorAnywhereInTheLink) {
  if (!test::BeginAddressLimitTest()) return;
  // 64 uninitialised sections of 65536 words: a tiny file that the reader
  // turns into 8 MiB of words and merging copies again. Where the memory
  // runs out depends on the limit, so a range of limits is tried: the link
  // must end with a message and status 1 at every one of them, and at some
  // the memory must run out past the reader, which handles its own.
  test::ObjectImage obj;
  for (int i = 0; i < 64; ++i) obj.AddSection(".s" + std::to_string(i), STYP_DATA).sizeOverride = 65536;
  ASSERT_TRUE(test::WriteBytes("big.obj", obj.Build()));

  int outOfMemory = 0;
  for (size_t mib = 2; mib <= 64; mib += 2) {
    SCOPED_TRACE("room " + std::to_string(mib) + " MiB");
    ChildLink r = LinkUnderMemoryLimit({"-o", "big.out", "big.obj"}, mib << 20);
    ASSERT_TRUE(r.exited) << "the link died of signal " << r.status << "\n" << r.console;
    ASSERT_NE(r.status, 99) << "cannot limit the address space";
    ASSERT_NE(r.status, 98) << "the allocation failure escaped the linker\n" << r.console;
    EXPECT_EQ(r.status, 1) << r.console;
    const std::string message = ">>fatal error : out of memory\n";
    if (r.console.size() >= message.size() &&
        r.console.compare(r.console.size() - message.size(), message.size(), message) == 0)
      ++outOfMemory;
  }
  EXPECT_GT(outOfMemory, 0) << "no limit ran out of memory outside the reader";
}

// Many entries may name one long string-table entry. A name is held once,
// in the bytes read from the file, however many entries and symbol lists
// refer to it: the link takes memory in proportion to its input, not to the
// names' total length (which here is 500 MiB).
// The first request of 1 MiB or more fails, in a link with the map: the
// map's work beside the link must give up on that exit too, or the link
// waits for it for ever. The child is ended by SIGALRM if it hangs.
TEST_F(DriverTest, RunningOutOfMemoryWithTheMapEndsTheLink) {
  // 500 files of 400 globals each: every file is small, what the link
  // builds from all of them is not.
  std::vector<std::string> args{"-i", "-o", "many.out"};
  for (int f = 0; f < 500; ++f) {
    test::ObjectImage obj;
    obj.AddSection(".text", STYP_TEXT, {0, 1, 2, 3});
    for (int i = 0; i < 400; ++i)
      obj.AddLongSymbol("global_" + std::to_string(f) + "_" + std::to_string(i), int32_t(i % 4), 1, C_EXT);
    const std::string name = "many" + std::to_string(f) + ".obj";
    ASSERT_TRUE(test::WriteBytes(name, obj.Build()));
    args.push_back(name);
  }
  std::string console;
  ASSERT_EQ(Link(args, console), 0) << console;
  ASSERT_TRUE(fs::exists("many.map"));
  fs::remove("many.out");
  fs::remove("many.map");

  ChildLink r = LinkInChild(args, [] {
    alarm(30);
    test::FailNextAllocationFrom(size_t(1) << 20);
    return true;
  });
  ASSERT_FALSE(!r.exited && r.status == SIGALRM) << "the link hung\n" << r.console;
  ASSERT_TRUE(r.exited) << "the link died of signal " << r.status << "\n" << r.console;
  ASSERT_NE(r.status, 98) << "the allocation failure escaped the linker\n" << r.console;
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find(">>fatal error : out of memory\n"), std::string::npos) << r.console;
  EXPECT_FALSE(fs::exists("many.out"));
  EXPECT_FALSE(fs::exists("many.map"));
  for (const auto& entry : fs::directory_iterator("."))
    EXPECT_NE(entry.path().extension(), ".tmp") << "a new file was left: " << entry.path();
}

TEST_F(DriverTest, EntriesSharingOneLongNameKeepItOnce) {
  constexpr size_t kNameBytes = size_t(1) << 20;
  test::ObjectImage obj;
  obj.AddSection(".text", STYP_TEXT, {0, 0, 0, 0});
  const int32_t offset = obj.AddString(std::string(kNameBytes, 'n'));
  // One definition, references tied to it, and locals: every list.
  for (int i = 0; i < 500; ++i) {
    const uint8_t sclass = i < 250 ? C_STAT : C_EXT;
    const int16_t scnum = i == 250 || i < 250 ? 1 : 0;
    obj.AddSymbol("", i, scnum, sclass).SetStringTableName(offset);
  }
  const std::vector<uint8_t> bytes = obj.Build();
  std::ofstream("long.obj", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));

  std::string console;
  test::StartTrackingAllocations();
  const int status = Link({"-s", "long.obj", "good.cmd"}, console);
  test::StopTrackingAllocations();
  ASSERT_EQ(status, 0) << console;
  EXPECT_EQ(console.substr(console.rfind('\n', console.size() - 2) + 1), "No Errors, No Warnings\n");
  // The file's bytes, twice over, and room for everything else.
  EXPECT_LT(test::PeakLiveBytes(), 2 * bytes.size() + (size_t(16) << 20));
}

}  // namespace
}  // namespace qrx
