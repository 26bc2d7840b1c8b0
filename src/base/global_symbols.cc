/*
 * Reports that no duplicate copy of the global symbols exists; both functions return false.
 */
#include "base/global_symbols.h"

namespace base {

bool TESSELOx_HasDuplicateGlobalSymbolsInternal() { return false; }

bool TESSELOx_HasDuplicateGlobalSymbols() {
  return TESSELOx_HasDuplicateGlobalSymbolsInternal();
}

}  // namespace base
