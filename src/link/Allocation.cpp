#include "link/Allocation.h"

#include "base/Diagnostics.h"
#include "base/Status.h"
#include "cmdfile/SectionRules.h"
#include "link/Relocation.h"
#include "link/SectionMerging.h"

namespace qrx {

namespace {

// A memory block together with the number of the page that holds it.
struct BlockOnPage {
  MemoryBlock* block = nullptr;
  int32_t page = 0;
};

BlockOnPage BlockOfRule(Ctx& ctx, const std::string& blockName, int32_t page) {
  BlockOnPage found;
  found.block = FindBlockOfRule(*ctx.memory, blockName, page, &found.page);
  return found;
}

struct DefaultTargets {
  BlockOnPage text;  // from the ".text" rule: where unruled data sections go
  BlockOnPage bss;   // from the ".bss" rule: where unruled bss sections go
};

DefaultTargets FindDefaultTargets(Ctx& ctx) {
  DefaultTargets targets;
  for (const auto& rule : ctx.memory->rules) {
    if (rule->sectionName == ".text") targets.text = BlockOfRule(ctx, rule->blockName, rule->page);
    if (rule->sectionName == ".bss") targets.bss = BlockOfRule(ctx, rule->blockName, rule->page);
  }
  return targets;
}

// The address in the symbol address space that stands for `address` in the
// block; differs from it only in a block with a symbol origin of its own.
uint16_t SymbolAddress(const MemoryBlock& block, uint32_t address) {
  return uint16_t(uint32_t(block.symbolOrigin) - block.origin + address);
}

uint16_t SectionTypeFlags(const std::string& name) {
  if (name == ".text") return STYP_TEXT;
  if (name == ".data") return STYP_DATA;
  return STYP_BSS;
}

// A rule for a section that no input file has: an empty section at the
// block's next free address, which stays where it is.
void PlaceEmptySection(ObjectFile& output, const std::string& name, const MemoryBlock& block, int32_t page) {
  const uint32_t address = block.nextFree == 0 ? block.origin : block.nextFree;
  auto section = std::make_unique<Section>();
  section->name = name;
  section->flags = SectionTypeFlags(name);
  section->runAddress = uint16_t(address);
  section->loadAddress = SymbolAddress(block, address);
  section->page = uint8_t(page);
  AppendOutputSection(output, std::move(section));
}

}  // namespace

Status AllocateSections(Ctx& ctx) {
  ctx.record.allocationStarted = true;
  // The rules, in their order, decide the order of the sections in a block.
  for (const auto& rule : ctx.memory->rules) {
    const BlockOnPage target = BlockOfRule(ctx, rule->blockName, rule->page);
    const Status status = AllocateSection(ctx, rule->sectionName, target.block, target.page);
    if (status != Status::Ok) return status;
  }
  const Status status = AllocateUnplacedSections(ctx);
  if (status != Status::Ok) return status;
  // Every symbol has its final value now.
  return ApplyExternalRelocations(ctx);
}

Status AllocateSection(Ctx& ctx, const std::string& name, MemoryBlock* block, int32_t page) {
  if (name.empty()) return Status::UnnamedSection;
  if (block == nullptr) {
    // Rules are accepted only with an existing block, so this guards other
    // callers: a section without a block has no address.
    ctx.diag.fatal(">>fatal : no address specified for section \"%s\"\n", name.c_str());
    return Status::NoAddress;
  }
  return PlaceSection(ctx, OutputFile(ctx), name, *block, page);
}

Status PlaceSection(Ctx& ctx, ObjectFile& output, const std::string& name, MemoryBlock& block, int32_t page) {
  Section* section = FindOutputSection(output, name);
  // The lookup leaves the index in step with the table.
  const uint32_t index = section ? uint32_t(output.sectionIndex.find(name)->second) : 0;
  if (section == nullptr) {
    PlaceEmptySection(output, name, block, page);
    ctx.record.placed.push_back({uint32_t(output.sections.size() - 1), block.name, page});
    return Status::Ok;
  }

  const uint32_t nextFree = block.nextFree == 0 ? block.origin : block.nextFree;
  uint32_t start = nextFree;
  if (section->IsPageAligned()) start = AlignUpToPage(uint16_t(start));
  // A full block that ends at 0x10000 has nextFree 0x10000, whose low 16
  // bits align to 0: the test of nextFree itself refuses it.
  const uint32_t end = block.End();
  if (nextFree >= end || start >= end || uint64_t(start) + section->size > end) {
    // A section's start must lie inside the block, so even an empty one
    // needs one word of room. Alignment never moves the start back, except
    // that a full block's 0x10000 aligns to 0 in 16 bits.
    const uint64_t from = start < nextFree ? nextFree : start;
    const uint64_t last = from + (section->size == 0 ? 1 : section->size);
    ctx.record.overflow = AllocationOverflow{index, block.name, page, uint32_t(from), uint32_t(last - block.origin)};
    ctx.diag.fatal(">>fatal error: unable to allocate section %s in %s\n", section->name.c_str(), block.name.c_str());
    return Status::SectionDoesNotFit;
  }

  const uint16_t symbolAddress = SymbolAddress(block, start);
  // A range error is reported and counted, and placement goes on.
  AdjustSectionRelative(ctx, *section, symbolAddress);
  for (FileSymbol* symbol : section->symbols) {
    symbol->entry.n_value = int32_t(uint32_t(symbol->entry.n_value) + symbolAddress);
  }
  section->runAddress = uint16_t(section->runAddress + start);
  section->loadAddress = uint16_t(section->loadAddress + symbolAddress);
  // No wrap-around: a section ending at 0x10000 leaves the block full.
  block.nextFree = start + section->size;
  section->page = uint8_t(page);
  ctx.record.placed.push_back({index, block.name, page});
  return Status::Ok;
}

Status AllocateUnplacedSections(Ctx& ctx) {
  if (!ctx.outputFile) return Status::Ok;
  const DefaultTargets targets = FindDefaultTargets(ctx);
  SectionTable& sections = ctx.outputFile->sections;
  for (size_t i = 0; i < sections.size(); ++i) {
    const std::string name = sections[i]->name;
    if (HasSectionRule(ctx, name)) continue;
    if (ctx.config.warnUnplacedSections) {
      ctx.diag.warning(">>warning: creating output section \"%s\" without SECTIONS directive\n", name.c_str());
    }
    // Initialised data goes after the code; text itself must have a rule.
    const uint16_t flags = sections[i]->flags;
    const BlockOnPage* target = nullptr;
    if (flags & STYP_DATA) {
      target = &targets.text;
    } else if (flags & STYP_BSS) {
      target = &targets.bss;
    }
    if (target == nullptr || target->block == nullptr) {
      ctx.diag.fatal(">>fatal : no address specified for section \"%s\"\n", name.c_str());
      return Status::NoAddress;
    }
    const Status status = AllocateSection(ctx, name, target->block, target->page);
    if (status != Status::Ok) return status;
  }
  return Status::Ok;
}

bool HasSectionRule(const Ctx& ctx, const std::string& name) {
  for (const auto& rule : ctx.memory->rules) {
    if (rule->sectionName == name) return true;
  }
  return false;
}

}  // namespace qrx
