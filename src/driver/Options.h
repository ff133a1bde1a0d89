// The command line: classifying arguments, converting switch values, and
// the usage text.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "base/Config.h"
#include "base/Diagnostics.h"

namespace qrx {

// Results of ScanArgument besides the lower-case switch letters.
inline constexpr int kArgCommandFile = 'C';
inline constexpr int kArgObjectFile = 'F';
inline constexpr int kArgHelp = 'H';
inline constexpr int kArgRejected = -1;
// Results for the long options (see kLongOptions), above every letter so
// that they never meet a switch code.
inline constexpr int kArgStats = 0x100;
inline constexpr int kArgLongHelp = 0x101;
inline constexpr int kArgPrintMemoryUsage = 0x102;
inline constexpr int kArgMapSections = 0x103;
inline constexpr int kArgCrossReference = 0x104;
inline constexpr int kArgReport = 0x105;
inline constexpr int kArgDependencyFile = 0x106;
inline constexpr int kArgReportHtml = 0x107;
inline constexpr int kArgMemoryBudget = 0x108;
inline constexpr int kArgVersion = 0x109;
inline constexpr int kArgFatalWarnings = 0x10A;
inline constexpr int kArgLibrary = 0x10B;
inline constexpr int kArgLibraryPath = 0x10C;
inline constexpr int kArgWholeLibrary = 0x10D;
inline constexpr int kArgUndefined = 0x10E;
inline constexpr int kArgTraceSymbol = 0x10F;
// A file argument whose first bytes are a library's, whatever its name.
inline constexpr int kArgLibraryFile = 'L';

// A long option: a whole word after "--", spelled exactly, given on the
// command line only (the command file knows the one-letter switches alone).
// One that takes a value takes the next argument, or the text after "=" in
// the same argument (--report=link.json); the value may not be empty.
struct LongOption {
  const char* name;  // with its leading "--"
  int code;          // what ScanArgument returns for it
  bool takesValue;
  const char* usage;  // its line in the text of --help
};
// Every long option, in the order --help lists them.
extern const LongOption kLongOptions[];
extern const size_t kLongOptionCount;

// Kinds of usage text (on standard error).
inline constexpr int kUsageInvalidSwitch = -1;
inline constexpr int kUsagePlain = 0;
inline constexpr int kUsageInvalidFill = 1;

// Looks at argv[index], advances index past the argument and the values it
// consumed and leaves the argument or its value in `value`.
int ScanArgument(int& index, int argc, char** argv, std::string& value);
void AddObjectFile(Config& config, const std::string& name);
// What a file argument that ScanArgument took for the command file is, by
// its first bytes: a library, an object file when it begins with an object's
// file header (a command file is text and cannot), else the command file.
int ClassifyFileByContents(const std::string& name);
void PrintUsage(Diagnostics& diag, int kind, const std::string& text);
// The usage text of --help, on standard output: the usage text, then the
// long options.
void PrintLongUsage(Diagnostics& diag);
// The text of --version, on standard output: "qrxlnk 2.0", then the source
// revision when the build knew it.
void PrintVersion(Diagnostics& diag);

// The conversions of the -f, -M and -N values. Each returns false when the
// value is refused. `fill` keeps its value when the text is empty.
bool ConvertFillValue(const std::string& text, uint16_t& fill);
bool ConvertLayoutValues(const std::string& text, std::array<uint16_t, 4>& values);
bool ConvertSymbolStart(const std::string& text, uint16_t& start);

// The maker's notice, the second line of the banner and of the usage text.
inline constexpr const char* kNoticeLine = "(c) Orvanel motion-control tools. All rights reserved.\n";

}  // namespace qrx
