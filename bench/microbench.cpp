// Micro-benchmarks of the link phases that dominate a large link: reading,
// symbol collection, the output symbol table, the symbol-relative relocation
// pass, the map file (its name order, its value order and its text, each
// step alone, and the three in one) and releasing the link state. Each runs
// on a generated workload:
//
//   python3 bench/gen.py /tmp/w --workload 100S
//   build/bin/qrx_microbench /tmp/w [--benchmark_filter=...]
//
// A phase is timed alone: the phases before it run with the timer paused,
// in the driver's order, on a fresh link context.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cmdfile/CommandFile.h"
#include "coff/ObjectReader.h"
#include "coff/OutputWriter.h"
#include "link/Allocation.h"
#include "link/Ctx.h"
#include "link/OutputHeaders.h"
#include "link/OutputSymbols.h"
#include "link/Relocation.h"
#include "link/SectionMerging.h"
#include "link/SymbolTable.h"
#include "report/MapFile.h"

namespace {

using qrx::Ctx;

std::string gWorkload;   // the generated program's directory
FILE* gQuiet = nullptr;  // where the phases' messages go

enum class Stage { Configured, Read, Merged, Collected, OutputTable, Allocated, Finished };

// Reads the object files into the link, as the driver does.
bool ReadInputs(Ctx& ctx) {
  qrx::InputFiles read = qrx::ReadObjectFiles(ctx.config.objectFileNames, ctx.diag, ctx.record);
  ctx.inputFiles = std::move(read.files);
  return read.status == qrx::Status::Ok;
}

// Runs the link from the start through `last`. False (with the benchmark
// marked as failed) when a phase does not succeed: the numbers would not
// describe a real link.
bool LinkThrough(benchmark::State& state, Ctx& ctx, qrx::Config& config, Stage last) {
  ctx.diag.out = ctx.diag.err = gQuiet;
  std::FILE* cmd = std::fopen((gWorkload + "/link.cmd").c_str(), "r");
  if (!cmd) {
    state.SkipWithError("cannot open link.cmd");
    return false;
  }
  qrx::LayoutContext layout(ctx.diag, *ctx.memory);
  const qrx::Status parsed = qrx::ParseCommandFile(layout, config, cmd);
  std::fclose(cmd);
  if (parsed != qrx::Status::Ok || qrx::SetUpDefaultLayout(layout, config, false, 0, 0, 0, 0, 0) != qrx::Status::Ok) {
    state.SkipWithError("the command file was refused");
    return false;
  }
  std::FILE* list = std::fopen((gWorkload + "/objects.txt").c_str(), "r");
  if (!list) {
    state.SkipWithError("cannot open objects.txt");
    return false;
  }
  char name[4096];
  while (std::fscanf(list, "%4095s", name) == 1) config.objectFileNames.push_back(gWorkload + "/" + name);
  std::fclose(list);
  qrx::CompleteConfig(config);
  if (last == Stage::Configured) return true;

  if (!ReadInputs(ctx)) {
    state.SkipWithError("reading failed");
    return false;
  }
  if (last == Stage::Read) return true;
  if (qrx::MergeSections(ctx) != qrx::Status::Ok) {
    state.SkipWithError("merging failed");
    return false;
  }
  if (last == Stage::Merged) return true;
  qrx::CollectSymbols(ctx);
  if (ctx.diag.errors() != 0) {
    state.SkipWithError("symbols are multiply defined");
    return false;
  }
  if (last == Stage::Collected) return true;
  if (qrx::BuildOutputSymbolTable(ctx) != qrx::Status::Ok) {
    state.SkipWithError("the output symbol table failed");
    return false;
  }
  qrx::RemapRelocationSymbols(ctx);
  if (last == Stage::OutputTable) return true;
  if (qrx::AllocateSections(ctx) != qrx::Status::Ok) {
    state.SkipWithError("allocation or relocation failed");
    return false;
  }
  qrx::ReportUndefinedSymbols(ctx);
  if (ctx.diag.errors() != 0) {
    state.SkipWithError("allocation or relocation failed");
    return false;
  }
  if (last == Stage::Allocated) return true;
  qrx::FillOptionalHeader(ctx);
  qrx::AddSectionEndSymbols(ctx);
  qrx::BuildOutputStringTable(*ctx.outputFile, ctx.config);
  qrx::LayOutOutputFile(*ctx.outputFile, ctx.config);
  return true;
}

// Times `phase` on a context linked through `before`, once per iteration,
// with the preparation and the release of the context outside the timer.
template <typename Phase>
void TimePhase(benchmark::State& state, Stage before, Phase phase) {
  for (auto _ : state) {
    state.PauseTiming();
    auto config = std::make_unique<qrx::Config>();
    auto ctx = std::make_unique<Ctx>(*config);
    if (!LinkThrough(state, *ctx, *config, before)) break;
    state.ResumeTiming();
    if (!phase(*ctx)) {
      state.SkipWithError("the timed phase failed");
      break;
    }
    state.PauseTiming();
    ctx.reset();
    state.ResumeTiming();
  }
}

void BM_ReadObjectFiles(benchmark::State& state) {
  TimePhase(state, Stage::Configured, [](Ctx& ctx) { return ReadInputs(ctx); });
}

void BM_CollectSymbols(benchmark::State& state) {
  TimePhase(state, Stage::Merged, [](Ctx& ctx) {
    qrx::CollectSymbols(ctx);
    return ctx.diag.errors() == 0;
  });
}

void BM_BuildOutputSymbolTable(benchmark::State& state) {
  TimePhase(state, Stage::Collected, [](Ctx& ctx) {
    if (qrx::BuildOutputSymbolTable(ctx) != qrx::Status::Ok) return false;
    qrx::RemapRelocationSymbols(ctx);
    return true;
  });
}

// The symbol-relative pass patches the same fields again on every iteration.
// The workload's field types have no range test, so a repeated pass does the
// same work as the first and never fails.
void BM_ApplyExternalRelocations(benchmark::State& state) {
  auto config = std::make_unique<qrx::Config>();
  auto ctx = std::make_unique<Ctx>(*config);
  if (!LinkThrough(state, *ctx, *config, Stage::Allocated)) return;
  for (auto _ : state) {
    if (qrx::ApplyExternalRelocations(*ctx) != qrx::Status::Ok) {
      state.SkipWithError("relocation failed");
      break;
    }
  }
}

// The map's steps one at a time, as the driver runs them beside the link:
// the name order (the driver's comes from the input files while the symbols
// are collected; this one from the collected definitions), the value order
// once the sections are placed, the text once the headers are finished.
void BM_MapNameOrder(benchmark::State& state) {
  auto config = std::make_unique<qrx::Config>();
  auto ctx = std::make_unique<Ctx>(*config);
  if (!LinkThrough(state, *ctx, *config, Stage::Finished)) return;
  for (auto _ : state) benchmark::DoNotOptimize(qrx::MapNameOrder(*ctx, qrx::MapListing::Collected));
}

void BM_MapValueOrder(benchmark::State& state) {
  auto config = std::make_unique<qrx::Config>();
  auto ctx = std::make_unique<Ctx>(*config);
  if (!LinkThrough(state, *ctx, *config, Stage::Finished)) return;
  for (auto _ : state) {
    state.PauseTiming();
    qrx::MapSymbolOrder names = qrx::MapNameOrder(*ctx, qrx::MapListing::Collected);
    state.ResumeTiming();
    benchmark::DoNotOptimize(qrx::MapValueOrder(std::move(names)));
  }
}

void BM_WriteMapText(benchmark::State& state) {
  auto config = std::make_unique<qrx::Config>();
  auto ctx = std::make_unique<Ctx>(*config);
  if (!LinkThrough(state, *ctx, *config, Stage::Finished)) return;
  qrx::MapSymbolOrder order = qrx::MapValueOrder(qrx::MapNameOrder(*ctx, qrx::MapListing::Collected));
  char dir[] = "/tmp/qrx_microbench.XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("cannot make a temporary directory");
    return;
  }
  const std::string path = std::string(dir) + "/prog.map";
  for (auto _ : state) {
    if (qrx::WriteMapText(*ctx, path, order) != qrx::WriteStatus::Written) {
      state.SkipWithError("the map could not be written");
      break;
    }
  }
  std::remove(path.c_str());
  rmdir(dir);
}

