// Reading the input object files into the object model.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "driver/LinkContext.h"

namespace qrx {

// Reads every name of objectFileNames in order; the first non-zero status
// (19, 20 or 23) is returned at once.
[[nodiscard]] int ReadObjectFiles(LinkContext& ctx);
// 0: the record is appended to inputFiles; 20 empty name; 19 cannot open;
// 23 cannot read. Every failure prints its message and counts one error.
[[nodiscard]] int ReadObjectFile(LinkContext& ctx, const std::string& name);
// Decodes a whole file image. Null when the image is not a readable object
// file of this format (the caller reports it).
std::unique_ptr<CInternalCoffFormat> DecodeObjectFile(const uint8_t* data, size_t size,
                                                      const std::string& name);
// The auxiliary format class of the auxiliary entry that follows `main`:
// the OR of the format bits of each of its derived-type levels.
int32_t AuxiliaryFormatClass(const SymbolEntry& main);

// The largest section this 16-bit word-addressed target can hold.
inline constexpr uint32_t kMaxSectionWords = 65536;

}  // namespace qrx
