// What tests that limit a process's address space need: whether a sanitizer
// runs that reserves far more of it than such a test can leave, a way to run
// a test alone in a fresh process of its binary, and the limit itself.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qrx::test {

// The sanitizer built in that maps terabytes of shadow memory at start-up,
// named for a test's skip message; nullptr when there is none. Under either,
// a process limited to what it holds plus some room cannot even start a thread
// or allocate a block, so a test of what the linker does then proves nothing.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr const char* kAddressSpaceSanitizer = "the address sanitizer";
#elif defined(__SANITIZE_THREAD__)
inline constexpr const char* kAddressSpaceSanitizer = "the thread sanitizer";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr const char* kAddressSpaceSanitizer = "the address sanitizer";
#elif __has_feature(thread_sanitizer)
inline constexpr const char* kAddressSpaceSanitizer = "the thread sanitizer";
#else
inline constexpr const char* kAddressSpaceSanitizer = nullptr;
#endif
#else
inline constexpr const char* kAddressSpaceSanitizer = nullptr;
#endif

// Size of this process's address space, in bytes; 0 when it cannot be read.
inline size_t AddressSpaceInUse() {
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (!f) return 0;
  unsigned long pages = 0;
  const bool ok = std::fscanf(f, "%lu", &pages) == 1;
  std::fclose(f);
  return ok ? size_t(pages) * size_t(sysconf(_SC_PAGESIZE)) : 0;
}

// Threads of earlier links in this process leave malloc arenas whose reserved
// room a forked child grows into without growing its address space, so an
// address-space limit set in the child might not bind. The first call runs
// the current test again, alone, in a fresh process of this binary and
// records its result here; in that fresh process it returns true and the test
// runs. Tests call it through BeginAddressLimitTest.
inline bool InFreshProcess() {
  if (std::getenv("QRX_FRESH_PROCESS") != nullptr) return true;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::fflush(nullptr);
  const pid_t fresh = fork();
  EXPECT_NE(fresh, -1);
  if (fresh == -1) return false;
  if (fresh == 0) {
    setenv("QRX_FRESH_PROCESS", "1", 1);
    execl("/proc/self/exe", "unittests", filter.c_str(), nullptr);
    _exit(97);
  }
  int status = 0;
  EXPECT_EQ(waitpid(fresh, &status, 0), fresh);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the test failed in the fresh process (status 97: it could not start)";
  return false;
}

// The start of every test that limits the address space of a process it
// forks: `if (!test::BeginAddressLimitTest()) return;`. Under a sanitizer the
// test is skipped; otherwise it goes on only in a fresh process of its own.
[[nodiscard]] inline bool BeginAddressLimitTest() {
  if (kAddressSpaceSanitizer != nullptr) {
    // GTEST_SKIP returns from the function it stands in; the test is marked
    // skipped all the same, and returns on this function's false.
    [] { GTEST_SKIP() << kAddressSpaceSanitizer << " needs more address space than the test leaves"; }();
    return false;
  }
  return InFreshProcess();
}

// Limits this process's address space to `bytes` in all; false when the
// limit cannot be set.
[[nodiscard]] inline bool LimitAddressSpace(size_t bytes) {
  const struct rlimit limit = {bytes, bytes};
  return setrlimit(RLIMIT_AS, &limit) == 0;
}

}  // namespace qrx::test
