// Writing a finished file, for the executable, the map and the reports alike.
#pragma once

#include <sys/stat.h>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qrx {

enum class WriteStatus { Written, CannotCreate, WriteFailed };

// A file written from front to back in pieces, so that a large text need not
// be held whole before it goes out. Open creates or truncates the file;
// Finish closes it. After a failed write (a short write, or an error
// reported only at close) the partial file is removed, and so is a file that
// is dropped before Finish, but only when the name still leads to the
// regular file that was opened: a device node, a symbolic link or a file
// swapped in under the name meanwhile is never deleted.
class FileWriter {
 public:
  FileWriter() = default;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  // False when the file cannot be created.
  bool Open(const std::string& path);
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
  WriteStatus Finish();

 private:
  void Discard();

  std::string path_;
  int fd_ = -1;
  bool failed_ = false;
  std::atomic<bool> failedAt_{false};  // a write into a stretch failed
  size_t written_ = 0;
  bool known_ = false;  // whether `opened_` describes what was opened
  struct stat opened_ {};
};

// Creates or truncates `path` and writes all `size` bytes of `data`, with the
// guarantees of FileWriter.
WriteStatus WriteWholeFile(const std::string& path, const void* data, size_t size);

}  // namespace qrx
