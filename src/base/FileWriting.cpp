#include "base/FileWriting.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

void RemovePartialFile(const struct stat& opened, const std::string& path) {
  struct stat named {};
  if (!S_ISREG(opened.st_mode)) return;
  if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return;
  unlink(path.c_str());
}

}  // namespace

WriteStatus WriteWholeFile(const std::string& path, const void* data, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return WriteStatus::CannotCreate;
  // What was opened, to tell later whether deleting the name is safe.
  struct stat opened {};
  const bool known = fstat(fd, &opened) == 0;
  bool written = WriteAll(fd, static_cast<const unsigned char*>(data), size);
  // A file system may report a lost write only when the file is closed.
  if (close(fd) != 0) written = false;
  if (written) return WriteStatus::Written;
  if (known) RemovePartialFile(opened, path);
  return WriteStatus::WriteFailed;
}

}  // namespace qrx
