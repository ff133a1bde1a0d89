// Writing a finished file in one go, for the executable and the map alike.
#pragma once

#include <cstddef>
#include <string>

namespace qrx {

enum class WriteStatus { Written, CannotCreate, WriteFailed };

// Creates or truncates `path` and writes all `size` bytes of `data`. After a
// failed write (a short write, or an error reported only at close) the
// partial file is removed, but only when `path` still names the regular file
// that was opened: a device node, a symbolic link or a file swapped in under
// the name meanwhile is never deleted.
WriteStatus WriteWholeFile(const std::string& path, const void* data, size_t size);

}  // namespace qrx
