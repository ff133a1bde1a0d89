// coff2yaml: prints a COFF file as YAML (the form is described in CoffYaml.h).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CoffYaml.h"

// Reads the whole input and converts it in memory, and prints the YAML only once both steps have
// succeeded, so a failed run exits with 1 without partial YAML.
int main(int argc, char** argv) {
  qrx::coffyaml::DumpOptions options;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headers-only") == 0) {
      options.headersOnly = true;
    } else if (path == nullptr && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
      path = argv[i];
    } else {
      // An unknown option or a second file clears the path, so it ends in the same usage message
      // as no file.
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fprintf(stderr, "usage: coff2yaml [--headers-only] FILE   (FILE '-' reads standard input)\n");
    return 1;
  }
  std::vector<uint8_t> bytes;
  std::string yaml, error;
  if (!qrx::coffyaml::ReadWholeFile(path, bytes, error) || !qrx::coffyaml::DumpCoff(bytes, options, yaml, error)) {
    std::fprintf(stderr, "coff2yaml: %s: %s\n", path, error.c_str());
    return 1;
  }
  // The flush brings out write errors that buffering could otherwise hide until after 0 is
  // returned.
  if (std::fwrite(yaml.data(), 1, yaml.size(), stdout) != yaml.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "coff2yaml: cannot write to standard output\n");
    return 1;
  }
  return 0;
}
