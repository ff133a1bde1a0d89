// Libraries: archives of object files in the ar formats that users meet.
//
//   common  "!<arch>\n", 60-byte member headers, names ending in "/", long
//           names as "/N" into the "//" member, symbol indexes "/" and
//           "/SYM64/"
//   bsd     the same headers, long names as "#1/N" with the N bytes of the
//           name at the start of the member, indexes "__.SYMDEF" and
//           "__.SYMDEF SORTED"
//   thin    "!<thin>\n": the headers and the name table only; each member is
//           a file named relative to the library's folder
//
// The symbol indexes are skipped, never read: the linker reads each member's
// own symbol table, so an index that is missing or stale changes nothing.
// ParseArchive is the one check of a library's layout; the linker and
// coff2yaml both go through it, so they agree on what is wrong with a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qrx {

inline constexpr size_t kArchiveMagicSize = 8;
inline constexpr size_t kArchiveHeaderSize = 60;

enum class ArchiveFormat { Common, Bsd, Thin };
// "common", "bsd" or "thin", as the reports name the format.
const char* ArchiveFormatName(ArchiveFormat format);

// True when the first bytes are "!<arch>\n" or "!<thin>\n".
bool IsArchiveImage(const uint8_t* data, size_t size);
// True when the first bytes can be a COFF object's file header: the header
// is complete and its optional-header size is one the reader takes (0 or
// 28). Text cannot start that way, since those two bytes would be control
// characters.
bool IsObjectImage(const uint8_t* data, size_t size);

// One member, in the order the library holds them. Indexes and name tables
// are not members.
struct ArchiveMember {
  std::string name;           // as the library names it, without the "/" that ends a common name
  uint64_t headerOffset = 0;  // where its header starts in the library
  uint64_t dataOffset = 0;    // where its bytes start (a thin member's are in its own file)
  uint64_t size = 0;          // its bytes, without a BSD name stored in front of them
};

struct ArchiveLayout {
  ArchiveFormat format = ArchiveFormat::Common;
  std::vector<ArchiveMember> members;
};

// Reads the layout of the library image. Returns what does not fit, naming
// the member where it is known ("member \"a.obj\" (header at offset 68):
// size \"12x\" is not a number"); empty when the whole layout holds. A
// member's own bytes are not looked at, except that one which is itself a
// library is refused.
std::string ParseArchive(const uint8_t* data, size_t size, ArchiveLayout& layout);

// A library opened for reading: its layout and each member's bytes. The
// library's bytes are read whole, for the layout and the members' symbol
// tables; once those are read they can go (ReleaseImage), and a member is
// then read again from the file when it is needed.
class Library {
 public:
  Library() = default;
  Library(Library&& other) noexcept;
  Library& operator=(Library&& other) noexcept;
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;
  ~Library();

  std::string path;
  ArchiveLayout layout;
  std::vector<std::vector<uint8_t>> memberImages;  // thin libraries: each member's file
  std::vector<std::string> memberPaths;            // thin libraries: where each member was read

  // A member's bytes, while the library's image is held.
  const uint8_t* MemberData(size_t i) const;
  size_t MemberSize(size_t i) const { return size_t(layout.members[i].size); }
  // Lets the library's own bytes go, when the file can be read again; a
  // thin library's members stay, as does a library read from a stream.
  void ReleaseImage();
  bool ImageHeld() const { return !released_; }
  // A member's bytes into `bytes`, from the image or else from the file.
  // False, with `problem`, when the file cannot give them any more.
  bool ReadMember(size_t i, std::vector<uint8_t>& bytes, std::string& problem) const;

 private:
  friend std::string LoadLibrary(const std::string& path, Library& library);
  friend std::string OpenLibrary(const std::string& path, std::vector<uint8_t>&& image, Library& library);
  void Reset();
  // Parses the layout of the image, then reads a thin library's members.
  std::string ReadLayout();

  std::vector<uint8_t> image_;
  int fd_ = -1;  // the library file, open while a member may have to be read again
  bool released_ = false;
};

// Reads the library at `path`: its layout and, for a thin library, each
// member's file (relative to the library's folder unless absolute). Returns
// what went wrong, empty on success; `library` is then complete.
std::string LoadLibrary(const std::string& path, Library& library);
// The same for a library whose bytes have been read already.
std::string OpenLibrary(const std::string& path, std::vector<uint8_t>&& image, Library& library);

// How a member is named in every message and report: "LIBRARY(MEMBER)".
std::string MemberPrintedName(const std::string& library, const std::string& member);

}  // namespace qrx
