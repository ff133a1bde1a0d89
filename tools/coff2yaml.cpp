// coff2yaml: prints a COFF file as YAML (the form is described in CoffYaml.h),
// or a library's members: their names, where they are, their sizes and
// whether each is an object file the linker can read. --member NAME prints
// that member of the library as YAML.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CoffYaml.h"
#include "base/Product.h"
#include "base/SourceRevision.h"
#include "coff/Archive.h"
#include "coff/ObjectReader.h"

// Reads one file or standard input whole, tells by its content whether it is a library, and prints
// YAML on standard output. A plain object goes straight to DumpCoff. A library is opened by
// OpenLibrary first, then either listed by ListLibrary or searched for the one member to hand to
// DumpCoff. Each path fills one string that main writes at the very end, so a refused input leaves
// standard output empty.
static const char kUsage[] = "usage: coff2yaml [--headers-only] FILE   (FILE '-' reads standard input)\n";
static const char kLibraryUsage[] =
    "       coff2yaml LIBRARY                 (lists its members)\n"
    "       coff2yaml [--headers-only] --member NAME LIBRARY\n";

namespace {

// A string as a double-quoted YAML scalar.
std::string Quoted(const std::string& text) {
  // Going through unsigned char matters where char is signed: byte 0xE9 would be negative and
  // print as ffffffe9, but here it gives \xe9. A tab gives \x09.
  std::string quoted = "\"";
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (u < 0x20 || u > 0x7E) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", u);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

// The listing of a library: one entry a member, in library order.
std::string ListLibrary(const qrx::Library& library) {
  std::string text = "library:\n  format: " + std::string(qrx::ArchiveFormatName(library.layout.format)) + "\n";
  // The explicit [] keeps members an empty sequence; a bare key would read back as null.
  text += "  members:" + std::string(library.layout.members.empty() ? " []\n" : "\n");
  std::vector<qrx::ScannedSymbol> symbols;
  for (size_t i = 0; i < library.layout.members.size(); ++i) {
    const qrx::ArchiveMember& member = library.layout.members[i];
    std::string reason;
    const bool object = qrx::ScanObjectSymbols(library.MemberData(i), library.MemberSize(i), symbols, &reason);
    text += "    - name: " + Quoted(member.name) + "\n";
    // A thin library refers to its members as separate files, so a path takes the place of the
    // offset.
    if (library.layout.format == qrx::ArchiveFormat::Thin) {
      text += "      file: " + Quoted(library.memberPaths[i]) + "\n";
    } else {
      text += "      offset: " + std::to_string(member.dataOffset) + "\n";
    }
    text += "      size: " + std::to_string(member.size) + "\n";
    text += std::string("      object: ") + (object ? "true" : "false") + "\n";
    if (!object) text += "      reason: " + Quoted(reason) + "\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // A pass of its own, so --help and --version win wherever they stand: coff2yaml --bogus --help
  // prints the help and exits with 0.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0) {
      std::fputs(kUsage, stdout);
      std::fputs(
          "Prints a COFF file of the linker's format as YAML.\n"
          "Given a library, lists its members; with --member NAME, prints that member.\n"
          "  --headers-only  stop after the section headers\n"
          "  --member NAME   print the member NAME of the library as YAML\n"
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
  const char* memberName = nullptr;
  bool usage = false;
  // Stops at the first refused argument. A --member that is last or repeated fails its own test
  // and, starting with a dash, the path test too, so it ends in the usage text. A second path does
  // the same.
  for (int i = 1; i < argc && !usage; ++i) {
    if (std::strcmp(argv[i], "--headers-only") == 0) {
      options.headersOnly = true;
    } else if (std::strcmp(argv[i], "--member") == 0 && i + 1 < argc && memberName == nullptr) {
      memberName = argv[++i];
    } else if (path == nullptr && (argv[i][0] != '-' || std::strcmp(argv[i], "-") == 0)) {
      path = argv[i];
    } else {
      usage = true;
    }
  }
  if (path == nullptr || usage) {
    std::fputs(kUsage, stderr);
    std::fputs(kLibraryUsage, stderr);
    return 1;
  }
  std::vector<uint8_t> bytes;
  std::string yaml, error;
  if (!qrx::coffyaml::ReadWholeFile(path, bytes, error)) {
    std::fprintf(stderr, "coff2yaml: %s: %s\n", path, error.c_str());
    return 1;
  }
  const bool isLibrary = qrx::IsArchiveImage(bytes.data(), bytes.size());
  if (memberName != nullptr && !isLibrary) {
    std::fprintf(stderr, "coff2yaml: %s: not a library: it does not begin with \"!<arch>\" or \"!<thin>\"\n", path);
    return 1;
  }
  if (isLibrary) {
    // The linker's own reading of the library, so both name the same fault.
    qrx::Library library;
    // bytes is given away here; the branch below that still reads it runs only when the file is no
    // library.
    if (std::string problem = qrx::OpenLibrary(path, std::move(bytes), library); !problem.empty()) {
      std::fprintf(stderr, "coff2yaml: %s: %s\n", path, problem.c_str());
      return 1;
    }
    if (memberName == nullptr) {
      yaml = ListLibrary(library);
    } else {
      size_t i = 0;
      while (i < library.layout.members.size() && library.layout.members[i].name != memberName) ++i;
      // Where names repeat, the search stops at the first such member; reaching the size means
      // none matched.
      if (i == library.layout.members.size()) {
        std::fprintf(stderr, "coff2yaml: %s: no member named \"%s\"\n", path, memberName);
        return 1;
      }
      const std::string printed = qrx::MemberPrintedName(path, memberName);
      const uint8_t* data = library.MemberData(i);
      // DumpCoff takes a vector, so the member's bytes are copied out of the library.
      std::vector<uint8_t> member(data, data + library.MemberSize(i));
      if (!qrx::coffyaml::DumpCoff(member, options, yaml, error)) {
        std::fprintf(stderr, "coff2yaml: %s: %s\n", printed.c_str(), error.c_str());
        return 1;
      }
    }
  } else if (!qrx::coffyaml::DumpCoff(bytes, options, yaml, error)) {
    std::fprintf(stderr, "coff2yaml: %s: %s\n", path, error.c_str());
    return 1;
  }
  // The flush is part of the test: buffered output may fail, on a full disk for example, only when
  // it is really written.
  if (std::fwrite(yaml.data(), 1, yaml.size(), stdout) != yaml.size() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "coff2yaml: cannot write to standard output\n");
    return 1;
  }
  return 0;
}
