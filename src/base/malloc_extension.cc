/*
 * Keeps the registered allocator extension in one process-wide atomic pointer. Lookups and
 * replacements fall back to a do-nothing extension whenever none is registered.
 */
#include "base/malloc_extension.h"

#include <atomic>

namespace TESSELOx_tcmalloc {
namespace {

MallocExtension* DefaultExtension() {
  // Built on first use and never deleted.
  static MallocExtension* const extension = new MallocExtension;
  return extension;
}

std::atomic<MallocExtension*> registered{nullptr};

}  // namespace

MallocExtension* MallocExtension::instance() {
  MallocExtension* extension = registered.load(std::memory_order_acquire);
  return extension != nullptr ? extension : DefaultExtension();
}

MallocExtension* MallocExtension::Register(MallocExtension* extension) {
  MallocExtension* previous =
      registered.exchange(extension, std::memory_order_acq_rel);
  return previous != nullptr ? previous : DefaultExtension();
}

}  // namespace TESSELOx_tcmalloc
