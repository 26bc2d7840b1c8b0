// Once-only initialisation: `QuorvaneOnceInit(&once, fn)` runs fn the first
// time it is called with a given once-object and never again; concurrent
// callers wait until the first call has finished.
//
//   ABSL_CONST_INIT static QuorvaneOnceType once;  // or a plain static
//   QuorvaneOnceInit(&once, &InitTables);
#ifndef BASE_QUORVANE_ONCE_H_
#define BASE_QUORVANE_ONCE_H_

#include "absl/base/call_once.h"

using QuorvaneOnceType = absl::once_flag;

inline void QuorvaneOnceInit(QuorvaneOnceType* once, void (*fn)()) {
  absl::call_once(*once, fn);
}

#endif  // BASE_QUORVANE_ONCE_H_
