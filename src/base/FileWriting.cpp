#include "base/FileWriting.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

namespace qrx {

namespace {

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

bool WriteAllAt(int fd, const unsigned char* data, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, off_t(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += size_t(n);
  }
  return true;
}

void RemovePartialFile(const struct stat& opened, const std::string& path) {
  struct stat named {};
  if (!S_ISREG(opened.st_mode)) return;
  if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return;
  unlink(path.c_str());
}

}  // namespace

FileWriter::~FileWriter() { Discard(); }

bool FileWriter::Open(const std::string& path) {
  Discard();
  // An existing file is overwritten in place and cut to its new length at
  // the end: relinking rewrites files of much the same size, and dropping
  // all of an old file's pages only to take as many again costs more than
  // writing the file.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
  path_ = path;
  failed_ = false;
  failedAt_ = false;
  written_ = 0;
  // What was opened, to tell later whether deleting the name is safe.
  known_ = fstat(fd_, &opened_) == 0;
  // Only a regular file has a length to cut; truncation leaves a device or
  // a pipe as it is, too.
  if (!known_) {
    close(fd_);
    fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    return fd_ >= 0;
  }
  return true;
}

void FileWriter::Append(const void* data, size_t size) {
  if (fd_ < 0 || failed_) return;
  if (!WriteAll(fd_, static_cast<const unsigned char*>(data), size)) failed_ = true;
  written_ += size;
}

uint64_t FileWriter::Leave(size_t size) {
  const uint64_t start = written_;
  if (fd_ < 0 || failed_) return start;
  if (lseek(fd_, off_t(size), SEEK_CUR) < 0) failed_ = true;
  written_ += size;
  return start;
}

void FileWriter::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (fd_ < 0 || failed_ || failedAt_.load(std::memory_order_relaxed)) return;
  if (!WriteAllAt(fd_, static_cast<const unsigned char*>(data), size, offset)) failedAt_ = true;
}

WriteStatus FileWriter::Finish() {
  if (fd_ < 0) return WriteStatus::CannotCreate;
  if (failedAt_) failed_ = true;
  if (!failed_ && known_ && S_ISREG(opened_.st_mode) && ftruncate(fd_, off_t(written_)) != 0) failed_ = true;
  // A file system may report a lost write only when the file is closed.
  if (close(fd_) != 0) failed_ = true;
  fd_ = -1;
  if (!failed_) return WriteStatus::Written;
  if (known_) RemovePartialFile(opened_, path_);
  return WriteStatus::WriteFailed;
}

// A file left unfinished, say because its text could not be completed, is
// as incomplete as one cut short by a full disk.
void FileWriter::Discard() {
  if (fd_ < 0) return;
  failed_ = true;
  // Whatever closing says, the file goes.
  close(fd_);
  fd_ = -1;
  if (known_) RemovePartialFile(opened_, path_);
}

WriteStatus WriteWholeFile(const std::string& path, const void* data, size_t size) {
  FileWriter file;
  if (!file.Open(path)) return WriteStatus::CannotCreate;
  file.Append(data, size);
  return file.Finish();
}

}  // namespace qrx
