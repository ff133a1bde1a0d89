// How many threads the link may usefully run at once.
#pragma once

#include <cstddef>

namespace qrx {

// The cores this process may run on (at least one).
size_t UsableCores();

}  // namespace qrx
