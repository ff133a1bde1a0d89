#include "base/Cores.h"

#include <sched.h>

namespace qrx {

size_t UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? size_t(count) : 1;
}

}  // namespace qrx
