// Writing a finished file, for the executable, the map and the reports alike.
#pragma once

#include <sys/stat.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qrx {

enum class WriteStatus { Written, CannotCreate, WriteFailed };

// When a file written whole takes the place of the old one under its name.
enum class Replace {
  WhenFinished,   // as soon as Finish has found it complete
  WhenCommitted,  // only on Commit, so that it can wait for other files
};

// A file written from front to back in pieces, so that a large text need not
// be held whole before it goes out.
//
// A regular file, or a name that leads to nothing yet, is replaced whole:
// the text goes to a new file beside it (beside the target of a symbolic
// link, followed to its end even when that is missing), which takes the
// name by rename once complete. Until then, and whenever the writing fails,
// the old file stays as it was; a second hard link to it keeps the old
// text; a reader sees either the old or the new file, never a mix. The new
// file is removed after a failure, when the writer is dropped before
// Finish or Commit, and on SIGINT, SIGTERM or SIGHUP (see
// RemoveTemporaryFilesOnSignals).
//
// Anything else, a device, a FIFO or /dev/stdout, is written in place and
// in order, and never deleted. So is a file in a folder where no new file
// can be made (the old file must then be writable): it is cut to its new
// length at the end, and a partial one is removed, but only when the name
// still leads to the regular file that was opened.
class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  // False when the file cannot be created.
  bool Open(const std::string& path, Replace replace = Replace::WhenFinished);
  // Once one write has failed, the rest are not tried.
  void Append(const void* data, size_t size);
  void Append(const std::string& text) { Append(text.data(), text.size()); }
  // Whether Leave and WriteAt may be used: the file opened is a regular one,
  // which can be written at any place.
  bool CanWriteAt() const { return fd_ >= 0 && known_ && S_ISREG(opened_.st_mode); }
  // Leaves a stretch of `size` bytes after what has been appended, to be
  // filled with WriteAt; what is appended next goes after it. Returns where
  // the stretch starts. Every byte of it must be written before Finish.
  uint64_t Leave(size_t size);
  // Writes into a stretch that Leave left. Calls for different bytes may
  // come from several threads at once.
  void WriteAt(uint64_t offset, const void* data, size_t size);
  // Closes the file. Written: complete, and in place under its name unless
  // it waits for Commit.
  WriteStatus Finish();
  // Puts a file that Finish found complete in the old one's place. False
  // when that fails (the new file is then removed).
  bool Commit();
  // The bytes written so far.
  uint64_t Size() const { return written_; }

 private:
  void Discard();
  void RemoveTemporary();

  std::string path_;
  std::string target_;     // what the name leads to, symbolic links followed
  std::string temporary_;  // the new file beside the target; empty when in place
  int slot_ = -1;          // where the signal handlers find `temporary_`
  Replace replace_ = Replace::WhenFinished;
  bool pending_ = false;  // finished, waiting for Commit
  int fd_ = -1;
  bool failed_ = false;
  std::atomic<bool> failedAt_{false};  // a write into a stretch failed
  size_t written_ = 0;
  bool known_ = false;  // whether `opened_` describes what was opened
  struct stat opened_ {};
};

// Creates or replaces `path` and writes all `size` bytes of `data`, with the
// guarantees of FileWriter.
WriteStatus WriteWholeFile(const std::string& path, const void* data, size_t size);

// The name that `path` finally leads to: each symbolic link replaced by its
// target, relative targets taken from the link's folder, also when the last
// target does not exist. `special` is set when the chain passes through
// /dev or /proc, whose links (such as /dev/stdout) stand for open files
// rather than names.
std::string FollowSymbolicLinks(const std::string& path, bool* special = nullptr);

// Installs handlers for SIGINT, SIGTERM and SIGHUP that remove every new
// file that has not yet taken its name, then end the process by the same
// signal. For the linker's main: a library leaves signals to its caller.
void RemoveTemporaryFilesOnSignals();

// For tests: the new files not yet in place, as the handlers would see them.
size_t PendingTemporaryFiles();

}  // namespace qrx
