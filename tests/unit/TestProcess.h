// What tests that limit a process's memory need: whether the address
// sanitizer runs (it reserves far more address space than such a test can
// leave), and a way to run a test alone in a fresh process of its binary.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qrx::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif
#else
inline constexpr bool kAddressSanitizer = false;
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
// address-space limit set in the child might not bind. A test that sets one
// starts with `if (!test::InFreshProcess()) return;`: the first call runs the
// current test again, alone, in a fresh process of this binary and records
// its result here; in that fresh process it returns true and the test runs.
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

}  // namespace qrx::test
