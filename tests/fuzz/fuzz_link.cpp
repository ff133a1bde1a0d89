// A whole link of two object files taken from the input (bytes 1 and 2
// give the size of the first), in the default layout, through to the output
// image and the map with its optional tables; the JSON report of the link
// and its HTML page, wherever it stops.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "cmdfile/CommandFile.h"
#include "coff/ObjectReader.h"
#include "coff/OutputWriter.h"
#include "link/Allocation.h"
#include "link/OutputHeaders.h"
#include "link/OutputSymbols.h"
#include "link/SectionMerging.h"
#include "link/SymbolTable.h"
#include "report/HtmlReport.h"
#include "report/LinkReport.h"
#include "report/MapFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Byte 0 picks the layout; bytes 1-2 give the size of the first file.
  bool orvanelLayout = (data[0] & 1) != 0;
  size_t first = size_t(data[1] | (data[2] << 8));
  data += 3;
  size -= 3;
  if (first > size) first = size;

  qrx::QuietContext q;
  qrx::Ctx& ctx = q.ctx;
  q.config.generateMap = true;
  q.config.reports.mapSections = true;
  q.config.reports.crossReference = true;
  qrx::LayoutContext layout(ctx.diag, *ctx.memory);
  if (qrx::SetUpDefaultLayout(layout, q.config, orvanelLayout, 0x100, 0x800, 0x300, 0x100, 0x4000) != qrx::Status::Ok)
    return 0;

  auto a = qrx::DecodeObjectFile(data, first, "a.obj");
  auto b = qrx::DecodeObjectFile(data + first, size - first, "b.obj");
  if (!a || !b) return 0;
  ctx.inputFiles.push_back(std::move(a));
  ctx.inputFiles.push_back(std::move(b));

  // The report is written however far the link gets.
  auto report = [&ctx]() {
    const qrx::LinkReport built = qrx::BuildLinkReport(ctx);
    qrx::LinkReportText(built);
    qrx::RenderHtmlReport(built);
    return 0;
  };
  if (qrx::MergeSections(ctx) != qrx::Status::Ok) return report();
  qrx::CollectSymbols(ctx);
  if (qrx::BuildOutputSymbolTable(ctx) != qrx::Status::Ok) return report();
  qrx::RemapRelocationSymbols(ctx);
  if (qrx::AllocateSections(ctx) != qrx::Status::Ok) return report();
  qrx::ReportUndefinedSymbols(ctx);
  if (ctx.diag.errors() != 0) return report();
  qrx::FillOptionalHeader(ctx);
  qrx::AddSectionEndSymbols(ctx);
  qrx::BuildOutputStringTable(*ctx.outputFile, ctx.config);
  qrx::LayOutOutputFile(*ctx.outputFile, ctx.config);
  qrx::EncodeOutputImage(*ctx.outputFile, ctx.config);
  ctx.record.headersFilled = true;
  qrx::WriteMapFile(ctx, ctx.diag, "/dev/null");
  return report();
}
