// The library search on hand-made symbol tables: which members it takes,
// for what and in which order, whatever order it finds them in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "coff/ObjectModel.h"
#include "link/LibrarySearch.h"

namespace qrx {
namespace {

// One line of a hand-made symbol table, used for object files and library members alike. A
// positive section number is a real section, -1 is absolute and -2 is debugging.
struct Entry {
  std::string name;
  int16_t scnum;  // 0: a reference
  uint8_t sclass = C_EXT;
};

// Section number 0 is tested first, so it makes a reference whatever the class. A C_EXT entry in
// section -2 still comes out as a definition here; telling it from a usable one is left to RoleOf.
EntryKind KindOf(const Entry& e) {
  if (e.scnum == 0) return EntryKind::Reference;
  if (e.sclass == C_EXT) return EntryKind::Definition;
  if (e.sclass == C_EXTDEF) return EntryKind::Reference;
  return EntryKind::Local;
}

// Tests describe object files and libraries in link order, then call Search once and compare its
// text. Object files carry full symbol records, while members have just the scanned entries that
// the search tables are made from.
class LibrarySearchTest : public ::testing::Test {
 protected:
  // An object file of the link with these entries.
  void Object(const std::string& name, const std::vector<Entry>& entries) {
    auto file = std::make_unique<ObjectFile>();
    file->fileName = name;
    file->symbolRecords.reserve(entries.size());
    for (const Entry& e : entries) {
      FileSymbol& symbol = file->symbolRecords.emplace_back();
      symbol.entry.n_scnum = e.scnum;
      symbol.entry.n_sclass = e.sclass;
      symbol.kind = KindOf(e);
      names_.push_back(std::make_unique<std::string>(e.name));
      symbol.name = *names_.back();
    }
    // Comes after the loop, so that the records are complete and their array does not grow any
    // more.
    file->ListSymbolRecords();
    objects_.push_back(std::move(file));
  }
  // A library with members, each a name and its entries.
  void Library(const std::string& path, const std::vector<std::pair<std::string, std::vector<Entry>>>& members,
               bool whole = false) {
    SearchedLibrary& library = libraries_.emplace_back();
    library.path = path;
    library.whole = whole;
    // Members are numbered across all libraries in `symbols_`: if one.a has three members, the
    // next library starts at 3.
    library.firstMember = symbols_.size();
    for (const auto& [name, entries] : members) {
      names_.push_back(std::make_unique<std::string>(name));
      library.memberNames.push_back(*names_.back());
      std::vector<ScannedSymbol>& symbols = symbols_.emplace_back();
      for (const Entry& e : entries) {
        names_.push_back(std::make_unique<std::string>(e.name));
        symbols.push_back({*names_.back(), e.scnum, e.sclass, KindOf(e)});
      }
    }
  }
  // The members linked, as "LIBRARY(MEMBER) symbol <- neededBy".
  std::vector<std::string> Search(const std::vector<SearchRoot>& roots = {}) {
    // Feeds each member's entries through RoleOf into the tables, runs the search and formats its
    // result. A member the search returns is numbered within its own library, which is why it
    // indexes that library's memberNames.
    std::vector<const ObjectFile*> objects;
    for (const auto& file : objects_) objects.push_back(file.get());
    std::vector<std::string> linked;
    // The members' tables, in two parts as two threads would fill them.
    LibrarySymbols symbols;
    // With five members, 0 and 1 go to the first part and 2 to 4 to the second. With one member
    // half is 0, so the first part stays empty and the second takes it.
    const size_t half = symbols_.size() / 2;
    symbols.Split({0, half});
    for (size_t m = 0; m < symbols_.size(); ++m) {
      LibrarySymbols::Part& part = symbols.PartAt(m < half ? 0 : 1);
      for (const ScannedSymbol& symbol : symbols_[m]) {
        EntryRole role;
        if (RoleOf(symbol, role)) part.Add(symbol.name, role);
      }
      // Called for a member without entries too, otherwise the members after it would be counted
      // one too low.
      part.EndMember();
    }
    for (const LinkedMember& m : SearchLibraries(objects, libraries_, symbols, roots))
      linked.push_back(libraries_[m.library].path + "(" + std::string(libraries_[m.library].memberNames[m.member]) +
                       ") " + m.symbol + " <- " + m.neededBy);
    return linked;
  }

