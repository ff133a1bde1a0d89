#include "driver/Options.h"

#include <strings.h>
#include <sys/stat.h>
#include <cctype>
#include <cstdio>
#include <vector>

#include "coff/Archive.h"
#include "coff/CoffFormat.h"

#include "base/Product.h"
#include "base/SourceRevision.h"

namespace qrx {

namespace {

// The value of a switch is the next argument; beyond the last one it is empty.
std::string TakeValue(int& index, int argc, char** argv) {
  if (index >= argc) return std::string();
  return argv[index++];
}

// A long option: "--name", "--name value" or "--name=value".
int ScanLongOption(const std::string& arg, int& index, int argc, char** argv, std::string& value) {
  const size_t equals = arg.find('=');
  const std::string name = arg.substr(0, equals);
  for (size_t i = 0; i < kLongOptionCount; ++i) {
    const LongOption& option = kLongOptions[i];
    if (name != option.name) continue;
    if (!option.takesValue) return equals == std::string::npos ? option.code : kArgRejected;
    // Unlike the old switches, a missing or empty value is refused: an
    // empty file name would only fail later, further from the mistake.
    std::string text;
    if (equals != std::string::npos) {
      text = arg.substr(equals + 1);
    } else if (index < argc) {
      text = argv[index++];
    }
    if (text.empty()) return kArgRejected;
    value = text;
    return option.code;
  }
  return kArgRejected;
}

}  // namespace

const LongOption kLongOptions[] = {
    {"--help", kArgLongHelp, false, "--help                  print this text"},
    {"--version", kArgVersion, false, "--version               print the version and the source revision"},
    {"--fatal-warnings", kArgFatalWarnings, false, "--fatal-warnings        count every warning as an error"},
    {"--stats", kArgStats, false, "--stats                 print each phase's time and counts after the summary"},
    {"--print-memory-usage", kArgPrintMemoryUsage, false,
     "--print-memory-usage    print how full each memory block is (in words)"},
    {"--map-sections", kArgMapSections, false,
     "--map-sections          with -i, add the section allocation map to the map file"},
    {"--cref", kArgCrossReference, false,
     "--cref                  with -i, add the cross-reference table to the map file"},
    {"--report", kArgReport, true, "--report file           write the link report as JSON"},
    {"--report-html", kArgReportHtml, true, "--report-html file      write the link report as an HTML page"},
    {"--dependency-file", kArgDependencyFile, true,
     "--dependency-file file  write the inputs as a Make dependency file"},
    {"--memory-budget", kArgMemoryBudget, true,
     "--memory-budget B=L     fail the link when block B uses more than L words (or L%)"},
    {"--library", kArgLibrary, true,
     "--library name          link against a library: the file name, or name, libname.a or name.lib\n"
     "                        in a --library-path folder"},
    {"--library-path", kArgLibraryPath, true, "--library-path dir      search dir for --library names (repeatable)"},
    {"--whole-library", kArgWholeLibrary, true, "--whole-library file    link every member of the library file"},
    {"--undefined", kArgUndefined, true,
     "--undefined name        have the library search find name, as if it were referenced"},
    {"--trace-symbol", kArgTraceSymbol, true,
     "--trace-symbol name     after the summary, list where name is defined and referenced"},
};
const size_t kLongOptionCount = sizeof(kLongOptions) / sizeof(kLongOptions[0]);

int ScanArgument(int& index, int argc, char** argv, std::string& value) {
  if (index < 0 || index >= argc) return kArgRejected;
  const std::string arg = argv[index++];
  value = arg;

  if (arg.size() > 2 && arg[0] == '-' && arg[1] == '-') return ScanLongOption(arg, index, argc, argv, value);
  if (!arg.empty() && arg[0] == '-') {
    if (arg.size() < 2) return kArgRejected;
    int letter = static_cast<unsigned char>(arg[1]);
    if (std::isupper(letter)) letter = std::tolower(letter);
    if (letter < 'a' || letter > 'w') return kArgRejected;
    switch (letter) {
      case 'a':
      case 'b':
      case 'h':
      case 'i':
      case 'q':
      case 's':
      case 'w':
        return arg.size() == 2 ? letter : kArgRejected;
      case 'e':
      case 'f':
      case 'o':
        // Anything after the letter is ignored; the next argument is the
        // value, whatever it looks like.
        value = TakeValue(index, argc, argv);
        return letter;
      case 'n':
        if (arg.size() != 2) return kArgRejected;
        value = TakeValue(index, argc, argv);
        return letter;
      case 'm':
        if (arg.size() != 2) return kArgRejected;
        value.clear();
        for (int i = 0; i < 4; ++i) {
          if (i != 0) value += ' ';
          value += TakeValue(index, argc, argv);
        }
        return letter;
      case 'v':
        return strcasecmp(arg.c_str(), "-v0") == 0 ? 'v' : kArgRejected;
      default:
        return kArgRejected;
    }
  }

  // "/?" is the help request when it stands alone. Any other argument that
  // begins with a slash is an absolute path here, not a switch.
  if (arg == "/?") return argc == 2 ? kArgHelp : kArgRejected;

  // A file: its extension, the text after the last dot anywhere in the
  // argument, tells an object file from the command file.
  size_t dot = arg.rfind('.');
  if (dot != std::string::npos && strcasecmp(arg.c_str() + dot + 1, "obj") == 0) return kArgObjectFile;
  return kArgCommandFile;
}

void AddObjectFile(Config& config, const std::string& name) { config.objectFileNames.push_back(name); }

namespace {

// Up to the first 22 bytes of a regular file: enough for a library's
// signature and for either form of an object's file header. Empty for
// anything else: a pipe or a device is never read ahead, since the bytes
// taken would be gone when the link reads it.
std::vector<uint8_t> FirstBytes(const std::string& name) {
  struct stat st {};
  if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  std::vector<uint8_t> bytes(kFileHeaderLongSize);
  FILE* f = std::fopen(name.c_str(), "rb");
  if (!f) return {};
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
  std::fclose(f);
  return bytes;
}

}  // namespace

int ClassifyFileByContents(const std::string& name) {
  const std::vector<uint8_t> bytes = FirstBytes(name);
  if (IsArchiveImage(bytes.data(), bytes.size())) return kArgLibraryFile;
  if (IsObjectImage(bytes.data(), bytes.size())) return kArgObjectFile;
  return kArgCommandFile;
}

namespace {

void PrintUsageTo(FILE* f, int kind, const std::string& text) {
  std::fprintf(f, "%s\tVersion %s\n", kProductName, kProductVersion);
  std::fputs(kNoticeLine, f);
  if (kind == kUsageInvalidSwitch) std::fprintf(f, "Invalid switch: %s\n", text.c_str());
  if (kind == kUsageInvalidFill) std::fprintf(f, "Invalid switch : -f %s\n", text.c_str());
  std::fputs(
      "Usage:\nQRXLNK.exe [-a][-b][-i][-e g_symbol][-f fill_value]\n"
      "\t[-M start len uvars_start uvars_len][-N start][-h][-o filemane][-q][-s][-v0][-w] files_list\n",
      f);
  std::fputs(
      "-a\t\tproduces an absolute,executable module\n"
      "-b\t\tdisable merge of symbolic debugging information\n"
      "-i\t\tgenerate map file\n"
      "-e g_symbol\tdefine a global_symbol that specifies\n"
      "\t\tthe primary entry point for the output module\n"
      "-f fill_value\tset the default fill value for wholes\n"
      "-h\t\tmake all global symbols static\n"
      "-M\t\tgenerate Orvanel sections (ignore CMD file)\n"
      "-N\t\tset start address for symbols (Orvanel)\n"
      "-o filename\tname the executable output module\n"
      "-q\t\trequest a quiet run (suppresses the banner)\n"
      "-s\t\tstrip symbol table information and line number entries\n"
      "\t\tfrom the output module\n"
      "-v0\t\tgenerate version 0 COFF format\n"
      "-w\t\tmakes case insignificant in the assembly language files\n"
      "files_list\tcontains object files and/or linker command file\n",
      f);
  std::fflush(f);
}

}  // namespace

void PrintUsage(Diagnostics& diag, int kind, const std::string& text) { PrintUsageTo(diag.err, kind, text); }

void PrintLongUsage(Diagnostics& diag) {
  // Asked for, so it is output, not a complaint: standard output, where
  // `qrxlnk --help | grep report` finds it.
  FILE* f = diag.out;
  PrintUsageTo(f, kUsagePlain, "");
  std::fputs("\nLong options (command line only; a value may also follow \"=\"):\n", f);
  for (size_t i = 0; i < kLongOptionCount; ++i) std::fprintf(f, "%s\n", kLongOptions[i].usage);
  std::fputs("@file                   read further arguments from file\n", f);
  std::fflush(f);
}

void PrintVersion(Diagnostics& diag) {
  FILE* f = diag.out;
  std::fprintf(f, "qrxlnk %s\n", kProductVersion);
  if (kSourceRevision[0] != '\0') std::fprintf(f, "source revision %s\n", kSourceRevision);
  std::fflush(f);
}

bool ConvertFillValue(const std::string& text, uint16_t& fill) {
  // The formats are tried in order; the first whose result is not zero wins.
  // An empty text gives the end-of-input result, and the number then keeps
  // its earlier value.
  const char* s = text.c_str();
  int32_t number = fill;
  unsigned int u = uint32_t(number);
  int d = number;
  int result;
  if ((result = std::sscanf(s, "0x%x", &u)) != 0 || (result = std::sscanf(s, "0X%x", &u)) != 0 ||
      (result = std::sscanf(s, "%x", &u)) != 0) {
    number = int32_t(u);
  } else if ((result = std::sscanf(s, "%d", &d)) != 0) {
    number = d;
  } else if ((result = std::sscanf(s, "%xh", &u)) != 0) {
    number = int32_t(u);
  } else {
    return false;
  }
  if (number > 0xFFFF) return false;
  fill = uint16_t(number);
  return true;
}

bool ConvertLayoutValues(const std::string& text, std::array<uint16_t, 4>& values) {
  const char* s = text.c_str();
  unsigned short x[4];
  short d[4];
  auto take = [&](const unsigned short* v) {
    for (int i = 0; i < 4; ++i) values[i] = v[i];
    return true;
  };
  if (std::sscanf(s, "0x%hx 0x%hx 0x%hx 0x%hx", &x[0], &x[1], &x[2], &x[3]) == 4) return take(x);
  if (std::sscanf(s, "0X%hx 0X%hx 0X%hx 0X%hx", &x[0], &x[1], &x[2], &x[3]) == 4) return take(x);
  if (std::sscanf(s, "%hx %hx %hx %hx", &x[0], &x[1], &x[2], &x[3]) == 4) return take(x);
  if (std::sscanf(s, "%hd %hd %hd %hd", &d[0], &d[1], &d[2], &d[3]) == 4) {
    for (int i = 0; i < 4; ++i) values[i] = uint16_t(d[i]);
    return true;
  }
  if (std::sscanf(s, "%hxh %hxh %hxh %hxh", &x[0], &x[1], &x[2], &x[3]) == 4) return take(x);
  return false;
}

bool ConvertSymbolStart(const std::string& text, uint16_t& start) {
  const char* s = text.c_str();
  unsigned short x;
  short d;
  if (std::sscanf(s, "0x%hx", &x) == 1 || std::sscanf(s, "0X%hx", &x) == 1 || std::sscanf(s, "%hx", &x) == 1) {
    start = x;
    return true;
  }
  if (std::sscanf(s, "%hd", &d) == 1) {
    start = uint16_t(d);
    return true;
  }
  if (std::sscanf(s, "%hxh", &x) == 1) {
    start = x;
    return true;
  }
  return false;
}

}  // namespace qrx
