// The object file reader: every named object file is read into memory with
// one read and then decoded from that buffer.
//
// Every count and size the file states is checked against the bytes that are
// really there before anything is allocated for it, so a damaged or hostile
// file (a few bytes claiming 2^31 symbols, say) is refused at once instead of
// driving the reader out of bounds or into a huge allocation.
#include "coff/ObjectReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include <atomic>
#include <new>
#include <vector>

#include "base/Diagnostics.h"
#include "base/Parallel.h"
#include "base/Status.h"
#include "coff/Archive.h"
#include "coff/ImageCheck.h"

namespace qrx {

namespace {

// Bounds-checked view of the file image. Offsets and lengths are 64-bit so
// that sums of 32-bit file fields cannot wrap.
class Image {
 public:
  Image(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  bool Holds(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  const uint8_t* At(uint64_t offset) const { return data_ + offset; }

 private:
  const uint8_t* data_;
  size_t size_;
};

bool IsShortForm(uint16_t firstWord) { return firstWord == kTargetId || firstWord == kMagicVersion0; }

// Reads one section header at `offset` into the section's working fields,
// with its relocation entries and raw data; the file positions and counts
// are needed only here. False when anything it points at is not inside the
// file.
bool DecodeSection(const Image& image, uint64_t offset, bool longForm, Section& section) {
  const SectionHeader h = DecodeSectionHeader(image.At(offset));
  section.name = FixedName(h.s_name);
  section.size = uint32_t(h.s_size);
  section.runAddress = uint16_t(h.s_vaddr);
  section.loadAddress = uint16_t(h.s_paddr);
  section.flags = h.s_flags;
  section.page = h.s_page;

  if (h.s_nreloc != 0) {
    const uint64_t entrySize = longForm ? kRelocationLongSize : kRelocationShortSize;
    const uint64_t relptr = uint32_t(h.s_relptr);
    if (!image.Holds(relptr, entrySize * h.s_nreloc)) return false;
    section.relocations.reserve(h.s_nreloc);
    for (uint32_t i = 0; i < h.s_nreloc; ++i) {
      RelocationEntry r = DecodeRelocation(image.At(relptr + i * entrySize), longForm);
      Relocation& relocation = section.relocations.emplace_back();
      relocation.r_vaddr = r.r_vaddr;
      relocation.r_symndx = r.r_symndx;
      relocation.r_disp = r.r_disp;
      relocation.r_type = r.r_type;
    }
  }

  if (section.size != 0) {
    if (h.s_scnptr != 0) {
      const uint64_t scnptr = uint32_t(h.s_scnptr);
      if (!image.Holds(scnptr, 2 * uint64_t(section.size))) return false;
      section.data.resize(section.size);
      const uint8_t* p = image.At(scnptr);
      for (uint32_t i = 0; i < section.size; ++i) section.data[i] = LoadU16(p + 2 * i);
    } else {
      // Uninitialised (".bss" and the like): merging relies on `data`
      // holding exactly `size` words either way.
      section.data.assign(section.size, 0);
    }
  }
  return true;
}

// The name of a main entry, as a view into the file image: the inline name
// field of the entry at `at`, or its string-table entry. The stored table
// lacks its 4-byte size field, hence the shift of n_offset by 4.
std::string_view SymbolName(const SymbolEntry& e, const uint8_t* at, std::string_view strings) {
  if (e.n_name[0] != 0) {
    size_t n = 0;
    while (n < e.n_name.size() && e.n_name[n] != 0) ++n;
    return std::string_view(reinterpret_cast<const char*>(at), n);
  }
  int64_t offset = e.n_offset();
  if (offset == 0) return {};
  if (offset >= 4) offset -= 4;
  if (offset < 0 || uint64_t(offset) >= strings.size()) return {};
  std::string_view rest = strings.substr(size_t(offset));
  return rest.substr(0, rest.find('\0'));
}

// Moves the names of the file's entries, now views into the bytes as read,
// into the file's own buffer, so that the bytes can go: the string table
// whole, where the long names keep their offsets, then the names that the
// entries held inline.
void KeepNames(ObjectFile& file, std::string_view strings) {
  const auto inTable = [strings](std::string_view name) {
    const auto at = reinterpret_cast<uintptr_t>(name.data());
    const auto table = reinterpret_cast<uintptr_t>(strings.data());
    return !strings.empty() && at >= table && at < table + strings.size();
  };
  size_t inlineBytes = 0;
  for (const FileSymbol& symbol : file.symbolRecords) {
    if (!inTable(symbol.name)) inlineBytes += symbol.name.size();
  }
  file.names.resize(strings.size() + inlineBytes);
  if (file.names.empty()) return;
  char* const base = file.names.data();
  if (!strings.empty()) std::memcpy(base, strings.data(), strings.size());
  size_t next = strings.size();
  for (FileSymbol& symbol : file.symbolRecords) {
    if (symbol.name.empty()) {
      symbol.name = {};
    } else if (inTable(symbol.name)) {
      symbol.name = std::string_view(base + (symbol.name.data() - strings.data()), symbol.name.size());
    } else {
      std::memcpy(base + next, symbol.name.data(), symbol.name.size());
      symbol.name = std::string_view(base + next, symbol.name.size());
      next += symbol.name.size();
    }
  }
}

EntryKind SymbolKind(const SymbolEntry& e) {
  if (e.n_scnum == 0) return EntryKind::Reference;
  if (e.n_sclass == C_EXT) return EntryKind::Definition;
  if (e.n_sclass == C_EXTDEF) return EntryKind::Reference;
  return EntryKind::Local;
}

// Format bits of one derived-type level of a main entry.
int32_t LevelFormatBits(uint8_t sc, uint16_t bt, uint16_t dt, std::string_view fieldName) {
  int32_t bits = 0;
  const bool autoLike = sc == C_AUTO || sc == C_EXT || sc == C_STAT || sc == C_MOS || sc == C_MOU || sc == C_TPDEF;
  if (sc == C_FILE && dt == DT_NON) bits |= 0x001;
  if (sc == C_STAT && dt == DT_NON) bits |= 0x002;
  if ((sc == C_STRTAG || sc == C_UNTAG || sc == C_ENTAG) && dt == DT_NON) bits |= 0x004;
  if (sc == C_EOS && dt == DT_NON) bits |= 0x008;
  if ((sc == C_EXT || sc == C_STAT) && dt == DT_FCN && bt != T_MOE) bits |= 0x010;
  if (autoLike && dt == DT_ARY && bt != T_MOE) bits |= 0x020;
  if (dt == DT_NON && bt == 0 && (sc == C_BLOCK || sc == C_FCN)) {
    // Opening entries (".bb", ".bf") have their own auxiliary format.
    const bool opening = (sc == C_BLOCK && fieldName == ".bb") || (sc == C_FCN && fieldName == ".bf");
    bits |= opening ? 0x040 : 0x080;
  }
  if (autoLike && (dt == DT_NON || dt == DT_PTR || dt == DT_ARY) && (bt == T_STRUCT || bt == T_UNION || bt == T_ENUM))
    bits |= 0x100;
  return bits;
}

}  // namespace

int32_t AuxiliaryFormatClass(const SymbolEntry& main) {
  const uint8_t sc = main.n_sclass;
  const uint16_t bt = main.n_type & 15;
  // The name field as a zero-terminated string: a string-table name starts
  // with zero bytes and so compares as empty.
  size_t nameLength = 0;
  while (nameLength < main.n_name.size() && main.n_name[nameLength] != 0) ++nameLength;
  const std::string_view fieldName(reinterpret_cast<const char*>(main.n_name.data()), nameLength);
  auto derived = [&](int level) -> uint16_t { return uint16_t((main.n_type >> (4 + 2 * level)) & 3); };
  // n_type has room for six derived-type levels above the basic type.
  constexpr int kLevels = 6;
  int32_t result = LevelFormatBits(sc, bt, derived(0), fieldName);
  for (int j = 1; j < kLevels && derived(j) != DT_NON; ++j) result |= LevelFormatBits(sc, bt, derived(j), fieldName);
  return result;
}

std::unique_ptr<ObjectFile> DecodeObjectFile(const uint8_t* data, size_t size, const std::string& name,
                                                      uint64_t wordBudget, std::string* reason) {
  return DecodeObjectFile(std::vector<uint8_t>(data, data + size), name, wordBudget, reason);
}

namespace {

constexpr const char* kUnchecked = "the file does not hold what its headers describe";

// The checks that come before any section is decoded: the layout check
// that coff2yaml shares, then what the link itself can take. `words` gets
// the words of all sections. Empty when the file passes.
std::string CheckDecodable(const Image& image, const uint8_t* data, size_t size, uint64_t& words) {
  // Where the headers point outside the file, the reason is the one that
  // coff2yaml gives; what is left are the limits of the link itself.
  if (std::string problem = CheckObjectImage(data, size); !problem.empty()) return problem;
  if (!image.Holds(0, 2)) return kUnchecked;
  const bool longForm = !IsShortForm(LoadU16(image.At(0)));
  const uint64_t headerSize = longForm ? kFileHeaderLongSize : kFileHeaderShortSize;
  if (!image.Holds(0, headerSize)) return kUnchecked;
  const FileHeader fh = DecodeFileHeader(image.At(0), longForm);
  // Optional header. Any size other than 0 and 28 belongs to a format this
  // linker does not know; reading on would take its bytes for section
  // headers, so such a file is refused.
  uint64_t position = headerSize;
  if (fh.f_opthdr == kOptionalHeaderSize) {
    if (!image.Holds(position, kOptionalHeaderSize)) return kUnchecked;
    position += kOptionalHeaderSize;
  } else if (fh.f_opthdr != 0) {
    return "optional header of " + std::to_string(fh.f_opthdr) + " bytes: only 28 bytes or none can be read";
  }
  // One section cannot exceed the 16-bit address space.
  if (!image.Holds(position, uint64_t(kSectionHeaderSize) * fh.f_nscns)) return kUnchecked;
  words = 0;
  for (uint32_t i = 0; i < fh.f_nscns; ++i) {
    const uint32_t sectionWords = LoadU32(image.At(position + uint64_t(kSectionHeaderSize) * i + 16));
    if (sectionWords > kMaxSectionWords)
      return "section " + std::to_string(i + 1) + ": " + std::to_string(sectionWords) +
             " words, more than the 65536 of an address space";
    words += sectionWords;
  }
  return {};
}

// Where a file's symbol table and string table are, once checked.
struct SymbolTableAt {
  uint64_t symptr = 0;
  uint64_t nsyms = 0;
  int32_t stringTableSize = 0;
  std::string_view names;  // the string table without its size field
};

std::string LocateSymbols(const Image& image, const FileHeader& fh, SymbolTableAt& at) {
  if (fh.f_nsyms < 0) return kUnchecked;
  at.symptr = uint32_t(fh.f_symptr);
  at.nsyms = uint64_t(fh.f_nsyms);
  if (!image.Holds(at.symptr, kSymbolEntrySize * at.nsyms)) return kUnchecked;
  // String table: its size counts its own 4-byte field.
  const uint64_t stringsAt = at.symptr + kSymbolEntrySize * at.nsyms;
  if (!image.Holds(stringsAt, 4)) return kUnchecked;
  at.stringTableSize = int32_t(LoadU32(image.At(stringsAt)));
  if (at.stringTableSize != 0) {
    if (at.stringTableSize < 4) return kUnchecked;
    if (!image.Holds(stringsAt, uint64_t(at.stringTableSize))) return kUnchecked;
    at.names = std::string_view(reinterpret_cast<const char*>(image.At(stringsAt + 4)), size_t(at.stringTableSize - 4));
  }
  return {};
}

// Walks the main entries in order: onMain(index, entry, at, name) for each,
// and onAux(main, entry bytes) for the auxiliary entry that an entry with
// n_numaux 1 takes. Stops at the first entry that cannot be read and says
// why.
template <class OnMain, class OnAux>
std::string WalkSymbols(const Image& image, const SymbolTableAt& at, size_t sectionCount, OnMain&& onMain,
                        OnAux&& onAux) {
  for (uint64_t i = 0; i < at.nsyms;) {
    const uint8_t* entryAt = image.At(at.symptr + kSymbolEntrySize * i);
    const SymbolEntry e = DecodeSymbolEntry(entryAt);
    // A section number past the table points at nothing this file has.
    if (e.n_scnum > int32_t(sectionCount))
      return "symbol " + std::to_string(i) + ": section number " + std::to_string(e.n_scnum) + " beyond the " +
             std::to_string(sectionCount) + " sections";
    onMain(e, SymbolName(e, entryAt, at.names));
    if (e.n_numaux != 1) {
      ++i;
      continue;
    }
    // The auxiliary entry must itself be one of the f_nsyms entries.
    if (i + 1 >= at.nsyms)
      return "symbol " + std::to_string(i) + ": its auxiliary entry lies beyond the " + std::to_string(at.nsyms) +
             " entries";
    onAux(e, image.At(at.symptr + kSymbolEntrySize * (i + 1)));
    i += 2;
  }
  return {};
}

}  // namespace

std::unique_ptr<ObjectFile> DecodeObjectFile(std::vector<uint8_t>&& bytes, const std::string& name,
                                                      uint64_t wordBudget, std::string* reason) {
  auto refuse = [&](std::string why) -> std::unique_ptr<ObjectFile> {
    if (reason) *reason = std::move(why);
    return nullptr;
  };
  const Image image(bytes.data(), bytes.size());
  // The sizes of all sections are checked before any words are stored: all
  // of them together may not exceed the words left to the link, which also
  // bounds the zero fill of uninitialised sections.
  uint64_t words = 0;
  if (std::string problem = CheckDecodable(image, bytes.data(), bytes.size(), words); !problem.empty())
    return refuse(std::move(problem));
  if (words > wordBudget)
    return refuse("its sections hold more words than one link can take (" + std::to_string(kMaxLinkWords) + ")");
  auto file = std::make_unique<ObjectFile>();
  file->fileName = name;

  // File header: its first word selects the form.
  const bool longForm = !IsShortForm(LoadU16(image.At(0)));
  file->fileHeader = DecodeFileHeader(image.At(0), longForm);
  file->longHeader = longForm ? 1 : 0;
  const FileHeader& fh = file->fileHeader;
  uint64_t position = longForm ? kFileHeaderLongSize : kFileHeaderShortSize;
  if (fh.f_opthdr == kOptionalHeaderSize) {
    file->optHeader = DecodeOptionalHeader(image.At(position));
    position += kOptionalHeaderSize;
  }

  // Section headers, one after the other.
  file->sections.reserve(fh.f_nscns);
  for (uint32_t i = 0; i < fh.f_nscns; ++i) {
    auto section = std::make_unique<Section>();
    if (!DecodeSection(image, position, longForm, *section)) return refuse(kUnchecked);
    file->sections.push_back(std::move(section));
    position += kSectionHeaderSize;
  }

  // Without a symbol table there is no string table either.
  if (fh.f_symptr == 0) return file;
  SymbolTableAt at;
  if (std::string problem = LocateSymbols(image, fh, at); !problem.empty()) return refuse(std::move(problem));
  file->stringTableSize = at.stringTableSize;

  // Symbols, all in one array that is sized once, so the pointers to them
  // stay valid. The string table stays where it is in the image while they
  // are read: long names are views of it.
  file->symbolRecords.reserve(at.nsyms);
  std::string problem = WalkSymbols(
      image, at, file->sections.size(),
      [&](const SymbolEntry& e, std::string_view symbolName) {
        FileSymbol& main = file->symbolRecords.emplace_back();
        main.entry = e;
        main.name = symbolName;
        main.kind = SymbolKind(e);
      },
      [&](const SymbolEntry& main, const uint8_t* auxAt) {
        FileSymbol& aux = file->symbolRecords.emplace_back();
        aux.isAux = true;
        aux.auxClass = AuxiliaryFormatClass(main);
        aux.entry = DecodeSymbolEntry(auxAt);
      });
  if (!problem.empty()) return refuse(std::move(problem));
  file->ListSymbolRecords();
  KeepNames(*file, at.names);
  return file;
}

bool ScanObjectSymbols(const uint8_t* data, size_t size, std::vector<ScannedSymbol>& symbols, std::string* reason) {
  auto refuse = [&](std::string why) {
    if (reason) *reason = std::move(why);
    return false;
  };
  symbols.clear();
  const Image image(data, size);
  uint64_t words = 0;
  if (std::string problem = CheckDecodable(image, data, size, words); !problem.empty())
    return refuse(std::move(problem));
  const bool longForm = !IsShortForm(LoadU16(image.At(0)));
  const FileHeader fh = DecodeFileHeader(image.At(0), longForm);
  if (fh.f_symptr == 0) return true;
  SymbolTableAt at;
  if (std::string problem = LocateSymbols(image, fh, at); !problem.empty()) return refuse(std::move(problem));
  std::string problem = WalkSymbols(
      image, at, fh.f_nscns,
      [&](const SymbolEntry& e, std::string_view name) {
        symbols.push_back({name, e.n_scnum, e.n_sclass, SymbolKind(e)});
      },
      [](const SymbolEntry&, const uint8_t*) {});
  if (!problem.empty()) return refuse(std::move(problem));
  return true;
}

bool ReadWholeFile(int fd, std::vector<uint8_t>& bytes, size_t bound) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  const bool regular = S_ISREG(st.st_mode);
  if (regular && uint64_t(st.st_size) > bound) return false;
  // A regular file is read by its size, a stream from a small start.
  const size_t capacity = regular ? size_t(st.st_size) : std::min(size_t(64 * 1024), bound);
  bytes.clear();
  bytes.reserve(capacity);
  bytes.resize(capacity);
  size_t have = 0;
  for (;;) {
    if (have == bytes.size()) {
      // Full: one more byte tells whether the file goes on (a regular file
      // may have grown since fstat).
      uint8_t probe;
      ssize_t n = read(fd, &probe, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      // Grow by doubling, but never so far that the old and the new buffer,
      // both held while the bytes move over, exceed the bound together: a
      // stream without end is refused at half the bound, before the copy
      // that would overshoot.
      const size_t room = bound > bytes.size() ? bound - bytes.size() : 0;
      const size_t next = std::min(std::max(bytes.size() * 2, size_t(64 * 1024)), room);
      if (next <= bytes.size()) return false;
      std::vector<uint8_t> larger;
      larger.reserve(next);
      larger.assign(bytes.begin(), bytes.end());
      larger.resize(next);
      bytes.swap(larger);
      bytes[have++] = probe;
      continue;
    }
    ssize_t n = read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    have += size_t(n);
  }
  bytes.resize(have);
  return true;
}

uint64_t WordsOf(const ObjectFile& file) {
  uint64_t words = 0;
  for (const auto& section : file.sections) words += section->size;
  return words;
}

uint64_t WordsLeft(uint64_t wordsRead) { return wordsRead < kMaxLinkWords ? kMaxLinkWords - wordsRead : 0; }

namespace {

// Reads one file whose sections may hold at most `wordBudget` words, what
// the files read before it leave of the link's total. With `isLibrary`, a
// library is left to the caller (the flag is set) rather than refused.
Status ReadObjectFileWithin(const std::string& name, uint64_t wordBudget, std::vector<std::unique_ptr<ObjectFile>>& files,
                            Diagnostics& diag, LinkRecord& record, bool* isLibrary = nullptr) {
  if (name.empty()) {
    record.objectFileErrors.push_back({name, "empty file name"});
    diag.fatal(">>fatal error: Invalid file name \"%s\"\n", name.c_str());
    return Status::EmptyObjectName;
  }
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    record.objectFileErrors.push_back({name, std::string("cannot open: ") + std::strerror(errno)});
    diag.fatal(">>fatal error: Cannot open file \"%s\"\n", name.c_str());
    return Status::CannotOpenObject;
  }
  // A file too big for the memory at hand cannot be read either; the
  // allocation failure must not end the link without a word.
  std::unique_ptr<ObjectFile> file;
  std::string reason;
  try {
    std::vector<uint8_t> bytes;
    errno = 0;
    if (ReadWholeFile(fd, bytes)) {
      if (isLibrary && IsArchiveImage(bytes.data(), bytes.size())) {
        close(fd);
        *isLibrary = true;
        return Status::Ok;
      }
      file = DecodeObjectFile(std::move(bytes), name, wordBudget, &reason);
    } else {
      reason = errno != 0 ? std::string("cannot read: ") + std::strerror(errno) : "larger than an object file can be";
    }
  } catch (const std::bad_alloc&) {
    file.reset();
    reason = "not enough memory to read it";
  }
  close(fd);
  if (!file) {
    record.objectFileErrors.push_back({name, reason});
    diag.fatal(">>fatal error: Unable to read file \"%s\"\n", name.c_str());
    return Status::CannotReadObject;
  }
  files.push_back(std::move(file));
  return Status::Ok;
}

}  // namespace

Status ReadObjectFile(const std::string& name, std::vector<std::unique_ptr<ObjectFile>>& files, Diagnostics& diag,
                      LinkRecord& record) {
  // The words that the files read so far hold count against this one's.
  uint64_t wordsRead = 0;
  for (const auto& input : files) wordsRead += WordsOf(*input);
  return ReadObjectFileWithin(name, WordsLeft(wordsRead), files, diag, record);
}

namespace {

// Reads and decodes the regular files of `names` ahead of their turn, on
// several threads when there are enough files to share. Nothing is reported
// here and nothing depends on the order in which the threads finish: a slot
// is left empty for a file that is not a regular file, cannot be opened or
// read or decoded, and the link then reads that one in its turn, which
// reports it exactly as a link on one thread does. Streams are never read
// ahead, so no thread waits on a pipe that the link might not reach.
std::vector<std::unique_ptr<ObjectFile>> ReadAhead(const std::vector<std::string>& names) {
  // Measured at 1,000 files: two threads are slower than one (they contend
  // for the address space while both fault in fresh memory), four and more
  // are faster, and eight are about as fast as more.
  constexpr size_t kFilesPerThread = 32;
  constexpr size_t kFewestThreads = 4;
  constexpr size_t kMostThreads = 8;
  const size_t threads = std::min({UsableCores(), names.size() / kFilesPerThread, kMostThreads});
  std::vector<std::unique_ptr<ObjectFile>> files(names.size());
  if (threads < kFewestThreads) return files;
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t i; (i = next.fetch_add(1)) < names.size();) {
      const std::string& name = names[i];
      if (name.empty()) continue;
      // Opening a FIFO waits for its writer, and a device may do anything
      // on open: only a regular file is opened here, and without waiting,
      // in case the name comes to lead to something else in between.
      struct stat st {};
      if (stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd < 0) continue;
      if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        try {
          std::vector<uint8_t> bytes;
          if (ReadWholeFile(fd, bytes)) files[i] = DecodeObjectFile(std::move(bytes), name);
        } catch (const std::bad_alloc&) {
          files[i].reset();
        }
      }
      close(fd);
    }
  };
  ParallelFor(threads, [&work](size_t) { work(); });
  return files;
}

}  // namespace

InputFiles ReadObjectFiles(const std::vector<std::string>& names, Diagnostics& diag, LinkRecord& record,
                           std::vector<size_t>* libraries) {
  InputFiles read;
  // A running total, so that no file's budget walks the files before it.
  uint64_t wordsRead = 0;
  std::vector<std::unique_ptr<ObjectFile>> ahead = ReadAhead(names);
  // In list order, as if each file were read only now: a file read ahead
  // counts when it fits what the files before it leave; any other is read
  // in its turn, and the first that fails ends the reading.
  for (size_t i = 0; i < names.size(); ++i) {
    if (ahead[i] && WordsOf(*ahead[i]) <= WordsLeft(wordsRead)) {
      read.files.push_back(std::move(ahead[i]));
    } else {
      bool isLibrary = false;
      read.status = ReadObjectFileWithin(names[i], WordsLeft(wordsRead), read.files, diag, record,
                                         libraries ? &isLibrary : nullptr);
      if (isLibrary) {
        read.status = Status::Ok;
        libraries->push_back(i);
        continue;
      }
      if (read.status != Status::Ok) return read;
    }
    wordsRead += WordsOf(*read.files.back());
  }
  return read;
}

}  // namespace qrx
