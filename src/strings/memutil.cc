/*
 * Byte-buffer counterparts of the C string routines, each bounded by an explicit length. memspn,
 * memcspn and mempbrk share one helper that measures the leading run of bytes whose membership in
 * a set matches a flag. memmatch uses memchr to jump to candidates for the needle's first byte,
 * while int_memmatch tries every start, folding ASCII case when asked. memcasecmp folds case byte
 * by byte and puts the mismatch position, plus a per-process 0-or-1 dither, in the magnitude of
 * its result.
 */
#include "strings/memutil.h"

#include <cstdlib>
#include <cstring>

#include "absl/strings/ascii.h"
#include "strings/charset.h"

namespace TESSELOx_strings {

// Taken from the variable's own address, which differs between runs.
const uint8_t kMemcasecmpDither = static_cast<uint8_t>(
    ((static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&kMemcasecmpDither)) *
      0x4EC5u) >>
     17) &
    1);

int memcasecmp(const char* s1, const char* s2, size_t len) {
  const auto* a = reinterpret_cast<const unsigned char*>(s1);
  const auto* b = reinterpret_cast<const unsigned char*>(s2);
  for (size_t i = 0; i < len; ++i) {
    const auto ca = static_cast<unsigned char>(absl::ascii_tolower(a[i]));
    const auto cb = static_cast<unsigned char>(absl::ascii_tolower(b[i]));
    if (ca != cb) {
      // The magnitude is the mismatch index, masked to 30 bits so it stays within int, plus 1 so
      // it is never 0, plus the dither. For "abc" against "abd" the mismatch is at index 2, so the
      // result is -3 or -4.
      const int magnitude =
          static_cast<int>(i & ((size_t{1} << 30) - 1)) + 1 + kMemcasecmpDither;
      return ca < cb ? -magnitude : magnitude;
    }
  }
  return 0;
}

char* memdup(const char* s, size_t slen) {
  // Asking for one byte when slen is 0 lets an empty copy still come back as a real allocation,
  // rather than depending on what malloc(0) returns.
  void* copy = std::malloc(slen == 0 ? 1 : slen);
  if (copy != nullptr && slen > 0) std::memcpy(copy, s, slen);
  return static_cast<char*>(copy);
}

const char* memrchr(const char* s, int c, size_t slen) {
  for (size_t i = slen; i > 0; --i) {
    if (s[i - 1] == c) return s + i - 1;
  }
  return nullptr;
}

namespace {

// Length of the leading run of bytes whose membership in `set` is `member`.
size_t LeadingRun(const char* s, size_t slen, const char* set, bool member) {
  const CharSet chars(set);
  size_t i = 0;
  while (i < slen && chars.contains(static_cast<unsigned char>(s[i])) == member)
    ++i;
  return i;
}

}  // namespace

size_t memspn(const char* s, size_t slen, const char* accept) {
  return LeadingRun(s, slen, accept, true);
}

size_t memcspn(const char* s, size_t slen, const char* reject) {
  return LeadingRun(s, slen, reject, false);
}

const char* mempbrk(const char* s, size_t slen, const char* accept) {
  const size_t i = LeadingRun(s, slen, accept, false);
  return i < slen ? s + i : nullptr;
}

const char* memmatch(const char* haystack, size_t haylen, const char* needle,
                     size_t neelen) {
  if (neelen == 0) return haystack;
  if (haylen < neelen) return nullptr;
  const char* const last = haystack + (haylen - neelen);
  for (const char* p = haystack; p <= last; ++p) {
    // Jumps to the next candidate whose first byte matches, searching only up to `last`, the final
    // start at which the whole needle fits. After a failed memcmp, the loop's ++p resumes just
    // past the candidate. For "aab" and "ab", the candidate at 0 fails on 'a' against 'b', and the
    // one at 1 matches.
    p = static_cast<const char*>(std::memchr(p, needle[0], last - p + 1));
    if (p == nullptr) return nullptr;
    if (std::memcmp(p + 1, needle + 1, neelen - 1) == 0) return p;
  }
  return nullptr;
}

template <bool case_sensitive>
const char* int_memmatch(const char* haystack, size_t haylen,
                         const char* needle, size_t neelen) {
  if (neelen == 0) return haystack;
  const auto fold = [](char c) {
    return case_sensitive ? c
                          : absl::ascii_tolower(static_cast<unsigned char>(c));
  };
  const char first = fold(needle[0]);
  if (haylen < neelen) return nullptr;
  for (size_t start = 0; start <= haylen - neelen; ++start) {
    if (fold(haystack[start]) != first) continue;
    size_t i = 1;
    while (i < neelen && fold(haystack[start + i]) == fold(needle[i])) ++i;
    if (i == neelen) return haystack + start;
  }
  return nullptr;
}

// Explicit instantiations of both variants let callers of the header's template link against these
// definitions.
template const char* int_memmatch<true>(const char*, size_t, const char*,
                                        size_t);
template const char* int_memmatch<false>(const char*, size_t, const char*,
                                         size_t);

}  // namespace TESSELOx_strings
