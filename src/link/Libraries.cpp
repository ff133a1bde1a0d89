#include "link/Libraries.h"

#include <sys/stat.h>
#include <algorithm>
#include <atomic>
#include <memory>
#include <new>

#include "base/Diagnostics.h"
#include "base/Parallel.h"
#include "base/Status.h"
#include "coff/Archive.h"
#include "coff/ObjectReader.h"
#include "link/LibrarySearch.h"
#include "link/LinkerSymbols.h"

namespace qrx {

namespace {

bool IsFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Runs work(i) for every i below `count`, on several threads when there is
// enough to share. Each i is one independent piece, so the result does not
// depend on which thread took which.
template <class Work>
void ForEachPiece(size_t count, size_t piecesPerThread, Work&& work) {
  constexpr size_t kMostThreads = 8;
  const size_t threads = std::min({UsableCores(), count / piecesPerThread, kMostThreads});
  if (threads < 2) {
    for (size_t i = 0; i < count; ++i) work(i);
    return;
  }
  std::atomic<size_t> next{0};
  ParallelFor(threads, [&](size_t) {
    for (size_t i; (i = next.fetch_add(1)) < count;) work(i);
  });
}

// The libraries as named, found and read, each once: a library named again
// adds nothing, except that --whole-library marks it whole.
Status ReadLibraries(Ctx& ctx, const std::vector<LibraryRequest>& requests, std::vector<Library>& libraries,
                     std::vector<bool>& whole) {
  for (const LibraryRequest& request : requests) {
    std::string path = request.name;
    if (request.search) {
      path = FindLibrary(request.name, ctx.config.libraryPaths);
      if (path.empty()) {
        std::string searched;
        for (const std::string& folder : ctx.config.libraryPaths)
          searched += (searched.empty() ? "\"" : ", \"") + folder + "\"";
        if (searched.empty()) searched = "no folder (no --library-path was given)";
        ctx.diag.fatal(">>fatal error: Cannot find library \"%s\": no %s, lib%s.a or %s.lib in %s\n",
                       request.name.c_str(), request.name.c_str(), request.name.c_str(), request.name.c_str(),
                       searched.c_str());
        return Status::LibraryNotFound;
      }
    }
    size_t known = 0;
    while (known < libraries.size() && libraries[known].path != path) ++known;
    if (known < libraries.size()) {
      if (request.whole) whole[known] = true;
      continue;
    }
    Library& library = libraries.emplace_back();
    whole.push_back(request.whole);
    std::string problem;
    try {
      problem = LoadLibrary(path, library);
    } catch (const std::bad_alloc&) {
      problem = "not enough memory to read it";
    }
    if (!problem.empty()) {
      ctx.diag.fatal(">>fatal error: Unable to read library \"%s\": %s\n", path.c_str(), problem.c_str());
      return Status::CannotReadLibrary;
    }
  }
  return Status::Ok;
}

// A member of one of the libraries, counted over all of them in order.
struct MemberAt {
  uint32_t library;
  uint32_t member;
};

// Reads every member's symbol table into `symbols`, on several threads that
// each take a stretch of the members in order. The first member in library
// order that is not a readable object file is reported as the reader
// reports a file.
Status ScanMembers(Ctx& ctx, const std::vector<Library>& libraries, const std::vector<bool>& whole,
                   std::vector<SearchedLibrary>& searched, LibrarySymbols& symbols) {
  std::vector<MemberAt> members;
  searched.resize(libraries.size());
  for (size_t l = 0; l < libraries.size(); ++l) {
    const ArchiveLayout& layout = libraries[l].layout;
    searched[l].path = libraries[l].path;
    searched[l].whole = whole[l];
    searched[l].firstMember = members.size();
    searched[l].memberNames.reserve(layout.members.size());
    for (size_t m = 0; m < layout.members.size(); ++m) {
      searched[l].memberNames.push_back(layout.members[m].name);
      members.push_back({uint32_t(l), uint32_t(m)});
    }
  }
  // Measured on 10,000 members of 400 bytes: a stretch of fewer than a
  // thousand members does not pay for its thread.
  constexpr size_t kMembersPerThread = 1024;
  constexpr size_t kMostThreads = 8;
  const size_t threads =
      std::max<size_t>(1, std::min({UsableCores(), members.size() / kMembersPerThread, kMostThreads}));
  std::vector<size_t> firsts(threads);
  for (size_t k = 0; k < threads; ++k) firsts[k] = members.size() * k / threads;
  symbols.Split(firsts);
  struct Failure {
    size_t member = SIZE_MAX;  // the first member of the stretch that is not an object file
    std::string reason;
  };
  std::vector<Failure> failures(threads);
  ParallelFor(threads, [&](size_t k) {
    LibrarySymbols::Part& part = symbols.PartAt(k);
    std::vector<ScannedSymbol> scanned;
    const size_t end = k + 1 < threads ? firsts[k + 1] : members.size();
    try {
      size_t bytes = 0;
      for (size_t i = firsts[k]; i < end; ++i) bytes += libraries[members[i].library].MemberSize(members[i].member);
      part.Reserve(bytes);
      for (size_t i = firsts[k]; i < end; ++i) {
        const Library& library = libraries[members[i].library];
        const size_t m = members[i].member;
        if (!ScanObjectSymbols(library.MemberData(m), library.MemberSize(m), scanned, &failures[k].reason)) {
          failures[k].member = i;
          return;
        }
        for (const ScannedSymbol& symbol : scanned) {
          EntryRole role;
          if (RoleOf(symbol, role)) part.Add(symbol.name, role);
        }
        part.EndMember();
      }
    } catch (const std::bad_alloc&) {
      failures[k].member = firsts[k];
      failures[k].reason = "not enough memory to read it";
    }
  });
  for (const Failure& failure : failures) {
    if (failure.member == SIZE_MAX) continue;
    const Library& library = libraries[members[failure.member].library];
    const std::string name =
        MemberPrintedName(library.path, library.layout.members[members[failure.member].member].name);
    ctx.record.objectFileErrors.push_back({name, failure.reason});
    ctx.diag.fatal(">>fatal error: Unable to read file \"%s\"\n", name.c_str());
    return Status::CannotReadObject;
  }
  return Status::Ok;
}

// Decodes the linked members, read again from their libraries on several
// threads, and appends them to the input files in link order; each must fit
// what the files before it leave of the link's words, as an object file
// must.
Status DecodeMembers(Ctx& ctx, const std::vector<Library>& libraries, const std::vector<LinkedMember>& linked) {
  constexpr size_t kMembersPerThread = 32;
  std::vector<std::unique_ptr<ObjectFile>> files(linked.size());
  std::vector<std::string> reasons(linked.size());
  ForEachPiece(linked.size(), kMembersPerThread, [&](size_t i) {
    const LinkedMember& member = linked[i];
    const Library& library = libraries[member.library];
    try {
      std::vector<uint8_t> bytes;
      if (library.ReadMember(member.member, bytes, reasons[i]))
        files[i] = DecodeObjectFile(std::move(bytes),
                                    MemberPrintedName(library.path, library.layout.members[member.member].name),
                                    kMaxLinkWords, &reasons[i]);
    } catch (const std::bad_alloc&) {
      files[i].reset();
      reasons[i] = "not enough memory to read it";
    }
  });
  uint64_t words = 0;
  for (const auto& input : ctx.inputFiles) words += WordsOf(*input);
  for (size_t i = 0; i < linked.size(); ++i) {
    const Library& library = libraries[linked[i].library];
    if (files[i] && WordsOf(*files[i]) > WordsLeft(words)) {
      files[i].reset();
      reasons[i] = "its sections hold more words than one link can take (" + std::to_string(kMaxLinkWords) + ")";
    }
    if (!files[i]) {
      const std::string name = MemberPrintedName(library.path, library.layout.members[linked[i].member].name);
      ctx.record.objectFileErrors.push_back({name, reasons[i]});
      ctx.diag.fatal(">>fatal error: Unable to read file \"%s\"\n", name.c_str());
      return Status::CannotReadObject;
    }
    words += WordsOf(*files[i]);
    ctx.inputFiles.push_back(std::move(files[i]));
  }
  return Status::Ok;
}

// The --trace-symbol lines of one name: every object file and member that
// defines or references it, in link order, and what the search did.
void TraceSymbol(Ctx& ctx, const std::string& name, size_t objectCount,
                 const std::vector<SearchedLibrary>& searched, const LibrarySymbols& symbols,
                 const std::vector<LinkedMember>& linked) {
  std::vector<std::string>& lines = ctx.record.traceLines;
  const size_t before = lines.size();
  const std::string prefix = ">>trace " + name + ": ";
  for (size_t f = 0; f < objectCount; ++f) {
    const ObjectFile& file = *ctx.inputFiles[f];
    bool defines = false, references = false;
    for (const FileSymbol* symbol : file.symbols) {
      if (symbol->isAux || !IsGlobalEntry(symbol->entry.n_sclass, symbol->kind) || !SameFoldedName(symbol->name, name))
        continue;
      defines |= symbol->kind == EntryKind::Definition;
      references |= symbol->kind == EntryKind::Reference;
    }
    if (defines) lines.push_back(prefix + "defined in " + file.fileName);
    if (references) lines.push_back(prefix + "referenced in " + file.fileName);
  }
  for (size_t l = 0; l < searched.size(); ++l) {
    for (size_t m = 0; m < searched[l].memberNames.size(); ++m) {
      bool defines = false, references = false;
      symbols.ForEach(searched[l].firstMember + m, [&](std::string_view entry, EntryRole role) {
        if (!SameFoldedName(entry, name)) return;
        defines |= role != EntryRole::References;
        references |= role == EntryRole::References;
      });
      if (!defines && !references) continue;
      const LinkedMember* taken = nullptr;
      for (const LinkedMember& member : linked)
        if (member.library == l && member.member == m) taken = &member;
      const std::string printed = MemberPrintedName(searched[l].path, std::string(searched[l].memberNames[m]));
      std::string what;
      if (!taken) {
        what = " (not linked)";
      } else if (taken->symbol.empty()) {
        what = " (linked by " + taken->neededBy + ")";
      } else if (SameFoldedName(taken->symbol, name)) {
        what = " (linked for it, needed by " + taken->neededBy + ")";
      } else {
        what = " (linked for " + taken->symbol + ")";
      }
      if (defines) lines.push_back(prefix + "defined in " + printed + what);
      if (references) lines.push_back(prefix + "referenced in " + printed + what);
    }
  }
  if (lines.size() == before) lines.push_back(prefix + "neither defined nor referenced");
}

}  // namespace

std::string FindLibrary(const std::string& name, const std::vector<std::string>& folders) {
  if (name.find('/') != std::string::npos || IsFile(name)) return name;
  for (const std::string& folder : folders) {
    const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    for (const std::string& candidate : {base + name, base + "lib" + name + ".a", base + name + ".lib"})
      if (IsFile(candidate)) return candidate;
  }
  return {};
}

namespace {

// The libraries in the order named: those of the command line by where they
// were named among the object files, and the object files' names (the
// command file's included) that the reader found to be libraries, each in
// its place. A library named before the object file at i comes before it,
// one named after that file after it.
std::vector<LibraryRequest> LibrariesInOrder(const Config& config, const std::vector<size_t>& amongObjects) {
  if (amongObjects.empty()) return config.libraries;
  std::vector<std::pair<size_t, LibraryRequest>> ordered;
  for (const LibraryRequest& request : config.libraries) ordered.push_back({2 * request.objectsBefore, request});
  for (size_t i : amongObjects) ordered.push_back({2 * i + 1, {config.objectFileNames[i], false, false, i}});
  std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LibraryRequest> requests;
  for (auto& [key, request] : ordered) requests.push_back(std::move(request));
  return requests;
}

}  // namespace

Status LinkLibraries(Ctx& ctx, const std::vector<size_t>& librariesAmongObjects) {
  const Config& config = ctx.config;
  if (config.libraries.empty() && librariesAmongObjects.empty() && config.traceSymbols.empty()) return Status::Ok;
  ctx.record.librariesAmongObjects = librariesAmongObjects;
  std::vector<Library> libraries;
  std::vector<bool> whole;
  if (Status status = ReadLibraries(ctx, LibrariesInOrder(config, librariesAmongObjects), libraries, whole);
      status != Status::Ok)
    return status;
  std::vector<SearchedLibrary> searched;
  LibrarySymbols symbols;
  if (Status status = ScanMembers(ctx, libraries, whole, searched, symbols); status != Status::Ok) return status;
  // What is left to read is the members that are linked: the images go, and
  // a member is read again from its library's file when it is decoded.
  for (Library& library : libraries) library.ReleaseImage();

  std::vector<SearchRoot> roots;
  if (!config.entrySymbolName.empty()) roots.push_back({config.entrySymbolName, "-e"});
  for (const std::string& name : config.undefinedNames) roots.push_back({name, "--undefined"});
  std::vector<const ObjectFile*> objects;
  for (const auto& file : ctx.inputFiles) objects.push_back(file.get());
  const std::vector<LinkedMember> linked = SearchLibraries(objects, searched, symbols, roots);

  for (const Library& library : libraries)
    ctx.record.libraries.push_back(
        {library.path, ArchiveFormatName(library.layout.format), library.layout.members.size()});
  for (const LinkedMember& member : linked) {
    const std::string& path = libraries[member.library].path;
    const std::string& name = libraries[member.library].layout.members[member.member].name;
    ctx.record.linkedMembers.push_back({MemberPrintedName(path, name), path, name, member.symbol, member.neededBy});
  }
  const size_t objectCount = ctx.inputFiles.size();
  if (Status status = DecodeMembers(ctx, libraries, linked); status != Status::Ok) return status;
  for (const std::string& name : config.traceSymbols) TraceSymbol(ctx, name, objectCount, searched, symbols, linked);
  return Status::Ok;
}

}  // namespace qrx
