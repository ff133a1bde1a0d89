// Reading the input object files into the object model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Diagnostics.h"
#include "base/LinkRecord.h"
#include "base/Status.h"
#include "coff/ObjectModel.h"

namespace qrx {

// The largest section this 16-bit word-addressed target can hold.
inline constexpr uint32_t kMaxSectionWords = 65536;
// The most words that the sections of all object files of one link may add
// up to: the one-byte s_page tells 256 pages of 65536 words apart. Without
// this bound a file of bare section headers would have the reader fill
// gigabytes of zero words for uninitialised sections.
inline constexpr uint64_t kMaxLinkWords = uint64_t(256) * kMaxSectionWords;
// The words that the sections of `file` hold.
uint64_t WordsOf(const ObjectFile& file);
// What the link's limit leaves once `wordsRead` words are taken.
uint64_t WordsLeft(uint64_t wordsRead);
// The largest object file that is read, far more than a 16-bit target's
// objects need; a larger file (or a stream that does not end) is refused
// rather than loaded into memory.
inline constexpr size_t kMaxObjectFileBytes = size_t(1) << 30;

// Reads the whole file behind `fd` into `bytes`: a regular file by its size
// in one go, anything else (a pipe, a device) until its end. The memory held
// at any time stays within `bound` bytes: false on a read error, for a
// regular file larger than `bound`, and for a stream (or a file that grows
// while it is read) longer than half of it, since its buffer grows by
// copying.
bool ReadWholeFile(int fd, std::vector<uint8_t>& bytes, size_t bound = kMaxObjectFileBytes);

// The files a reading took in, in list order, and how it ended: Ok, or the
// first failure, which ends the reading; the files before it stay.
struct InputFiles {
  Status status = Status::Ok;
  std::vector<std::unique_ptr<ObjectFile>> files;
};

// Reads every file of `names` in order. A failure prints its message,
// counts one error and records the file and its reason in `record`. With
// `libraries`, a file that is a library is not read as an object: its
// position in `names` is added there instead.
InputFiles ReadObjectFiles(const std::vector<std::string>& names, Diagnostics& diag, LinkRecord& record,
                           std::vector<size_t>* libraries = nullptr);
// Reads one more file after `files`, whose sections count against the
// link's limit, and appends it: Ok, EmptyObjectName, CannotOpenObject or
// CannotReadObject, each failure reported as ReadObjectFiles does.
Status ReadObjectFile(const std::string& name, std::vector<std::unique_ptr<ObjectFile>>& files, Diagnostics& diag,
                      LinkRecord& record);
// Decodes a whole file image, which the record keeps (its symbol names are
// views into it). Null when the image is not a readable object
// file of this format, or when its sections hold more than `wordBudget`
// words (the caller reports it); `reason`, when given, then says why.
std::unique_ptr<ObjectFile> DecodeObjectFile(const uint8_t* data, size_t size, const std::string& name,
                                                      uint64_t wordBudget = kMaxLinkWords,
                                                      std::string* reason = nullptr);
std::unique_ptr<ObjectFile> DecodeObjectFile(std::vector<uint8_t>&& bytes, const std::string& name,
                                                      uint64_t wordBudget = kMaxLinkWords,
                                                      std::string* reason = nullptr);
// One main entry of a symbol table, as the library search needs it.
struct ScannedSymbol {
  std::string_view name;  // a view into the image
  int16_t scnum = 0;
  uint8_t sclass = 0;
  EntryKind kind = EntryKind::None;  // as the reader classifies it
};
// Reads a file image's symbol table alone, without decoding its sections,
// after every check that DecodeObjectFile makes but the link's word budget:
// a file that passes decodes unless the link is full. False, with `reason`,
// when the image is not a readable object file.
bool ScanObjectSymbols(const uint8_t* data, size_t size, std::vector<ScannedSymbol>& symbols,
                       std::string* reason = nullptr);
// The auxiliary format class of the auxiliary entry that follows `main`:
// the OR of the format bits of each of its derived-type levels.
int32_t AuxiliaryFormatClass(const SymbolEntry& main);

}  // namespace qrx
