// Writing the output executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/FileWriting.h"
#include "base/LinkContext.h"
#include "coff/ObjectModel.h"

namespace qrx {

// Applies -h, gives every main record its name field and builds the string table.
void BuildOutputStringTable(LinkContext& ctx);
// Completes the file header. The section headers are encoded from the
// sections' working fields as the file is written.
void LayOutOutputFile(LinkContext& ctx);
// Writes the file; false after a failure, which has been reported and counted.
[[nodiscard]] bool WriteOutputFile(LinkContext& ctx, const std::string& name);
// The same into `file`, which takes the old file's place only on its Commit:
// the driver keeps the new executable back until the link has succeeded.
[[nodiscard]] bool WriteOutputFile(LinkContext& ctx, const std::string& name, FileWriter& file);

// Where the encoded file goes: its bytes in order, one piece at a time.
class OutputSink {
 public:
  virtual void Write(const uint8_t* data, size_t size) = 0;

 protected:
  ~OutputSink() = default;
};

// The size of the pieces WriteOutputFile writes: the file is never held whole.
inline constexpr size_t kOutputChunkSize = 128 * 1024;
// The smallest piece the encoder works with: any record fits in one.
inline constexpr size_t kMinOutputChunkSize = 64;

// Encodes the file, with f_timdat already set, into `sink` in pieces of at
// most `chunkSize` bytes (at least kMinOutputChunkSize): headers, raw data,
// the symbol table, and the string table straight from the symbols' names.
void EncodeOutput(const LinkContext& ctx, OutputSink& sink, size_t chunkSize = kOutputChunkSize);
// The bytes WriteOutputFile writes, collected in memory by the same encoder.
std::vector<uint8_t> EncodeOutputImage(const LinkContext& ctx, size_t chunkSize = kOutputChunkSize);

}  // namespace qrx
