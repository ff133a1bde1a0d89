#include "link/SectionMerging.h"

#include <unordered_map>
#include <vector>

#include "base/Diagnostics.h"
#include "base/Status.h"
#include "link/Relocation.h"

namespace qrx {

namespace {

constexpr uint32_t kPageWords = 128;

void RebuildSectionIndex(ObjectFile& output) {
  output.sectionIndex.clear();
  for (size_t i = 0; i < output.sections.size(); ++i) {
    // emplace keeps the first position of a name, as a walk would find it.
    output.sectionIndex.emplace(output.sections[i]->name, i);
  }
}

}  // namespace

ObjectFile& OutputFile(Ctx& ctx) {
  if (!ctx.outputFile) ctx.outputFile = std::make_unique<ObjectFile>();
  return *ctx.outputFile;
}

Section* FindOutputSection(ObjectFile& output, const std::string& name) {
  // Output sections are only ever appended, never renamed or removed, so an
  // index as long as the table is in step with it; a table filled without
  // AppendOutputSection gets its index rebuilt here.
  if (output.sectionIndex.size() != output.sections.size()) RebuildSectionIndex(output);
  auto found = output.sectionIndex.find(name);
  return found == output.sectionIndex.end() ? nullptr : output.sections[found->second].get();
}

Section* AppendOutputSection(ObjectFile& output, std::unique_ptr<Section> section) {
  Section* raw = section.get();
  output.sections.push_back(std::move(section));
  if (output.sectionIndex.size() + 1 == output.sections.size()) {
    output.sectionIndex.emplace(raw->name, output.sections.size() - 1);
  }
  return raw;
}

Section* FindOrAddOutputSection(Ctx& ctx, const std::string& name) {
  ObjectFile& output = OutputFile(ctx);
  if (Section* existing = FindOutputSection(output, name)) return existing;
  auto section = std::make_unique<Section>();
  section->name = name;
  return AppendOutputSection(output, std::move(section));
}

uint32_t FindOrAddOutputSectionNumber(Ctx& ctx, const std::string& name) {
  FindOrAddOutputSection(ctx, name);
  // The lookup above left the index in step with the table.
  return uint32_t(ctx.outputFile->sectionIndex.find(name)->second + 1);
}

uint16_t AlignUpToPage(uint16_t count) {
  const uint32_t aligned = (uint32_t(count) + kPageWords - 1) / kPageWords * kPageWords;
  return aligned > 0xFFFF ? uint16_t(0xFFFF) : uint16_t(aligned);
}

Status MergeSections(Ctx& ctx) {
  OutputFile(ctx);
  Status status = Status::Ok;
  // Page-aligned input sections go first in every output section, so each
  // can start on a page boundary without leaving gaps between the others.
  for (bool pageAlignedPass : {true, false}) {
    for (auto& file : ctx.inputFiles) {
      const Status result = MergeFileSections(ctx, *file, pageAlignedPass);
      if (result != Status::Ok) status = result;
    }
  }
  MoveSymbolsWithSections(ctx);
  return status;
}

void MoveSymbolsWithSections(Ctx& ctx) {
  if (!ctx.outputFile) return;
  // Where each input section went: the offset of its part. A section left
  // out (its flags conflicted) has no part, and its entries stay as read.
  std::unordered_map<const Section*, uint32_t> partAt;
  for (const auto& output : ctx.outputFile->sections) {
    for (const SectionPiece& piece : output->pieces) {
      if (piece.section) partAt.emplace(piece.section, piece.offset);
    }
  }
  std::vector<uint32_t> offsets;
  for (auto& file : ctx.inputFiles) {
    offsets.assign(file->sections.size(), 0);
    for (size_t i = 0; i < offsets.size(); ++i) {
      const auto found = partAt.find(file->sections[i].get());
      if (found != partAt.end()) offsets[i] = found->second;
    }
    for (FileSymbol* symbol : file->symbols) {
      const int scnum = symbol->entry.n_scnum;
      if (symbol->isAux || scnum < 1 || size_t(scnum) > offsets.size()) continue;
      symbol->entry.n_value = int32_t(uint32_t(symbol->entry.n_value) + offsets[size_t(scnum) - 1]);
    }
  }
}

Status MergeFileSections(Ctx& ctx, ObjectFile& file, bool pageAlignedPass) {
  Status status = Status::Ok;
  for (auto& section : file.sections) {
    // Output sections are created in the order in which names first occur,
    // aligned or not, so every section is looked up in both passes.
    Section* output = FindOrAddOutputSection(ctx, section->name);
    const Status result = MergeSection(ctx, *section, file, *output, pageAlignedPass);
    if (result != Status::Ok) status = result;
  }
  return status;
}

Status MergeSection(Ctx& ctx, Section& input, ObjectFile& file, Section& output, bool pageAlignedPass) {
  if (input.IsPageAligned() != pageAlignedPass) return Status::Ok;

  // The alignment bits may differ between the parts of one output section;
  // every other flag must agree with the first part that had any flags.
  if (output.flags == 0) {
    output.flags = input.flags;
  } else if ((output.flags & ~kPageAlignMask) != (input.flags & ~kPageAlignMask)) {
    ctx.diag.error(">> file %s, section %s : conflicts with previous section definition\n", file.fileName.c_str(),
                   input.name.c_str());
    return Status::SectionConflict;
  }

  // The output section's size so far is where the next part goes.
  if (input.IsPageAligned()) {
    const uint16_t target = AlignUpToPage(uint16_t(output.size));
    if (output.size < target) {
      output.pieces.push_back({true, nullptr, nullptr, output.size, target - output.size, ctx.config.fillValue});
    }
    while (output.size < target) {
      output.data.push_back(ctx.config.fillValue);
      ++output.size;
    }
  }
  // The part records the input section, whose relocation entries become the
  // output section's where they are: they are not copied.
  output.pieces.push_back({false, &file, &input, output.size, input.size, 0});

  const uint16_t offset = uint16_t(output.size);
  // The status is not looked at: a range error is already reported and
  // counted, and the error count stops the link later.
  AdjustSectionRelative(ctx, input, offset);

  output.data.insert(output.data.end(), input.data.begin(), input.data.end());
  output.size += input.size;
  return Status::Ok;
}

}  // namespace qrx
