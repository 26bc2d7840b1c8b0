// Whether the program carries more than one copy of this library's global
// symbols (two copies linked into one process would each keep their own
// registries and flags).
#ifndef BASE_GLOBAL_SYMBOLS_H_
#define BASE_GLOBAL_SYMBOLS_H_

namespace base {

// False: a program holds a single copy of the runtime.
bool TESSELOx_HasDuplicateGlobalSymbols();
bool TESSELOx_HasDuplicateGlobalSymbolsInternal();

}  // namespace base

#endif  // BASE_GLOBAL_SYMBOLS_H_
