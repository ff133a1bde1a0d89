// The --stats report: the wall time of each phase of the link and what it
// handled, printed after the summary line. Without --stats the driver still
// calls Lap after each phase, but nothing is measured or counted.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/LinkContext.h"

namespace qrx {

class PhaseStats {
 public:
  // What a phase handled, as its line says it; read from the context right
  // after the phase, outside the time of any phase.
  using Describe = std::string (*)(const LinkContext& ctx);

  PhaseStats() : last_(std::chrono::steady_clock::now()) {}

  // Turned on once the command line has been scanned.
  void Enable() { enabled_ = true; }
  bool Enabled() const { return enabled_; }

  // Ends the phase that began with the previous lap (or with the run).
  void Lap(const LinkContext& ctx, const char* phase, Describe describe = nullptr);

  // One line per phase and the total.
  void Print(LinkContext& ctx) const;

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
std::string DescribeCommandLine(const LinkContext& ctx);
std::string DescribeCommandFile(const LinkContext& ctx);
std::string DescribeInputFiles(const LinkContext& ctx);
std::string DescribeMerge(const LinkContext& ctx);
std::string DescribeSymbols(const LinkContext& ctx);
std::string DescribeOutputSymbols(const LinkContext& ctx);
std::string DescribeAllocation(const LinkContext& ctx);
std::string DescribeOutputFile(const LinkContext& ctx);
std::string DescribeMapFile(const LinkContext& ctx);

}  // namespace qrx