// Sorting the globals by name and by address and printing both columns.
void BM_WriteMapFile(benchmark::State& state) {
  auto config = std::make_unique<qrx::Config>();
  auto ctx = std::make_unique<Ctx>(*config);
  if (!LinkThrough(state, *ctx, *config, Stage::Finished)) return;
  char dir[] = "/tmp/qrx_microbench.XXXXXX";
  if (!mkdtemp(dir)) {
    state.SkipWithError("cannot make a temporary directory");
    return;
  }
  const std::string path = std::string(dir) + "/prog.map";
  for (auto _ : state) {
    if (!qrx::WriteMapFile(*ctx, ctx->diag, path)) {
      state.SkipWithError("the map could not be written");
      break;
    }
  }
  std::remove(path.c_str());
  rmdir(dir);
}

void BM_ReleaseLinkState(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto config = std::make_unique<qrx::Config>();
    auto ctx = std::make_unique<Ctx>(*config);
    if (!LinkThrough(state, *ctx, *config, Stage::Finished)) break;
    state.ResumeTiming();
    ctx.reset();
  }
}

BENCHMARK(BM_ReadObjectFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectSymbols)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOutputSymbolTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyExternalRelocations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapNameOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapValueOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMapText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMapFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReleaseLinkState)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: qrx_microbench WORKLOAD_DIR [benchmark options]\n"
                 "  WORKLOAD_DIR: written by bench/gen.py\n");
    return 2;
  }
  gWorkload = argv[1];
  gQuiet = std::fopen("/dev/null", "w");
  if (!gQuiet) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::fclose(gQuiet);
  return 0;
}
