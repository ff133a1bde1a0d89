#include <csignal>

#include "driver/Driver.h"

int main(int argc, char** argv) {
  // A file-size limit must fail the write, which the writers report and
  // clean up after, instead of killing the linker halfway through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  return qrx::RunLinker(argc, argv);
}
