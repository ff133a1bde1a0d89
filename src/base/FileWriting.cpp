#include "base/FileWriting.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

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

// Removes `path` only when it still leads to the regular file that was
// opened: never a device, a symbolic link or a file swapped in meanwhile.
void RemoveIfOpened(const struct stat& opened, const std::string& path) {
  struct stat named {};
  if (!S_ISREG(opened.st_mode)) return;
  if (lstat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode)) return;
  if (opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) return;
  unlink(path.c_str());
}

// The new files not yet in place, for the signal handlers: a handler can
// neither take a lock nor walk a container, so this is a fixed table of
// names, each slot claimed and released atomically. It is the one piece of
// process-wide state here, because a signal is process-wide; a file that
// finds no free slot is still written, only not removed on a signal.
constexpr int kSlots = 64;
std::atomic<const char*> gTemporaryFiles[kSlots];

int Claim(const char* name) {
  for (int i = 0; i < kSlots; ++i) {
    const char* expected = nullptr;
    if (gTemporaryFiles[i].compare_exchange_strong(expected, name)) return i;
  }
  return -1;
}

void Release(int slot) {
  if (slot >= 0) gTemporaryFiles[slot].store(nullptr);
}

extern "C" void RemoveTemporaryFilesAndDie(int signal) {
  for (auto& slot : gTemporaryFiles) {
    if (const char* name = slot.exchange(nullptr)) unlink(name);
  }
  // Die of the signal, as the parent expects (a shell prints nothing for
  // SIGINT, a make says which signal ended the command).
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  return path.substr(0, slash + 1);
}

bool IsSpecialPath(const std::string& path) { return path.rfind("/dev/", 0) == 0 || path.rfind("/proc/", 0) == 0; }

// Creates a new file beside `target`, named after it, that no one else
// has: `.NAME.XXXXXX.tmp` in its folder.
int CreateTemporary(const std::string& target, std::string& name) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  const size_t slash = target.rfind('/');
  const std::string folder = FolderOf(target);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  std::random_device entropy;
  std::mt19937_64 random(uint64_t(entropy()) << 32 ^ entropy() ^ uint64_t(getpid()));
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix(8, 'x');
    for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
    name = folder + "." + base + "." + suffix + ".tmp";
    // The mode of a new file, as the umask makes it.
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

std::string FollowSymbolicLinks(const std::string& path, bool* special) {
  std::string name = path;
  if (special) *special = IsSpecialPath(name);
  // As many links as the system follows itself.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(name.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return name;
    std::string target(size_t(st.st_size > 0 ? st.st_size : 4095) + 1, '\0');
    const ssize_t n = readlink(name.c_str(), target.data(), target.size());
    if (n <= 0 || size_t(n) >= target.size()) return name;
    target.resize(size_t(n));
    name = target[0] == '/' ? target : FolderOf(name) + target;
    if (special && IsSpecialPath(name)) *special = true;
  }
  return name;
}

void RemoveTemporaryFilesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryFilesAndDie;
  sigemptyset(&action.sa_mask);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&action.sa_mask, signal);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal that the caller ignores (nohup, a background job) stays so.
    if (sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

size_t PendingTemporaryFiles() {
  size_t n = 0;
  for (auto& slot : gTemporaryFiles) n += slot.load() != nullptr;
  return n;
}

FileWriter::~FileWriter() {
  Discard();
  RemoveTemporary();
}

bool FileWriter::Open(const std::string& path, Replace replace) {
  Discard();
  RemoveTemporary();
  path_ = path;
  replace_ = replace;
  pending_ = false;
  failed_ = false;
  failedAt_ = false;
  written_ = 0;
  bool special = false;
  target_ = FollowSymbolicLinks(path, &special);
  struct stat existing {};
  const bool exists = stat(target_.c_str(), &existing) == 0;
  // A regular file, or nothing yet, is replaced whole; a file that may not
  // be written is refused as when it was opened in place.
  if (!special && (!exists || (S_ISREG(existing.st_mode) && access(target_.c_str(), W_OK) == 0))) {
    fd_ = CreateTemporary(target_, temporary_);
    if (fd_ >= 0) {
      slot_ = Claim(temporary_.c_str());
      known_ = fstat(fd_, &opened_) == 0;
      return true;
    }
    temporary_.clear();
  }
  // In place: an existing file is overwritten and cut to its new length at
  // the end, as a device or a pipe is written in order.
  fd_ = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd_ < 0) return false;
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
  if (fd_ < 0) return pending_ ? WriteStatus::Written : WriteStatus::CannotCreate;
  if (failedAt_) failed_ = true;
  // A stretch left at the end gives the file its length only when cut to it.
  if (!failed_ && known_ && S_ISREG(opened_.st_mode) && ftruncate(fd_, off_t(written_)) != 0) failed_ = true;
  // A file system may report a lost write only when the file is closed.
  if (close(fd_) != 0) failed_ = true;
  fd_ = -1;
  if (failed_) {
    if (!temporary_.empty())
      RemoveTemporary();
    else if (known_)
      RemoveIfOpened(opened_, path_);
    return WriteStatus::WriteFailed;
  }
  if (temporary_.empty()) return WriteStatus::Written;
  pending_ = true;
  if (replace_ == Replace::WhenCommitted) return WriteStatus::Written;
  return Commit() ? WriteStatus::Written : WriteStatus::WriteFailed;
}

bool FileWriter::Commit() {
  if (!pending_) return temporary_.empty() && !failed_;
  pending_ = false;
  if (rename(temporary_.c_str(), target_.c_str()) != 0) {
    RemoveTemporary();
    return false;
  }
  Release(slot_);
  slot_ = -1;
  temporary_.clear();
  return true;
}

void FileWriter::RemoveTemporary() {
  if (temporary_.empty()) return;
  // Out of the handlers' table first, so that no handler reads the name
  // while it goes.
  Release(slot_);
  slot_ = -1;
  if (known_)
    RemoveIfOpened(opened_, temporary_);
  else
    unlink(temporary_.c_str());
  temporary_.clear();
  pending_ = false;
}

// A file left unfinished, say because its text could not be completed, is
// as incomplete as one cut short by a full disk.
void FileWriter::Discard() {
  if (fd_ < 0) return;
  failed_ = true;
  // Whatever closing says, the file goes.
  close(fd_);
  fd_ = -1;
  if (!temporary_.empty())
    RemoveTemporary();
  else if (known_)
    RemoveIfOpened(opened_, path_);
}

WriteStatus WriteWholeFile(const std::string& path, const void* data, size_t size) {
  FileWriter file;
  if (!file.Open(path)) return WriteStatus::CannotCreate;
  file.Append(data, size);
  return file.Finish();
}

}  // namespace qrx
