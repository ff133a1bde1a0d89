#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
  int status;
  {
    LinkContext ctx;
    ctx.out = out;
    ctx.err = err;
    ctx.settings.fixedTime = 1709543100;
    status = RunLinker(ctx, int(argv.size()), argv.data());
  }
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

}  // namespace
}  // namespace qrx
