// The --stats report: the wall time of each phase of the link and what it
// handled, printed after the summary line. Without --stats the driver still
// times each phase in a scope of its own, but nothing is kept or counted.
#pragma once

#include <chrono>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "link/Ctx.h"

namespace qrx {

class PhaseStats {
 public:
  // What a phase handled, as its line says it; read from the context right
  // after the phase, outside the time of any phase.
  using Describe = std::string (*)(const Ctx& ctx);

  // The time of one phase, from its making to its end (the end of its scope,
  // or End()). With --stats it adds the phase's line.
  class Phase {
   public:
    Phase(PhaseStats& stats, const Ctx& ctx, const char* name, Describe describe = nullptr)
        : stats_(&stats),
          ctx_(ctx),
          name_(name),
          describe_(describe),
          unwinding_(std::uncaught_exceptions()),
          start_(std::chrono::steady_clock::now()) {}
    // A phase left by an exception has no line, and keeping a line must not
    // throw out of here: one that cannot be kept is left out.
    ~Phase() {
      if (std::uncaught_exceptions() > unwinding_) Cancel();
      try {
        End();
      } catch (const std::bad_alloc&) {
      }
    }
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;

    // The phase stopped the run: its line gives the time without the counts.
    void Stopped() { describe_ = nullptr; }
    // The phase did not take place after all: it has no line.
    void Cancel() { stats_ = nullptr; }
    // Stops the clock and adds the line; later calls do nothing.
    void End();

   private:
    PhaseStats* stats_;
    const Ctx& ctx_;
    const char* name_;
    Describe describe_;
    int unwinding_;  // exceptions in flight when the phase began
    std::chrono::steady_clock::time_point start_;
  };

  // Turned on once the command line has been scanned; a phase that ends
  // before then has no line.
  void Enable() { enabled_ = true; }
  bool Enabled() const { return enabled_; }

  // One line per phase and the total.
  void Print(Diagnostics& diag) const;

 private:
  struct Entry {
    const char* phase;
    double milliseconds;
    std::string handled;
  };
  bool enabled_ = false;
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
