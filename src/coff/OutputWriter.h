// Writing the output executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/Config.h"
#include "base/Diagnostics.h"
#include "base/FileWriting.h"
#include "coff/ObjectModel.h"

namespace qrx {

// Applies -h, gives every main record its name field and builds the string table.
void BuildOutputStringTable(ObjectFile& output, const Config& config);
// Completes the file header. The section headers are encoded from the
// sections' working fields as the file is written.
void LayOutOutputFile(ObjectFile& output, const Config& config);
// Stamps the output with the link's time and writes it to `name`; false
// after a failure, which has been reported and counted.
[[nodiscard]] bool WriteOutputFile(ObjectFile& output, const Config& config, Diagnostics& diag,
                                   const std::string& name);
// The same into `file`, which takes the old file's place only on its Commit:
// the driver keeps the new executable back until the link has succeeded.
[[nodiscard]] bool WriteOutputFile(ObjectFile& output, const Config& config, Diagnostics& diag, const std::string& name,
                                   FileWriter& file);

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
void EncodeOutput(const ObjectFile& output, const Config& config, OutputSink& sink,
                  size_t chunkSize = kOutputChunkSize);
// The bytes WriteOutputFile writes, collected in memory by the same encoder.
std::vector<uint8_t> EncodeOutputImage(const ObjectFile& output, const Config& config,
                                       size_t chunkSize = kOutputChunkSize);

}  // namespace qrx
