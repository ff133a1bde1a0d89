#include <csignal>

#include "base/FileWriting.h"
#include "driver/Driver.h"

int main(int argc, char** argv) {
  // A file-size limit must fail the write, which the writers report and
  // clean up after, instead of killing the linker halfway through a file.
  std::signal(SIGXFSZ, SIG_IGN);
  // Likewise a pipe whose reader has gone, say a map read by `head`.
  std::signal(SIGPIPE, SIG_IGN);
  // An interrupted link leaves no half-written file behind.
  qrx::RemoveTemporaryFilesOnSignals();
  return qrx::RunLinker(argc, argv);
}
