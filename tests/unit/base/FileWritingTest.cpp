// A file written partly in place: stretches left by Leave and filled from
// several threads at once, between pieces appended before and after.
#include "base/FileWriting.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

  std::string Read() {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  std::string dir_;
  std::string path_;
};

TEST_F(FileWritingTest, StretchesFilledByThreadsLieBetweenTheAppendedPieces) {
  {
    // An older, longer file is overwritten in place and cut to the new end.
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

}  // namespace
}  // namespace qrx
