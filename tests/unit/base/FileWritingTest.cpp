// A file written partly in place: stretches left by Leave and filled from
// several threads at once, between pieces appended before and after. A
// regular file replaced whole, through hard and symbolic links.
#include "base/FileWriting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace qrx {
namespace {

class FileWritingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/qrx-write-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/out.bin";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Read() { return Read(path_); }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(FileWritingTest, StretchesFilledByThreadsLieBetweenTheAppendedPieces) {
  {
    // An older, longer file is replaced.
    std::ofstream old(path_);
    old << std::string(1 << 20, 'x');
  }
  FileWriter file;
  ASSERT_TRUE(file.Open(path_));
  ASSERT_TRUE(file.CanWriteAt());
  file.Append("head:");
  constexpr size_t kParts = 4;
  constexpr size_t kPart = 10000;
  const uint64_t start = file.Leave(kParts * kPart);
  EXPECT_EQ(start, 5u);
  std::vector<std::thread> threads;
  for (size_t k = 0; k < kParts; ++k) {
    threads.emplace_back([&file, start, k] {
      // In pieces of uneven size, back to front.
      const std::string text(kPart, char('a' + k));
      for (size_t end = kPart; end > 0;) {
        const size_t piece = std::min<size_t>(end, 333 + k);
        end -= piece;
        file.WriteAt(start + k * kPart + end, text.data() + end, piece);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  file.Append(":tail");
  ASSERT_EQ(file.Finish(), WriteStatus::Written);
  std::string expected = "head:";
  for (size_t k = 0; k < kParts; ++k) expected += std::string(kPart, char('a' + k));
  expected += ":tail";
  EXPECT_TRUE(Read() == expected);
}

TEST_F(FileWritingTest, AFailedWriteIntoAStretchRemovesTheFile) {
  FileWriter file;
  ASSERT_TRUE(file.Open(path_));
  file.Append("head");
  const uint64_t start = file.Leave(8);
  // No file reaches past 2^62 bytes: the write fails, and so does the file.
  file.WriteAt(uint64_t(1) << 62, "12345678", 8);
  file.WriteAt(start, "12345678", 8);
  EXPECT_EQ(file.Finish(), WriteStatus::WriteFailed);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(FileWritingTest, ADeviceCannotBeWrittenInPlace) {
  FileWriter file;
  ASSERT_TRUE(file.Open("/dev/null"));
  EXPECT_FALSE(file.CanWriteAt());
  file.Append("nothing");
  EXPECT_EQ(file.Finish(), WriteStatus::Written);
}

TEST_F(FileWritingTest, TheOldFileStaysWholeUntilTheNewOneIsComplete) {
  Write(path_, "old text");
  // A second name of the old file, as a kept release would be.
  const std::string kept = dir_ + "/release-1.0.out";
  ASSERT_EQ(link(path_.c_str(), kept.c_str()), 0);
  {
    FileWriter file;
    ASSERT_TRUE(file.Open(path_, Replace::WhenCommitted));
    file.Append("new text, longer");
    EXPECT_EQ(Read(), "old text") << "while it is written";
    ASSERT_EQ(file.Finish(), WriteStatus::Written);
    EXPECT_EQ(Read(), "old text") << "until it is committed";
    EXPECT_EQ(PendingTemporaryFiles(), 1u);
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(PendingTemporaryFiles(), 0u);
  }
  EXPECT_EQ(Read(), "new text, longer");
  EXPECT_EQ(Read(kept), "old text") << "the other name keeps the old file";
  EXPECT_EQ(Names(), std::vector<std::string>({"out.bin", "release-1.0.out"}));

  // Dropped before Commit, or failed, the new file goes and the old stays.
  {
    FileWriter file;
    ASSERT_TRUE(file.Open(path_, Replace::WhenCommitted));
    file.Append("never in place");
    ASSERT_EQ(file.Finish(), WriteStatus::Written);
  }
  {
    FileWriter file;
    ASSERT_TRUE(file.Open(path_));
    file.Append("cut short");
    file.WriteAt(uint64_t(1) << 62, "x", 1);
    EXPECT_EQ(file.Finish(), WriteStatus::WriteFailed);
  }
  EXPECT_EQ(Read(), "new text, longer");
  EXPECT_EQ(Names(), std::vector<std::string>({"out.bin", "release-1.0.out"}));
  EXPECT_EQ(PendingTemporaryFiles(), 0u);
}

TEST_F(FileWritingTest, ASymbolicLinkIsFollowedToItsTargetEvenWhenThatIsMissing) {
  const std::string sub = dir_ + "/sub";
  ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  // out.bin -> sub/mid -> target (relative to sub/), which does not exist.
  ASSERT_EQ(symlink("sub/mid", path_.c_str()), 0);
  ASSERT_EQ(symlink("target", (sub + "/mid").c_str()), 0);
  EXPECT_EQ(FollowSymbolicLinks(path_), sub + "/target");
  ASSERT_EQ(WriteWholeFile(path_, "through links", 13), WriteStatus::Written);
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_TRUE(std::filesystem::is_symlink(sub + "/mid"));
  EXPECT_EQ(Read(sub + "/target"), "through links");
  // A second write replaces the target, not a link.
  ASSERT_EQ(WriteWholeFile(path_, "again", 5), WriteStatus::Written);
  EXPECT_TRUE(std::filesystem::is_symlink(path_));
  EXPECT_EQ(Read(sub + "/target"), "again");
  EXPECT_EQ(Names(), std::vector<std::string>({"out.bin", "sub"}));

  bool special = false;
  FollowSymbolicLinks("/dev/stdout", &special);
  EXPECT_TRUE(special) << "the links of /dev and /proc stand for open files";
}

// Runs `body` in a child process as an ordinary user, for whom permissions
// count; its exit status, or -1.
template <typename Body>
int AsOrdinaryUser(Body body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(99);
    _exit(body());
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(FileWritingTest, PermissionsDecideAsForAFileWrittenInPlace) {
  // A writable file in a folder where no new file can be made is written in
  // place; a read-only file is refused even where a new one could replace it.
  ASSERT_EQ(chmod(dir_.c_str(), 0755), 0);
  const std::string locked = dir_ + "/locked";
  ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
  const std::string inLocked = locked + "/out.bin";
  const std::string readOnly = dir_ + "/read-only.bin";
  Write(inLocked, "old text");
  Write(readOnly, "old text");
  ASSERT_EQ(chmod(inLocked.c_str(), 0666), 0);
  ASSERT_EQ(chmod(locked.c_str(), 0555), 0);
  ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
  const int status = AsOrdinaryUser([&] {
    if (WriteWholeFile(inLocked, "new", 3) != WriteStatus::Written) return 1;
    if (WriteWholeFile(readOnly, "new", 3) != WriteStatus::CannotCreate) return 2;
    return 0;
  });
  ASSERT_NE(status, 99) << "could not drop privileges";
  EXPECT_EQ(status, 0);
  EXPECT_EQ(Read(inLocked), "new");
  EXPECT_EQ(Read(readOnly), "old text");
  ASSERT_EQ(chmod(locked.c_str(), 0755), 0);
}

}  // namespace
}  // namespace qrx
