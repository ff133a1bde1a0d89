// The text map file.
#pragma once

#include <string>

#include "base/FileWriting.h"
#include "base/Parallel.h"
#include "link/Ctx.h"
#include "report/SymbolOrder.h"

namespace qrx {

// False when the file cannot be created or written (reported and counted).
bool WriteMapFile(const Ctx& ctx, Diagnostics& diag, const std::string& path);

// WriteMapFile in steps, so that the driver can run all but the last beside
// other work: the symbol orders (report/SymbolOrder.h), then the text, which
// depends on the finished headers but on nothing that the executable's
// writer changes, so the two files can be written at the same time. The
// last step reports the outcome.
WriteStatus WriteMapText(const Ctx& ctx, const std::string& path, MapSymbolOrder& order);
bool ReportMapWrite(Diagnostics& diag, const std::string& path, WriteStatus status);

// The map of a link with -i, worked out beside it on a thread of its own,
// each step as soon as what it reads is settled: the name column while the
// symbols are collected (the names are known once the files are merged), the
// value column once the sections are placed, and the text once the headers
// are finished, while the executable is written. The link tells it how far
// it has got; without -i none of this does anything. However the link ends,
// by a return or an exception, the destructor gives up and waits for the
// thread, so that nothing the map reads is released under it.
class MapWriter {
 public:
  // Made once the sections are merged.
  explicit MapWriter(const Ctx& ctx);
  ~MapWriter();
  MapWriter(const MapWriter&) = delete;
  MapWriter& operator=(const MapWriter&) = delete;

  void SymbolsCollected();
  void SectionsPlaced();
  // The headers and the symbol table are final: the text may be written.
  void HeadersFinished();
  // Waits for the text and reports its outcome; false when the map could not
  // be written. Only with -i.
  bool Write(Diagnostics& diag);
  bool Enabled() const { return map_.valid(); }

 private:
  enum Stage { kSymbolsCollected = 1, kSectionsPlaced, kHeadersFinished };
  WriteStatus Work();

  const Ctx& ctx_;
  Progress progress_;  // made before the thread that waits on it
  Beside<WriteStatus> map_;
};

}  // namespace qrx
