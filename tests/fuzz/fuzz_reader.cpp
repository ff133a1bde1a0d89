// Any byte string as an object file: the reader must refuse what it cannot
// read and never touch memory outside the image.
#include <cstddef>
#include <cstdint>

#include "coff/ObjectReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto file = qrx::DecodeObjectFile(data, size, "fuzz.obj");
  if (file) {
    // Touch what the link would touch.
    size_t words = 0;
    for (const auto& s : file->sections) words += s->data.size();
    for (const auto* sym : file->symbols) words += sym->name.size();
    (void)words;
  }
  return 0;
}
