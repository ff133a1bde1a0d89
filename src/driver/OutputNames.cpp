#include "driver/OutputNames.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "base/Diagnostics.h"

namespace qrx {

namespace {

// A name stands for a file by the file it reaches: symbolic links followed,
// so that a link or a second hard link to an input is seen as that input.
struct FileIdentity {
  std::string name;
  std::optional<std::pair<dev_t, ino_t>> node;  // absent when nothing is there yet

  // Two names that reach no file yet are the same only when spelled alike,
  // as the map's name is when the output's name already ends in ".map".
  bool Same(const FileIdentity& other) const {
    if (node && other.node) return *node == *other.node;
    if (!node && !other.node) return name == other.name;
    return false;
  }
};

FileIdentity Identify(const std::string& name) {
  FileIdentity identity{name, std::nullopt};
  struct stat st {};
  if (stat(name.c_str(), &st) == 0) identity.node = std::make_pair(st.st_dev, st.st_ino);
  return identity;
}

struct ReadFile {
  FileIdentity identity;
  bool isCommandFile;
};

// The files the link has read: the object files in list order, then the
// command file, also when -M left it unread, since it is the user's all the
// same. Only those that exist can be overwritten.
std::vector<ReadFile> FilesRead(const LinkContext& ctx) {
  std::vector<ReadFile> files;
  for (const std::string& name : ctx.config.objectFileNames) {
    FileIdentity identity = Identify(name);
    if (identity.node) files.push_back({std::move(identity), false});
  }
  if (!ctx.config.commandFileName.empty()) {
    FileIdentity identity = Identify(ctx.config.commandFileName);
    if (identity.node) files.push_back({std::move(identity), true});
  }
  return files;
}

const ReadFile* FirstMatch(const std::vector<ReadFile>& files, const FileIdentity& written) {
  for (const ReadFile& file : files)
    if (written.Same(file.identity)) return &file;
  return nullptr;
}

}  // namespace

Status CheckOutputNames(LinkContext& ctx) {
  const std::string& outputName = ctx.config.outputFileName;
  const std::string* mapName = ctx.config.generateMap ? &ctx.config.mapFileName : nullptr;
  const std::vector<ReadFile> files = FilesRead(ctx);
  const FileIdentity output = Identify(outputName);
  bool safe = true;
  if (const ReadFile* match = FirstMatch(files, output)) {
    if (match->isCommandFile)
      ctx.diag.fatal(">>fatal error : Output file %s would overwrite linker command file %s\n", outputName.c_str(),
                     match->identity.name.c_str());
    else
      ctx.diag.fatal(">>fatal error : Output file %s would overwrite input file %s\n", outputName.c_str(),
                     match->identity.name.c_str());
    safe = false;
  }
  if (mapName) {
    const FileIdentity map = Identify(*mapName);
    if (const ReadFile* match = FirstMatch(files, map)) {
      if (match->isCommandFile)
        ctx.diag.fatal(">>fatal error : Map file %s would overwrite linker command file %s\n", mapName->c_str(),
                       match->identity.name.c_str());
      else
        ctx.diag.fatal(">>fatal error : Map file %s would overwrite input file %s\n", mapName->c_str(),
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
// else the same path once spelled alike ("./x" and "x").
bool SameTarget(const std::string& a, const std::string& b) {
  if (Identify(a).Same(Identify(b))) return true;
  std::error_code error;
  const std::filesystem::path x = std::filesystem::weakly_canonical(std::filesystem::absolute(a, error), error);
  if (error) return false;
  const std::filesystem::path y = std::filesystem::weakly_canonical(std::filesystem::absolute(b, error), error);
  return !error && x == y;
}

Status CheckReportNames(LinkContext& ctx) {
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
      ctx.diag.fatal(">>fatal error : %s file %s would overwrite %s %s\n", report.what, name,
                     match->isCommandFile ? "linker command file" : "input file", match->identity.name.c_str());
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
