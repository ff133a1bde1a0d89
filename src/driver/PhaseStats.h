// The --stats report: the wall time of each phase of the link and what it
// handled, printed after the summary line. Without --stats the driver still
// calls Lap after each phase, but nothing is measured or counted.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "link/Ctx.h"

namespace qrx {

class PhaseStats {
 public:
  // What a phase handled, as its line says it; read from the context right
  // after the phase, outside the time of any phase.
  using Describe = std::string (*)(const Ctx& ctx);

  PhaseStats() : last_(std::chrono::steady_clock::now()) {}

  // Turned on once the command line has been scanned.
  void Enable() { enabled_ = true; }
  bool Enabled() const { return enabled_; }

  // Ends the phase that began with the previous lap (or with the run).
  void Lap(const Ctx& ctx, const char* phase, Describe describe = nullptr);

  // One line per phase and the total.
  void Print(Diagnostics& diag) const;

 private:
  struct Entry {
    const char* phase;
    double milliseconds;
    std::string handled;
  };
  bool enabled_ = false;
  std::chrono::steady_clock::time_point last_;
  std::vector<Entry> entries_;
};

// The describers of the driver's phases.
std::string DescribeCommandLine(const Ctx& ctx);
std::string DescribeCommandFile(const Ctx& ctx);
std::string DescribeInputFiles(const Ctx& ctx);
std::string DescribeMerge(const Ctx& ctx);
std::string DescribeSymbols(const Ctx& ctx);
std::string DescribeOutputSymbols(const Ctx& ctx);
std::string DescribeAllocation(const Ctx& ctx);
std::string DescribeOutputFile(const Ctx& ctx);
std::string DescribeMapFile(const Ctx& ctx);

}  // namespace qrx
