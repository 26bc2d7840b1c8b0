// The class and case tables of the rune functions, generated at build time
// from the Unicode Character Database. Each is sorted by its first column:
// ranges (lo, hi), pairs (lo, hi: lo, lo + 2, ... up to hi) and singletons,
// with a case delta stored as 0x100000 + the signed difference in case
// tables. NAME_size is the row count of NAME.
#ifndef UTIL_UTF8_INTERNAL_RUNE_TABLES_H_
#define UTIL_UTF8_INTERNAL_RUNE_TABLES_H_

#include "util/utf8/internal/rune.h"

#define RUNE_TABLE(name, width) \
  extern const Rune name[][width]; \
  extern const int name##_size;

RUNE_TABLE(__isdigitr, 2)
RUNE_TABLE(__isalphar, 2)
RUNE_TABLE(__isalphas, 1)
RUNE_TABLE(__isupperr, 2)
RUNE_TABLE(__isupperp, 2)
RUNE_TABLE(__isuppers, 1)
RUNE_TABLE(__islowerr, 2)
RUNE_TABLE(__islowerp, 2)
RUNE_TABLE(__islowers, 1)
RUNE_TABLE(__istitler, 2)
RUNE_TABLE(__istitlep, 2)
RUNE_TABLE(__istitles, 1)
RUNE_TABLE(__toupperr, 3)
RUNE_TABLE(__toupperp, 3)
RUNE_TABLE(__touppers, 2)
RUNE_TABLE(__tolowerr, 3)
RUNE_TABLE(__tolowerp, 3)
RUNE_TABLE(__tolowers, 2)
RUNE_TABLE(__totitler, 3)
RUNE_TABLE(__totitlep, 3)
RUNE_TABLE(__totitles, 2)

#undef RUNE_TABLE

#endif  // UTIL_UTF8_INTERNAL_RUNE_TABLES_H_