  // Each string has its own allocation: short strings keep their characters inside the object, so
  // a plain vector of strings would move them on growth and break the names that point at them.
  std::vector<std::unique_ptr<std::string>> names_;
  std::vector<std::unique_ptr<ObjectFile>> objects_;
  std::vector<SearchedLibrary> libraries_;
  std::vector<std::vector<ScannedSymbol>> symbols_;
};

using Linked = std::vector<std::string>;

// Names match whatever their case, and the result keeps the spelling of the one who asked. As
// alpha.obj is not taken, its need for beta does not count and nothing comes from two.a.
TEST_F(LibrarySearchTest, TakesTheFirstLibraryAndMemberForEachNameInLinkOrder) {
  Object("main.obj", {{"main", 1}, {"Alpha", 0}});
  Library("one.a", {{"late.obj", {{"late", 1}, {"ALPHA", 1}}},
                    {"gamma.obj", {{"gamma", 1}}},
                    {"alpha.obj", {{"alpha", 1}, {"beta", 0}}}});
  Library("two.a", {{"beta.obj", {{"beta", 1}, {"Gamma", 0}}}, {"alpha2.obj", {{"alpha", 1}}}});
  // late.obj is the first member of the first library to define alpha.
  EXPECT_EQ(Search(), (Linked{"one.a(late.obj) Alpha <- main.obj"}));
}

// main.obj needs Alpha from one.a, alpha.obj needs beta from two.a, and beta.obj needs Gamma from
// one.a again. A single pass over the libraries in order would miss gamma.obj.
TEST_F(LibrarySearchTest, FollowsReferencesAcrossLibrariesUntilNothingChanges) {
  Object("main.obj", {{"main", 1}, {"Alpha", 0}});
  Library("one.a", {{"gamma.obj", {{"gamma", 1}}}, {"alpha.obj", {{"alpha", 1}, {"beta", 0}}}});
  Library("two.a", {{"beta.obj", {{"beta", 1}, {"Gamma", 0}}}, {"alpha2.obj", {{"alpha", 1}}}});
  // Found in the order alpha, beta, gamma; linked by library, then member.
  EXPECT_EQ(Search(), (Linked{"one.a(gamma.obj) Gamma <- two.a(beta.obj)", "one.a(alpha.obj) Alpha <- main.obj",
                              "two.a(beta.obj) beta <- one.a(alpha.obj)"}));
}

// Four members each offer one name in a different way, and just the absolute one is accepted. The
// names a, b and c are then met by section.obj, which is listed once, under the first of them.
TEST_F(LibrarySearchTest, OnlyDefinitionsInASectionOrAbsoluteOfferAName) {
  Object("main.obj", {{"main", 1}, {"a", 0}, {"b", 0}, {"c", 0}, {"d", 0}});
  Library("lib.a", {{"debug.obj", {{"a", -2}}},
                    {"static.obj", {{"b", 1, C_STAT}}},
                    {"extdef.obj", {{"c", 0, C_EXTDEF}}},
                    {"absolute.obj", {{"d", -1}}},
                    {"section.obj", {{"a", 1}, {"b", 1}, {"c", 1}}}});
  EXPECT_EQ(Search(), (Linked{"lib.a(absolute.obj) d <- main.obj", "lib.a(section.obj) a <- main.obj"}));
}

// The definition comes in a later object file and in another case, yet it satisfies main.obj, so
// all object files must be taken in before a library is asked.
TEST_F(LibrarySearchTest, ANameDefinedByAnyObjectFileIsNotUndefined) {
  Object("main.obj", {{"main", 1}, {"later", 0}});
  Object("later.obj", {{"LATER", 1}});
  Library("lib.a", {{"later.obj", {{"later", 1}}}});
  EXPECT_EQ(Search(), Linked{});
}

// A root acts like a reference whose second string stands in the neededBy place. Neither the root
// "missing" nor the reference "nowhere" yields a line or stops the search.
TEST_F(LibrarySearchTest, RootsPullAndNamesNothingDefinesAreLeft) {
  Object("main.obj", {{"main", 1}});
  Library("lib.a", {{"entry.obj", {{"entry", 1}}}, {"extra.obj", {{"extra", 1}, {"nowhere", 0}}}});
  EXPECT_EQ(Search({{"ENTRY", "-e"}, {"extra", "--undefined"}, {"missing", "--undefined"}}),
            (Linked{"lib.a(entry.obj) ENTRY <- -e", "lib.a(extra.obj) extra <- --undefined"}));
}

TEST_F(LibrarySearchTest, AWholeLibraryLinksEveryMemberAndItsNeeds) {
  Object("main.obj", {{"main", 1}});
  Library("lib.a", {{"x.obj", {{"x", 1}}}, {"y.obj", {{"y", 1}}}});
  Library("all.a", {{"a.obj", {{"a", 1}, {"y", 0}}}, {"b.obj", {}}}, true);
  EXPECT_EQ(Search(), (Linked{"lib.a(y.obj) y <- all.a(a.obj)", "all.a(a.obj)  <- --whole-library",
                              "all.a(b.obj)  <- --whole-library"}));
}

// After p has brought the member in, q is already met, and the member's own reference to main is
// met by main.obj.
TEST_F(LibrarySearchTest, AMemberIsLinkedOnceWhateverItOffers) {
  Object("main.obj", {{"main", 1}, {"p", 0}, {"q", 0}});
  Library("lib.a", {{"pq.obj", {{"p", 1}, {"q", 1}, {"main", 0}}}});
  EXPECT_EQ(Search(), (Linked{"lib.a(pq.obj) p <- main.obj"}));
}

}  // namespace
}  // namespace qrx
