// bench-measure OUT PROGRAM [ARG...]: runs PROGRAM with its standard output
// in the file OUT and prints one line: the wall time in seconds, the exit
// status, and the peak resident memory of PROGRAM in KiB.
//
// The benchmark runner could take the same figures from wait4 itself, but a
// child's peak memory counts the pages it shared with its parent when it was
// forked: a child of the Python interpreter would never report less than the
// interpreter's own 20 MiB. Forked from this small program instead, the
// figure is the linker's.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

namespace {

double Seconds(const timespec& t) { return double(t.tv_sec) + double(t.tv_nsec) * 1e-9; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench-measure OUT PROGRAM [ARG...]\n");
    return 2;
  }
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench-measure: fork");
    return 2;
  }
  if (pid == 0) {
    const int fd = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0) _exit(126);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("bench-measure: wait4");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::printf("%.9f %d %ld\n", Seconds(end) - Seconds(start), code, usage.ru_maxrss);
  return 0;
}
