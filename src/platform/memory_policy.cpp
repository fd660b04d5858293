#include "platform/memory_policy.h"

#include <malloc.h>

namespace lumen {

void KeepFreedMemory() {
  // glibc's largest allowed mmap threshold (setting it turns off its
  // threshold that otherwise moves with the blocks freed).
  mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
}

}  // namespace lumen
