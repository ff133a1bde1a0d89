#include "coff/Archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "coff/CoffFormat.h"
#include "coff/ObjectReader.h"

namespace qrx {

namespace {

constexpr std::string_view kCommonMagic = "!<arch>\n";
constexpr std::string_view kThinMagic = "!<thin>\n";

// Fields of a member header: name, date, uid, gid, mode, size, end mark.
constexpr size_t kNameField = 16;
constexpr size_t kSizeAt = 48;
constexpr size_t kSizeField = 10;
constexpr size_t kEndMarkAt = 58;
constexpr std::string_view kEndMark = "`\n";

std::string Num(uint64_t v) { return std::to_string(v); }

std::string_view Field(const uint8_t* at, size_t length) {
  return std::string_view(reinterpret_cast<const char*>(at), length);
}

std::string_view TrimTrailing(std::string_view text, char c) {
  while (!text.empty() && text.back() == c) text.remove_suffix(1);
  return text;
}

// A decimal field, digits then blanks. False for anything else, an empty
// field included, or a value of more than 2^53.
bool ParseDecimal(std::string_view field, uint64_t& value) {
  field = TrimTrailing(field, ' ');
  if (field.empty() || field.size() > 15) return false;
  value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + uint64_t(c - '0');
  }
  return true;
}

// A name as a message shows it: control bytes and quotes escaped, so that a
// damaged header cannot put anything odd on the console.
std::string Shown(std::string_view name) {
  std::string shown;
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u > 0x7E || c == '"' || c == '\\') {
      static constexpr char kHex[] = "0123456789abcdef";
      shown += "\\x";
      shown += kHex[u >> 4];
      shown += kHex[u & 15];
    } else {
      shown += c;
    }
  }
  return shown;
}

bool IsIndexName(std::string_view name) {
  return name == "__.SYMDEF" || name == "__.SYMDEF SORTED" || name == "__.SYMDEF_64" || name == "__.SYMDEF_64 SORTED";
}

class Parser {
 public:
  Parser(const uint8_t* data, size_t size, ArchiveLayout& layout) : data_(data), size_(size), layout_(layout) {}

  std::string Run();

 private:
  // What does not fit about the header at `at`, and the member's name once
  // it is known.
  std::string Problem(uint64_t at, const std::string& name, const std::string& what) const {
    if (name.empty()) return "header at offset " + Num(at) + ": " + what;
    return "member \"" + Shown(name) + "\" (header at offset " + Num(at) + "): " + what;
  }
  // The name that a "/N" field refers to in the "//" table.
  bool LongName(uint64_t at, std::string_view field, std::string& name, std::string& problem) const;

  const uint8_t* data_;
  size_t size_;
  ArchiveLayout& layout_;
  // The "//" member, once it has been met.
  std::string_view longNames_;
  bool haveLongNames_ = false;
};

bool Parser::LongName(uint64_t at, std::string_view field, std::string& name, std::string& problem) const {
  uint64_t offset = 0;
  if (!ParseDecimal(field.substr(1), offset)) {
    problem = Problem(at, "", "name \"" + Shown(field) + "\" is neither a name nor a long-name reference");
    return false;
  }
  if (!haveLongNames_) {
    problem = Problem(at, "", "long name " + std::string(field) + " but the library has no long-name table");
    return false;
  }
  if (offset >= longNames_.size()) {
    problem = Problem(
        at, "",
        "long name " + std::string(field) + " lies outside the long-name table (" + Num(longNames_.size()) + " bytes)");
    return false;
  }
  // A name ends in "/\n"; other writers end it with "\n" alone.
  const std::string_view rest = longNames_.substr(size_t(offset));
  const size_t end = rest.find('\n');
  if (end == std::string_view::npos) {
    problem = Problem(at, "", "long name " + std::string(field) + " runs past the end of the long-name table");
    return false;
  }
  name = std::string(TrimTrailing(rest.substr(0, end), '/'));
  return true;
}

