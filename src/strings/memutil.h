// Functions on counted byte buffers: the mem… counterparts of the C string
// functions that take a length instead of relying on a terminating NUL, and a
// comparison that ignores ASCII case. None of them reads past the given
// length; bytes of any value, NUL included, are ordinary bytes.
#ifndef STRINGS_MEMUTIL_H_
#define STRINGS_MEMUTIL_H_

#include <cstddef>
#include <cstdint>

namespace TESSELOx_strings {

// 0 or 1, fixed once per process at start-up; it varies the magnitude of
// memcasecmp results between runs so that callers rely on the sign alone.
extern const uint8_t kMemcasecmpDither;

// Compares the `len` bytes of `s1` and `s2` with A-Z folded to a-z, bytes
// taken as unsigned. 0 when equal; otherwise negative when `s1` sorts first,
// positive when it sorts last. Only the sign is meaningful.
int memcasecmp(const char* s1, const char* s2, size_t len);

// A malloc'ed copy of the `slen` bytes at `s` (free() it), or null when
// allocation fails.
char* memdup(const char* s, size_t slen);

// The last of the `slen` bytes equal to `c`, each byte taken as a (signed)
// char, so bytes from 0x80 up match only negative values of `c`. Null when
// there is none.
const char* memrchr(const char* s, int c, size_t slen);

// Length of the leading run of the `slen` bytes that occur (memspn) or do
// not occur (memcspn) in the NUL-terminated set `accept` / `reject`.
size_t memspn(const char* s, size_t slen, const char* accept);
size_t memcspn(const char* s, size_t slen, const char* reject);

// The first of the `slen` bytes that occurs in the NUL-terminated set
// `accept`, or null.
const char* mempbrk(const char* s, size_t slen, const char* accept);

// The first occurrence of the `neelen` bytes of `needle` within the `haylen`
// bytes of `haystack`: `haystack` for an empty needle, null when there is
// none.
const char* memmatch(const char* haystack, size_t haylen, const char* needle,
                     size_t neelen);

// The same by a plain scan that restarts at every position; with
// `case_sensitive` false, bytes are compared with A-Z folded to a-z.
// `haystack` for an empty needle, null for an empty haystack or no match.
template <bool case_sensitive>
const char* int_memmatch(const char* haystack, size_t haylen,
                         const char* needle, size_t neelen);

}  // namespace TESSELOx_strings

#endif  // STRINGS_MEMUTIL_H_
