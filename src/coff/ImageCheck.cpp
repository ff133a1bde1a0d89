/*
 * Walks a COFF image from its file header onward and returns a message for the first part that
 * does not lie inside it, or an empty string. Run handles the headers, then hands the sections to
 * CheckSection and the symbol and string tables to CheckSymbols. The order matters, because a part
 * is range-checked before its bytes are decoded to locate others. A failing check leaves its text
 * in problem_ and returns false, and Run returns that text.
 */
#include "coff/ImageCheck.h"

#include "coff/CoffFormat.h"

namespace qrx {

namespace {

std::string Num(uint64_t v) { return std::to_string(v); }

// A byte above 0x7E fails whether char is signed (0x80 and up are negative, so below 0x20) or
// unsigned.
bool IsPrintableName(const std::string& text) {
  for (char c : text)
    if (c < 0x20 || c > 0x7E) return false;
  return true;
}

std::string SectionLabel(uint32_t number, const std::string& name) {
  std::string label = "section " + Num(number);
  if (!name.empty() && IsPrintableName(name)) label += " (" + name + ")";
  return label;
}

class Checker {
 public:
  Checker(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  std::string Run(bool headersOnly);

 private:
  // Offsets come from the file itself, so they are taken as 64-bit values
  // and checked for sign before any sum is formed. `what` names the part:
  // "the symbol table: 3 entries".
  bool Fits(int64_t offset, uint64_t length, const std::string& what) {
    if (offset < 0) return Fail(what + " at negative offset " + std::to_string(offset));
    // Subtracting after the offset test cannot wrap, as offset + length could: in 100 bytes,
    // offset 90 leaves room for a length of at most 10.
    if (uint64_t(offset) <= size_ && length <= size_ - uint64_t(offset)) return true;
    return Fail("file too short (" + Num(size_) + " bytes) for " + what + " at offset " + std::to_string(offset));
  }
  bool Fail(std::string problem) {
    problem_ = std::move(problem);
    return false;
  }
  bool CheckSection(uint32_t number, uint64_t headerOffset, bool longForm);
  bool CheckSymbols(const FileHeader& fh);

  const uint8_t* data_;
  size_t size_;
  std::string problem_;
};

std::string Checker::Run(bool headersOnly) {
  if (size_ < 2) return "file too short (" + Num(size_) + " bytes) for a file header";
  const uint16_t magic = LoadU16(data_);
  // Any first word other than these two selects the long form, which also sets the relocation
  // entry size in CheckSection.
  const bool longForm = !(magic == kTargetId || magic == kMagicVersion0);
  const size_t headerSize = longForm ? kFileHeaderLongSize : kFileHeaderShortSize;
  if (size_ < headerSize)
    return "file too short (" + Num(size_) + " bytes) for the " + Num(headerSize) + "-byte file header";
  const FileHeader fh = DecodeFileHeader(data_, longForm);

  // Only an optional header of exactly 28 bytes is taken; the section
  // headers follow whatever was taken.
  int64_t position = int64_t(headerSize);
  if (fh.f_opthdr == kOptionalHeaderSize) {
    if (!Fits(position, kOptionalHeaderSize, "the optional header")) return problem_;
    position += int64_t(kOptionalHeaderSize);
  }
  if (!Fits(position, uint64_t(fh.f_nscns) * kSectionHeaderSize, "the section headers: " + Num(fh.f_nscns)))
    return problem_;
  if (headersOnly) return {};
  for (uint32_t i = 0; i < fh.f_nscns; ++i)
    if (!CheckSection(i + 1, uint64_t(position) + uint64_t(i) * kSectionHeaderSize, longForm)) return problem_;
  if (fh.f_symptr != 0 && !CheckSymbols(fh)) return problem_;
  return {};
}

bool Checker::CheckSection(uint32_t number, uint64_t headerOffset, bool longForm) {
  const SectionHeader sh = DecodeSectionHeader(data_ + headerOffset);
  const std::string label = SectionLabel(number, FixedName(sh.s_name));
  if (sh.s_nreloc != 0) {
    const uint64_t entrySize = longForm ? kRelocationLongSize : kRelocationShortSize;
    if (!Fits(sh.s_relptr, uint64_t(sh.s_nreloc) * entrySize,
              "the relocation entries of " + label + ": " + Num(sh.s_nreloc)))
      return false;
  }
  // With a zero size or a zero file pointer there are no raw bytes to locate, as in an
  // uninitialised section.
  if (sh.s_size != 0 && sh.s_scnptr != 0) {
    // Must come before the cast below, which would turn a negative size into a huge count.
    if (sh.s_size < 0) return Fail(label + ": negative size " + std::to_string(sh.s_size));
    if (!Fits(sh.s_scnptr, 2 * uint64_t(sh.s_size),
              "the raw data of " + label + ": " + Num(uint64_t(sh.s_size)) + " words"))
      return false;
  }
  return true;
}

bool Checker::CheckSymbols(const FileHeader& fh) {
  const int64_t symptr = fh.f_symptr;
  const int32_t nsyms = fh.f_nsyms;
  if (nsyms < 0) return Fail("symbol count " + std::to_string(nsyms) + " is negative");
  if (!Fits(symptr, uint64_t(nsyms) * kSymbolEntrySize, "the symbol table: " + Num(uint64_t(nsyms)) + " entries"))
    return false;
  // The string table starts right after the last symbol entry: 3 entries of 18 bytes at offset 22
  // put it at 22 + 54 = 76.
  const int64_t stringsAt = symptr + int64_t(nsyms) * int64_t(kSymbolEntrySize);
  if (!Fits(stringsAt, 4, "the string table size field")) return false;
  const uint32_t stringTableSize = LoadU32(data_ + stringsAt);
  // The stored size includes its own 4 bytes, so 4 means no names; 0 is also accepted, as no
  // table.
  if (stringTableSize >= 1 && stringTableSize <= 3)
    return Fail("string table size " + Num(stringTableSize) + " is smaller than its own 4-byte size field");
  if (stringTableSize != 0 && !Fits(stringsAt, stringTableSize, "the string table: " + Num(stringTableSize) + " bytes"))
    return false;
  return true;
}

}  // namespace

std::string CheckObjectImage(const uint8_t* data, size_t size, bool headersOnly) {
  return Checker(data, size).Run(headersOnly);
}

}  // namespace qrx