std::string Parser::Run() {
  const bool thin = Field(data_, kArchiveMagicSize) == kThinMagic;
  layout_.format = thin ? ArchiveFormat::Thin : ArchiveFormat::Common;
  layout_.members.clear();
  uint64_t at = kArchiveMagicSize;
  while (at < size_) {
    // A member starts at an even offset; a lone padding byte may end the file.
    if (at + 1 == size_ && data_[at] == '\n') break;
    if (size_ - at < kArchiveHeaderSize)
      return Problem(at, "", "truncated member header: " + Num(size_ - at) + " bytes where a header takes 60");
    const uint8_t* header = data_ + at;
    const std::string_view nameField = TrimTrailing(Field(header, kNameField), ' ');
    const std::string_view sizeField = Field(header + kSizeAt, kSizeField);
    // The name as far as the header alone tells it, for the messages below.
    std::string name(nameField.size() > 1 && nameField.back() == '/' ? nameField.substr(0, nameField.size() - 1)
                                                                     : nameField);
    if (Field(header + kEndMarkAt, 2) != kEndMark)
      return Problem(at, "", "the header does not end in the two bytes \"`\\n\"");
    uint64_t size = 0;
    if (!ParseDecimal(sizeField, size))
      return Problem(at, name, "size \"" + Shown(TrimTrailing(sizeField, ' ')) + "\" is not a number");

    const uint64_t dataAt = at + kArchiveHeaderSize;
    const bool special = nameField == "/" || nameField == "//" || nameField == "/SYM64/";
    // A thin library holds the bytes of its indexes and its name table, and
    // of nothing else.
    const bool inline_ = !thin || special;
    if (inline_ && size > size_ - dataAt)
      return Problem(at, name,
                     "its " + Num(size) + " bytes run past the end of the library (" + Num(size_) + " bytes)");
    const uint64_t next = inline_ ? dataAt + size + (size & 1) : dataAt;

    ArchiveMember member;
    member.headerOffset = at;
    member.dataOffset = dataAt;
    member.size = size;
    if (nameField == "//") {
      longNames_ = Field(data_ + dataAt, size_t(size));
      haveLongNames_ = true;
      at = next;
      continue;
    }
    if (special) {
      at = next;
      continue;
    }
    std::string problem;
    if (nameField.substr(0, 3) == "#1/") {
      uint64_t length = 0;
      if (!ParseDecimal(nameField.substr(3), length))
        return Problem(at, "", "name \"" + Shown(nameField) + "\" does not give the length of a name");
      if (length > size)
        return Problem(
            at, "",
            "name of " + Num(length) + " bytes in a member of " + Num(size) + " bytes (\"" + Shown(nameField) + "\")");
      member.name = std::string(TrimTrailing(Field(data_ + dataAt, size_t(length)), '\0'));
      member.dataOffset += length;
      member.size -= length;
      layout_.format = ArchiveFormat::Bsd;
    } else if (!nameField.empty() && nameField[0] == '/') {
      // A thin library that was given a library names each member of that
      // one as "/N:OFFSET": N names the inner library, OFFSET the member.
      const size_t colon = nameField.find(':');
      if (thin && colon != std::string_view::npos) {
        if (!LongName(at, nameField.substr(0, colon), member.name, problem)) return problem;
        return Problem(at, member.name, "the member is itself a library");
      }
      if (!LongName(at, nameField, member.name, problem)) return problem;
    } else {
      member.name = name;
    }
    if (IsIndexName(member.name)) {
      if (!thin) layout_.format = ArchiveFormat::Bsd;
      at = next;
      continue;
    }
    if (member.name.empty()) return Problem(at, "", "the member has no name");
    if (!thin && IsArchiveImage(data_ + member.dataOffset, size_t(member.size)))
      return Problem(at, member.name, "the member is itself a library");
    layout_.members.push_back(std::move(member));
    at = next;
  }
  return {};
}

// The folder that a thin library's member names are relative to.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Reads the whole file at `path` into `bytes`; the reason when it cannot.
// A thin library's member must be a regular file: a name in a library must
// not have the link wait on a pipe or read a device.
std::string ReadFile(const std::string& path, std::vector<uint8_t>& bytes, bool regularOnly) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0));
  if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
  struct stat st {};
  if (regularOnly && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return "is not a regular file";
  }
  errno = 0;
  std::string problem;
  try {
    if (!ReadWholeFile(fd, bytes))
      problem = errno != 0 ? std::string("cannot read: ") + std::strerror(errno) : "larger than a library can be";
  } catch (const std::bad_alloc&) {
    problem = "not enough memory to read it";
  }
  close(fd);
  return problem;
}

}  // namespace

const char* ArchiveFormatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::Bsd:
      return "bsd";
    case ArchiveFormat::Thin:
      return "thin";
    case ArchiveFormat::Common:
      break;
  }
  return "common";
}

bool IsArchiveImage(const uint8_t* data, size_t size) {
  if (size < kArchiveMagicSize) return false;
  const std::string_view magic = Field(data, kArchiveMagicSize);
  return magic == kCommonMagic || magic == kThinMagic;
}

