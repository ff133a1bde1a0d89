// coff2yaml: prints a COFF file as YAML (the form is described in CoffYaml.h).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CoffYaml.h"
#include "base/Product.h"
#include "base/SourceRevision.h"

static const char kUsage[] = "usage: coff2yaml [--headers-only] FILE   (FILE '-' reads standard input)\n";

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs(
          "Prints a COFF file of the linker's format as YAML.\n"
          "  --headers-only  stop after the section headers\n"
          "  --help          print this text\n"
          "  --version       print the version\n",
          stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("coff2yaml %s\n", qrx::kProductVersion);
      if (qrx::kSourceRevision[0] != '\0') std::printf("source revision %s\n", qrx::kSourceRevision);
      return 0;
    }
  }
  qrx::coffyaml::DumpOptions options;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headers-only") == 0) {
      options.headersOnly = true;
    } else if (path == nullptr && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
      path = argv[i];
    } else {
      path = nullptr;
      break;
    }
  }
  if (path == nullptr) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  std::vector<uint8_t> bytes;
  std::string yaml, error;
  if (!qrx::coffyaml::ReadWholeFile(path, bytes, error) || !qrx::coffyaml::DumpCoff(bytes, options, yaml, error)) {
    std::fprintf(stderr, "coff2yaml: %s: %s\n", path, error.c_str());
    return 1;
  }
  if (std::fwrite(yaml.data(), 1, yaml.size(), stdout) != yaml.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "coff2yaml: cannot write to standard output\n");
    return 1;
  }
  return 0;
}
