#include "driver/OutputNames.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "base/Diagnostics.h"
#include "base/FileWriting.h"

namespace qrx {

namespace {

// A name stands for a file by the file it reaches: symbolic links followed,
// so that a link or a second hard link to an input is seen as that input.
struct FileIdentity {
  std::string name;
  std::optional<std::pair<dev_t, ino_t>> node;  // absent when nothing is there yet
  // Where the name leads, symbolic links followed to their end also when
  // that is missing, as an absolute path spelled plainly.
  std::filesystem::path target;

  // Two names that reach no file yet are the same when they lead to one
  // place: spelled alike, as the map's name is when the output's name
  // already ends in ".map", or a dangling link and its target.
  bool Same(const FileIdentity& other) const {
    if (node && other.node) return *node == *other.node;
    if (!node && !other.node) return name == other.name || (!target.empty() && target == other.target);
    return false;
  }
};

// A file that is read exists, and an existing file is told apart by its
// node alone, so only a name that is written needs its path resolved: that
// costs a readlink per path component, which a link of a thousand inputs
// would otherwise pay for every one of them, twice.
enum class Resolve { NodeOnly, Target };

FileIdentity Identify(const std::string& name, Resolve resolve = Resolve::Target) {
  FileIdentity identity{name, std::nullopt, {}};
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) identity.node = std::make_pair(st.st_dev, st.st_ino);
  if (resolve == Resolve::NodeOnly) return identity;
  std::error_code error;
  std::filesystem::path target = std::filesystem::absolute(FollowSymbolicLinks(name), error);
  if (!error) target = std::filesystem::weakly_canonical(target, error);
  if (!error) identity.target = std::move(target);
  return identity;
}

enum class ReadKind { ObjectFile, CommandFile, ResponseFile };

const char* Noun(ReadKind kind) {
  switch (kind) {
    case ReadKind::CommandFile:
      return "linker command file";
    case ReadKind::ResponseFile:
      return "response file";
    case ReadKind::ObjectFile:
      break;
  }
  return "input file";
}

struct ReadFile {
  FileIdentity identity;
  ReadKind kind;
};

// The files the link has read: the object files in list order, the command
// file, also when -M left it unread, since it is the user's all the same,
// then every response file. Only those that exist can be overwritten.
std::vector<ReadFile> FilesRead(const Ctx& ctx) {
  std::vector<ReadFile> files;
  auto add = [&files](const std::string& name, ReadKind kind) {
    FileIdentity identity = Identify(name, Resolve::NodeOnly);
    if (identity.node) files.push_back({std::move(identity), kind});
  };
  for (const std::string& name : ctx.config.objectFileNames) add(name, ReadKind::ObjectFile);
  // The libraries as found once read, and as named before: a name that
  // --library must look for is not a file yet.
  for (const LibraryRecord& library : ctx.record.libraries) add(library.path, ReadKind::ObjectFile);
  for (const LibraryRequest& library : ctx.config.libraries)
    if (!library.search) add(library.name, ReadKind::ObjectFile);
  if (!ctx.config.commandFileName.empty()) add(ctx.config.commandFileName, ReadKind::CommandFile);
  for (const std::string& name : ctx.config.responseFileNames) add(name, ReadKind::ResponseFile);
  return files;
}

const ReadFile* FirstMatch(const std::vector<ReadFile>& files, const FileIdentity& written) {
  for (const ReadFile& file : files)
    if (written.Same(file.identity)) return &file;
  return nullptr;
}

}  // namespace

Status CheckOutputNames(Ctx& ctx) {
  const std::string& outputName = ctx.config.outputFileName;
  const std::string* mapName = ctx.config.generateMap ? &ctx.config.mapFileName : nullptr;
  const std::vector<ReadFile> files = FilesRead(ctx);
  const FileIdentity output = Identify(outputName);
  bool safe = true;
  if (const ReadFile* match = FirstMatch(files, output)) {
    ctx.diag.fatal(">>fatal error : Output file %s would overwrite %s %s\n", outputName.c_str(), Noun(match->kind),
                   match->identity.name.c_str());
    safe = false;
  }
  if (mapName) {
    const FileIdentity map = Identify(*mapName);
    if (const ReadFile* match = FirstMatch(files, map)) {
      ctx.diag.fatal(">>fatal error : Map file %s would overwrite %s %s\n", mapName->c_str(), Noun(match->kind),
                     match->identity.name.c_str());
      safe = false;
    } else if (map.Same(output)) {
      ctx.diag.fatal(">>fatal error : Map file %s would overwrite output file %s\n", mapName->c_str(),
                     outputName.c_str());
      safe = false;
    }
  }
  return safe ? Status::Ok : Status::OutputOverwritesFile;
}

// Whether two names would write one file: the same file when it exists,
// else the same place once links are followed and the paths spelled alike
// ("./x" and "x").
bool SameTarget(const std::string& a, const std::string& b) { return Identify(a).Same(Identify(b)); }

Status CheckReportNames(Ctx& ctx) {
  const std::string& outputName = ctx.config.outputFileName;
  const std::string* mapName = ctx.config.generateMap ? &ctx.config.mapFileName : nullptr;
  const std::vector<ReadFile> files = FilesRead(ctx);
  struct Written {
    const char* what;  // as a message begins it
    const char* noun;  // as a message names it later
    std::string name;
  };
  std::vector<Written> reports;
  if (!ctx.config.reports.reportFile.empty()) reports.push_back({"Report", "report", ctx.config.reports.reportFile});
  if (!ctx.config.reports.reportHtmlFile.empty())
    reports.push_back({"HTML report", "HTML report", ctx.config.reports.reportHtmlFile});
  if (!ctx.config.reports.dependencyFile.empty())
    reports.push_back({"Dependency", "dependency", ctx.config.reports.dependencyFile});
  bool safe = true;
  for (size_t i = 0; i < reports.size(); ++i) {
    const Written& report = reports[i];
    const FileIdentity identity = Identify(report.name);
    const char* name = report.name.c_str();
    const Written* earlier = nullptr;
    for (size_t j = 0; j < i && earlier == nullptr; ++j)
      if (SameTarget(report.name, reports[j].name)) earlier = &reports[j];
    if (const ReadFile* match = FirstMatch(files, identity)) {
      ctx.diag.fatal(">>fatal error : %s file %s would overwrite %s %s\n", report.what, name, Noun(match->kind),
                     match->identity.name.c_str());
    } else if (SameTarget(report.name, outputName)) {
      ctx.diag.fatal(">>fatal error : %s file %s would overwrite output file %s\n", report.what, name,
                     outputName.c_str());
    } else if (mapName && SameTarget(report.name, *mapName)) {
      ctx.diag.fatal(">>fatal error : %s file %s would overwrite map file %s\n", report.what, name, mapName->c_str());
    } else if (earlier != nullptr) {
      ctx.diag.fatal(">>fatal error : %s file %s would overwrite %s file %s\n", report.what, name, earlier->noun,
                     earlier->name.c_str());
    } else {
      continue;
    }
    safe = false;
  }
  return safe ? Status::Ok : Status::OutputOverwritesFile;
}

}  // namespace qrx