bool IsObjectImage(const uint8_t* data, size_t size) {
  // f_opthdr sits at the same offset in both forms of the header.
  constexpr size_t kOptionalSizeAt = 16;
  if (size < kFileHeaderShortSize) return false;
  const uint16_t firstWord = LoadU16(data);
  const bool longForm = !(firstWord == kTargetId || firstWord == kMagicVersion0);
  if (longForm && size < kFileHeaderLongSize) return false;
  const uint16_t optionalSize = LoadU16(data + kOptionalSizeAt);
  return optionalSize == 0 || optionalSize == kOptionalHeaderSize;
}

std::string ParseArchive(const uint8_t* data, size_t size, ArchiveLayout& layout) {
  if (!IsArchiveImage(data, size)) return "not a library: it does not begin with \"!<arch>\" or \"!<thin>\"";
  return Parser(data, size, layout).Run();
}

Library::Library(Library&& other) noexcept { *this = std::move(other); }

Library& Library::operator=(Library&& other) noexcept {
  if (this == &other) return *this;
  Reset();
  path = std::move(other.path);
  layout = std::move(other.layout);
  memberImages = std::move(other.memberImages);
  memberPaths = std::move(other.memberPaths);
  image_ = std::move(other.image_);
  fd_ = std::exchange(other.fd_, -1);
  released_ = std::exchange(other.released_, false);
  return *this;
}

Library::~Library() { Reset(); }

void Library::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  released_ = false;
  std::vector<uint8_t>().swap(image_);
}

const uint8_t* Library::MemberData(size_t i) const {
  if (layout.format == ArchiveFormat::Thin) return memberImages[i].data();
  return image_.data() + layout.members[i].dataOffset;
}

void Library::ReleaseImage() {
  if (fd_ < 0 || layout.format == ArchiveFormat::Thin) return;
  std::vector<uint8_t>().swap(image_);
  released_ = true;
}

bool Library::ReadMember(size_t i, std::vector<uint8_t>& bytes, std::string& problem) const {
  const ArchiveMember& member = layout.members[i];
  if (!released_) {
    const uint8_t* data = MemberData(i);
    bytes.assign(data, data + member.size);
    return true;
  }
  bytes.resize(size_t(member.size));
  size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = pread(fd_, bytes.data() + have, bytes.size() - have, off_t(member.dataOffset + have));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      problem = n < 0 ? std::string("cannot read: ") + std::strerror(errno) : "the library has become shorter";
      return false;
    }
    have += size_t(n);
  }
  return true;
}

std::string Library::ReadLayout() {
  if (std::string problem = ParseArchive(image_.data(), image_.size(), layout); !problem.empty()) return problem;
  if (layout.format != ArchiveFormat::Thin) return {};
  const std::string folder = FolderOf(path);
  memberImages.resize(layout.members.size());
  memberPaths.resize(layout.members.size());
  for (size_t i = 0; i < layout.members.size(); ++i) {
    ArchiveMember& member = layout.members[i];
    const std::string memberPath = member.name[0] == '/' ? member.name : folder + member.name;
    memberPaths[i] = memberPath;
    if (std::string problem = ReadFile(memberPath, memberImages[i], true); !problem.empty())
      return "member \"" + Shown(member.name) + "\": \"" + memberPath + "\" " + problem;
    // The file as it is now, whatever size the header gave when it was added.
    member.size = memberImages[i].size();
    if (IsArchiveImage(memberImages[i].data(), memberImages[i].size()))
      return "member \"" + Shown(member.name) + "\" (\"" + memberPath + "\"): the member is itself a library";
  }
  return {};
}

std::string LoadLibrary(const std::string& path, Library& library) {
  library = Library();
  library.path = path;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string("cannot open: ") + std::strerror(errno);
  struct stat st {};
  const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  errno = 0;
  std::string problem;
  try {
    if (!ReadWholeFile(fd, library.image_))
      problem = errno != 0 ? std::string("cannot read: ") + std::strerror(errno) : "larger than a library can be";
  } catch (const std::bad_alloc&) {
    problem = "not enough memory to read it";
  }
  // A regular file can give a member again once the image is let go.
  if (regular && problem.empty()) {
    library.fd_ = fd;
  } else {
    close(fd);
  }
  if (!problem.empty()) return problem;
  return library.ReadLayout();
}

std::string OpenLibrary(const std::string& path, std::vector<uint8_t>&& image, Library& library) {
  library = Library();
  library.path = path;
  library.image_ = std::move(image);
  return library.ReadLayout();
}

std::string MemberPrintedName(const std::string& library, const std::string& member) {
  return library + "(" + member + ")";
}

}  // namespace qrx
