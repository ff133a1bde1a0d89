#include "driver/ResponseFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <utility>

#include "base/Diagnostics.h"

namespace qrx {

namespace {

// A response file is read whole; one larger than this is not a list of
// arguments but a mistake (or a device that never ends).
constexpr size_t kMaxResponseFileBytes = size_t(16) << 20;

bool ReadText(const std::string& path, std::string& text, struct stat& identity) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // Taken from the open descriptor, so the identity is that of the very file being read.
  bool ok = fstat(fd, &identity) == 0 && !S_ISDIR(identity.st_mode);
  char buffer[65536];
  while (ok) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal is tried again; another error ends the loop with false.
      ok = errno == EINTR;
      continue;
    }
    if (n == 0) break;
    text.append(buffer, size_t(n));
    if (text.size() > kMaxResponseFileBytes) ok = false;
  }
  close(fd);
  return ok;
}

struct FileIdentity {
  dev_t device;
  ino_t inode;
};

class Expander {
 public:
  Expander(Diagnostics& diag, std::vector<std::string>* read) : diag_(diag), read_(read) {}

  bool Expand(const std::vector<std::string>& words, std::vector<std::string>& out, int depth) {
    for (const std::string& word : words) {
      // A word naming a file counts too, so that files that name others
      // without giving words still come to an end.
      if (depth > 0 && !Count(word)) return false;
      if (word.size() < 1 || word[0] != '@') {
        out.push_back(word);
        continue;
      }
      if (!Include(word.substr(1), out, depth + 1)) return false;
    }
    return true;
  }

 private:
  bool Include(const std::string& path, std::vector<std::string>& out, int depth) {
    if (depth > kMaxResponseFileDepth) {
      diag_.print(">>error : response files nested more than %d deep at %s\n", kMaxResponseFileDepth, path.c_str());
      return false;
    }
    if (path.empty()) {
      diag_.print(">>error : no response file name after @\n");
      return false;
    }
    std::string text;
    struct stat identity {};
    if (!ReadText(path, text, identity)) {
      diag_.print(">>error : cannot read response file %s\n", path.c_str());
      return false;
    }
    // A word is handed on as a C string, which would end at the NUL.
    if (text.find('\0') != std::string::npos) {
      diag_.error(">>error : response file %s holds a NUL byte\n", path.c_str());
      return false;
    }
    // A file already being expanded, under whatever name, would never end.
    for (const FileIdentity& open : open_) {
      if (open.device == identity.st_dev && open.inode == identity.st_ino) {
        diag_.print(">>error : response file %s includes itself\n", path.c_str());
        return false;
      }
    }
    Remember(path, identity);
    open_.push_back({identity.st_dev, identity.st_ino});
    const bool ok = Expand(SplitResponseText(text), out, depth);
    open_.pop_back();
    return ok;
  }

  // Counts one word that a response file gives; false, reported, once the
  // words or their bytes pass their bounds.
  bool Count(const std::string& word) {
    ++words_;
    bytes_ += word.size() + 1;
    if (words_ > kMaxResponseWords) {
      diag_.error(">>error : response files give more than %zu words\n", kMaxResponseWords);
      return false;
    }
    if (bytes_ > kMaxResponseBytes) {
      diag_.error(">>error : response files give more than %zu MiB of words\n", kMaxResponseBytes >> 20);
      return false;
    }
    return true;
  }

  void Remember(const std::string& path, const struct stat& identity) {
    if (!read_) return;
    for (const FileIdentity& known : seen_)
      if (known.device == identity.st_dev && known.inode == identity.st_ino) return;
    seen_.push_back({identity.st_dev, identity.st_ino});
    read_->push_back(path);
  }

  Diagnostics& diag_;
  std::vector<std::string>* read_;
  std::vector<FileIdentity> open_;
  std::vector<FileIdentity> seen_;
  size_t words_ = 0;
  size_t bytes_ = 0;
};

}  // namespace

std::vector<std::string> SplitResponseText(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from word.empty(), because '' makes an empty word that must not be lost. As quotes
  // do not end a word, a"b c"d gives the one word ab cd.
  bool inWord = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word.
      word.clear();
      inWord = false;
      continue;
    }
    inWord = true;
    if (c == '\'') {
      for (++i; i < text.size() && text[i] != '\''; ++i) word += text[i];
    } else if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        word += text[i];
      }
    } else if (c == '\\') {
      if (i + 1 < text.size()) word += text[++i];
    } else {
      word += c;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

bool ExpandResponseFiles(Diagnostics& diag, const std::vector<std::string>& arguments,
                         std::vector<std::string>& expanded, std::vector<std::string>* read) {
  expanded.clear();
  if (read) read->clear();
  if (arguments.empty()) return true;
  // argv[0] is the program, never a response file.
  expanded.push_back(arguments[0]);
  Expander expander(diag, read);
  return expander.Expand(std::vector<std::string>(arguments.begin() + 1, arguments.end()), expanded, 0);
}

}  // namespace qrx
