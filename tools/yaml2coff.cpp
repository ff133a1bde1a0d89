// yaml2coff: builds a COFF file from its YAML form (described in CoffYaml.h).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CoffYaml.h"
#include "base/Product.h"
#include "base/SourceRevision.h"

// Turns one YAML input into one COFF output, held wholly in memory between reading and writing.
// The arguments are scanned twice, first for the options that print and exit, then for the two
// paths. Each stage that fails prints to stderr and ends the run with status 1.
static const char kUsage[] = "usage: yaml2coff IN.yaml -o OUT   ('-' for standard input or output)\n";

static int Usage() {
  std::fputs(kUsage, stderr);
  return 1;
}

int main(int argc, char** argv) {
  // This pass comes first so that --help and --version work even when the rest of the command line
  // would be rejected.
  for (int i = 1; i < argc; ++i) {
    // "-o --help" names an output file.
    if (std::strcmp(argv[i], "-o") == 0) {
      // Skips the operand; if -o is last, i just passes argc and the loop ends, leaving the second
      // pass to report it.
      ++i;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs(
          "Builds a COFF file of the linker's format from its YAML description.\n"
          "  -o OUT     the file to write\n"
          "  --help     print this text\n"
          "  --version  print the version\n",
          stdout);
      return 0;
    } else if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("yaml2coff %s\n", qrx::kProductVersion);
      if (qrx::kSourceRevision[0] != '\0') std::printf("source revision %s\n", qrx::kSourceRevision);
      return 0;
    }
  }
  const char* in = nullptr;
  const char* out = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-o") == 0) {
      // Rejects a repeated -o and one with no operand, so argv[++i] stays in range.
      if (out != nullptr || i + 1 == argc) return Usage();
      out = argv[++i];
    } else if (in == nullptr && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
      in = argv[i];
    } else {
      return Usage();
    }
  }
  if (in == nullptr || out == nullptr) return Usage();
  const std::string inName = std::strcmp(in, "-") == 0 ? "<stdin>" : in;

  std::vector<uint8_t> text, file;
  std::string error;
  if (!qrx::coffyaml::ReadWholeFile(in, text, error)) {
    std::fprintf(stderr, "yaml2coff: %s: %s\n", inName.c_str(), error.c_str());
    return 1;
  }
  if (!qrx::coffyaml::BuildCoff(std::string(text.begin(), text.end()), file, error)) {
    // A message with a position reads "IN:LINE:COLUMN: what", one without "IN: what".
    const bool positioned = !error.empty() && error[0] >= '0' && error[0] <= '9';
    // "3:5: what" gives "IN:3:5: what"; "what" gives "IN: what".
    std::fprintf(stderr, "yaml2coff: %s:%s%s\n", inName.c_str(), positioned ? "" : " ", error.c_str());
    return 1;
  }
  const bool toStdout = std::strcmp(out, "-") == 0;
  // Opened only after the build succeeds, so bad input leaves an existing output file untouched.
  std::FILE* f = toStdout ? stdout : std::fopen(out, "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "yaml2coff: %s: cannot create: %s\n", out, std::strerror(errno));
    return 1;
  }
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // Buffered data may fail only when flushed, so this result counts too; it is tested first so the
  // file is closed even after a short write.
  if ((toStdout ? std::fflush(f) : std::fclose(f)) != 0 || !written) {
    std::fprintf(stderr, "yaml2coff: %s: cannot write\n", out);
    return 1;
  }
  return 0;
}
