/*
 * Matches the blocks, sections, file contributions and globals of two links by key and records the
 * old and new figures of each match with their difference. CompareLinks runs Pair once for each of
 * the four lists, and the callback gets a null pointer for the side that lacks the item. The
 * WeightOf overloads then reduce a finished row to a size and a flag for sorting and filtering.
 * CheckGrowth tests limits against the block rows and keeps pointers into the Comparison, so that
 * object must outlive the checks and its block list must not change meanwhile.
 */
#include "diff/Comparison.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <utility>

namespace qrx {

namespace {

int64_t Abs(int64_t v) { return v < 0 ? -v : v; }

// Global names ignore letter case in a link, so a definition spelled
// differently in the new link is still the same symbol.
std::string Folded(const std::string& name) {
  std::string folded = name;
  // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
  for (char& c : folded) c = char(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

// Pairs the items of two lists by key: the new list's order first, then what
// only the old list holds, in its order.
template <typename T, typename Key, typename Each>
void Pair(const std::vector<T>& before, const std::vector<T>& after, Key key, Each each) {
  // The decltype operand is not evaluated, so calling front() here is fine even when the old list
  // is empty.
  std::map<decltype(key(before.front())), size_t> oldIndex;
  for (size_t i = 0; i < before.size(); ++i) oldIndex.emplace(key(before[i]), i);
  std::set<size_t> matched;
  for (const T& item : after) {
    auto found = oldIndex.find(key(item));
    // An old item is handed out once. With one old A and two new ones, the first new A is paired
    // and the second is reported as new only.
    if (found != oldIndex.end() && matched.insert(found->second).second) {
      each(&before[found->second], &item);
    } else {
      each(static_cast<const T*>(nullptr), &item);
    }
  }
  // Repeated old keys end up here as well: emplace kept the first index for a key, so later
  // duplicates are never matched.
  for (size_t i = 0; i < before.size(); ++i)
    if (!matched.count(i)) each(&before[i], static_cast<const T*>(nullptr));
}

}  // namespace

Comparison CompareLinks(const LinkFigures& before, const LinkFigures& after) {
  Comparison c;
  c.oldPath = before.path;
  c.newPath = after.path;

  // The page is part of the key, so blocks of one name on two pages stay separate rows.
  Pair(before.blocks, after.blocks, [](const BlockFigures& b) { return std::make_pair(b.page, b.name); },
       [&](const BlockFigures* o, const BlockFigures* n) {
         BlockChange& row = c.blocks.emplace_back();
         row.page = (n ? n : o)->page;
         row.name = (n ? n : o)->name;
         // The commas keep all the assignments under the one if; split into statements, the later
         // ones would dereference a null pointer.
         if (o) row.oldLength = o->length, row.oldUsed = o->used, row.oldFree = o->free;
         if (n) row.newLength = n->length, row.newUsed = n->used, row.newFree = n->free, row.newPercent = n->percentUsed;
         // A block with 120 words used in the new link alone gives 120, and in the old link alone
         // -120.
         row.delta = row.newUsed.value_or(0) - row.oldUsed.value_or(0);
       });

  // Keyed by name alone, so a section that went to another block or page is still one row with
  // both places in it.
  Pair(before.sections, after.sections, [](const SectionFigures& s) { return s.name; },
       [&](const SectionFigures* o, const SectionFigures* n) {
         SectionChange& row = c.sections.emplace_back();
         row.name = (n ? n : o)->name;
         if (o) row.oldLength = o->length, row.oldRunAddress = o->runAddress, row.oldBlock = o->block, row.oldPage = o->page;
         if (n) row.newLength = n->length, row.newRunAddress = n->runAddress, row.newBlock = n->block, row.newPage = n->page;
         row.delta = row.newLength.value_or(0) - row.oldLength.value_or(0);
       });

  Pair(before.files, after.files, [](const FileWords& f) { return std::make_pair(f.file, f.section); },
       [&](const FileWords* o, const FileWords* n) {
         FileChange& row = c.files.emplace_back();
         row.file = (n ? n : o)->file;
         row.section = (n ? n : o)->section;
         if (o) row.oldWords = o->words;
         if (n) row.newWords = n->words;
         row.delta = row.newWords.value_or(0) - row.oldWords.value_or(0);
       });

  // A global found in both links can land in moved, in resized, in both or in neither.
  Pair(before.globals, after.globals, [](const GlobalFigures& g) { return Folded(g.name); },
       [&](const GlobalFigures* o, const GlobalFigures* n) {
         if (!o) {
           c.added.push_back({n->name, n->value, n->section, n->span});
           return;
         }
         if (!n) {
           c.removed.push_back({o->name, o->value, o->section, o->span});
           return;
         }
         if (o->value != n->value || o->section != n->section)
           c.moved.push_back({n->name, o->value, n->value, o->section, n->section});
         // The optionals are compared, not the delta: an unknown span that became 0 is listed,
         // with a delta of 0.
         if (o->span != n->span)
           c.resized.push_back({n->name, o->span, n->span, n->span.value_or(0) - o->span.value_or(0)});
       });
  return c;
}

ChangeWeight WeightOf(const BlockChange& row) {
  return {Abs(row.delta), !row.oldUsed || !row.newUsed};
}

ChangeWeight WeightOf(const SectionChange& row) {
  const bool oneSide = !row.oldLength || !row.newLength;
  const bool otherBlock = row.oldBlock != row.newBlock || row.oldPage != row.newPage;
  int64_t words = Abs(row.delta);
  // The shift in address counts only when the length did not change. A section of equal length
  // moved from 100 to 132 weighs 32, while one that also grew by 4 weighs 4.
  if (words == 0 && row.oldRunAddress && row.newRunAddress) words = Abs(*row.newRunAddress - *row.oldRunAddress);
  // Placed on one side only: as good as a move to another block.
  const bool placedOnce = row.oldRunAddress.has_value() != row.newRunAddress.has_value();
  return {words, oneSide || otherBlock || (!oneSide && placedOnce)};
}

ChangeWeight WeightOf(const FileChange& row) { return {Abs(row.delta), !row.oldWords || !row.newWords}; }

// An unknown span weighs 0, but the flag still makes the row count as changed.
ChangeWeight WeightOf(const SymbolPresence& row) { return {row.span.value_or(0), true}; }

ChangeWeight WeightOf(const SymbolMove& row) {
  return {Abs(row.newValue - row.oldValue), row.oldSection != row.newSection};
}

ChangeWeight WeightOf(const SymbolResize& row) { return {Abs(row.delta), !row.oldSpan || !row.newSpan}; }

std::string BlockLabel(const Comparison& comparison, const BlockChange& block) {
  for (const BlockChange& other : comparison.blocks) {
    if (other.name == block.name && other.page != block.page) return std::to_string(block.page) + ":" + block.name;
  }
  return block.name;
}

std::vector<GrowthCheck> CheckGrowth(const Comparison& comparison, const std::vector<BlockLimit>& limits) {
  std::vector<GrowthCheck> checks;
  for (const BlockLimit& limit : limits) {
    GrowthCheck check;
    check.limit = limit;
    for (const BlockChange& block : comparison.blocks) {
      if (!limit.Names(int32_t(block.page), block.name)) continue;
      // The first block sets the growth even when negative, so deltas of -8 and -3 report -3
      // rather than the initial 0.
      if (check.blocks.empty() || block.delta > check.growth) check.growth = block.delta;
      check.blocks.push_back(&block);
      // Growth equal to the limit still holds, and a limit without words counts as 0. A limit that
      // matches no block stays held.
      if (block.delta > int64_t(limit.words.value_or(0))) check.held = false;
    }
    checks.push_back(std::move(check));
  }
  return checks;
}

}  // namespace qrx
