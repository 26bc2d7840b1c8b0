/*
 * Implements the rune functions of the header. One decoder, Decode, serves chartorune and
 * charntorune, the latter adding a byte limit; the string scanners step through text with
 * chartorune, so a malformed byte counts and advances as one Runeerror. Encoding caps values above
 * Runemax before EncodeUTF8Char. Character classes and case mappings are binary searches over
 * sorted tables, two local lists and the rest from rune_tables.h, each passed with its row count
 * by the TABLE and FIXED_TABLE macros.
 */
#include "util/utf8/internal/rune.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "strings/escaping.h"
#include "util/utf8/internal/rune_tables.h"
#include "util/utf8/internal/sequence_length.h"

namespace {

// Case tables store each delta plus this bias in their last column: a delta of -32 is held as
// kDeltaBias - 32, and MapCase gives c + kDeltaBias - 32 - kDeltaBias = c - 32.
constexpr Rune kDeltaBias = 1 << 20;

// Space and ideographs are fixed lists rather than Unicode properties.
constexpr Rune __isspacer[][2] = {
    {0x09, 0x0D},     {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {0x3000, 0x3000}, {0xFEFF, 0xFEFF}};
// Rows are inclusive [first, last] ranges sorted by first, as Search requires.
constexpr Rune __isideographicr[][2] = {
    {0x3006, 0x3007},   {0x3021, 0x3029},   {0x3038, 0x303A},
    {0x3400, 0x4DB5},   {0x4E00, 0x9FBB},   {0xF900, 0xFA2D},
    {0x20000, 0x2A6D6}, {0x2F800, 0x2FA1D}};

// Reads byte i as unsigned, so comparisons with 0x80 and above hold where char is signed.
inline unsigned char RuneByte(const char* s, int i) {
  return static_cast<unsigned char>(s[i]);
}

// The row of a sorted table of n rows of `Width` runes whose first rune is
// the last one not above c, or null.
template <int Width>
const Rune* Search(Rune c, const Rune (*table)[Width], int n) {
  // Keeps base at a row whose first rune is not above c while more than one row remains. With rows
  // starting 10, 20, 30, 40 and c = 25: m = 2, 25 < 30 so n = 2; m = 1, 25 >= 20 so base moves to
  // the row of 20 and n = 1. The last check gives null for an empty table or a c below every row.
  const Rune(*base)[Width] = table;
  while (n > 1) {
    const int m = n / 2;
    if (c >= base[m][0]) {
      base += m;
      n -= m;
    } else {
      n = m;
    }
  }
  if (n != 0 && c >= base[0][0]) return base[0];
  return nullptr;
}

// A range row covers every rune from first through last.
bool InRange(Rune c, const Rune (*table)[2], int n) {
  const Rune* r = Search<2>(c, table, n);
  return r != nullptr && c <= r[1];
}

// A pair row covers every other rune from first: first, first + 2, and so on up to last.
bool InPair(Rune c, const Rune (*table)[2], int n) {
  const Rune* r = Search<2>(c, table, n);
  return r != nullptr && c <= r[1] && (c - r[0]) % 2 == 0;
}

// A single row names one rune; only an exact match counts.
bool InSingles(Rune c, const Rune (*table)[1], int n) {
  const Rune* r = Search<1>(c, table, n);
  return r != nullptr && c == r[0];
}

Rune MapCase(Rune c, const Rune (*ranges)[3], int ranges_size,
             const Rune (*pairs)[3], int pairs_size, const Rune (*singles)[2],
             int singles_size) {
  // Ranges, then pairs, then singles are tried; the first row that covers c gives the mapping, and
  // a rune in none maps to itself.
  const Rune* r = Search<3>(c, ranges, ranges_size);
  if (r != nullptr && c <= r[1]) return c + r[2] - kDeltaBias;
  r = Search<3>(c, pairs, pairs_size);
  if (r != nullptr && c <= r[1] && (c - r[0]) % 2 == 0) {
    return c + r[2] - kDeltaBias;
  }
  r = Search<2>(c, singles, singles_size);
  if (r != nullptr && c == r[0]) return c + r[1] - kDeltaBias;
  return c;
}

// Decodes with an optional length limit (n < 0: none). Returns the length,
// 0 for a correct beginning cut off by the limit, 1 with Runeerror for bad
// bytes.
int Decode(Rune* r, const char* s, int n) {
  // For each lead class the continuation byte just read is checked before the limit for the next
  // one, so a bad second byte gives 1 even when later bytes are cut off.
  const unsigned char b = RuneByte(s, 0);
  if (b < 0x80) {
    *r = b;
    return 1;
  }
  *r = Runeerror;
  // With one byte allowed, nothing past the lead is read and the result is 0.
  if (n == 1) return 0;
  const unsigned char b1 = RuneByte(s, 1);
  // Without a limit, a terminating zero is not a continuation byte, so decoding stops at it
  // instead of reading on.
  if (!UTF8IsContinuation(b1)) return 1;
  if (b >= 0xE0) {
    if (n >= 0 && n < 3) return 0;
    const unsigned char b2 = RuneByte(s, 2);
    if (!UTF8IsContinuation(b2)) return 1;
    if (b < 0xF0) {
      const Rune c = ((b & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
      // Values below 0x800 fit in two bytes, so a longer form is rejected as overlong; the same
      // holds below 0x10000 for four bytes and below 0x80 for two.
      if (c < 0x800) return 1;
      *r = c;
      return 3;
    }
    // Leads from 0xF8 up announce no valid length.
    if (b >= 0xF8) return 1;
    if (n == 3) return 0;
    const unsigned char b3 = RuneByte(s, 3);
    if (!UTF8IsContinuation(b3)) return 1;
    const Rune c = ((b & 0x07) << 18) | ((b1 & 0x3F) << 12) |
                   ((b2 & 0x3F) << 6) | (b3 & 0x3F);
    if (c < 0x10000 || c > Runemax) return 1;
    *r = c;
    return 4;
  }
  if (b >= 0xC0) {
    // For example 0xC0 0x80 yields c = 0, below 0x80, so it is rejected.
    const Rune c = ((b & 0x1F) << 6) | (b1 & 0x3F);
    if (c < 0x80) return 1;
    *r = c;
    return 2;
  }
  // Leads 0x80 to 0xBF are continuation bytes and cannot start a character.
  return 1;
}

}  // namespace

extern "C" {

// A limit of -1 means none; Decode then reads only as far as the lead and its continuation bytes
// go.
int chartorune(Rune* r, const char* s) { return Decode(r, s, -1); }

int charntorune(Rune* r, const char* s, int n) {
  // A limit of zero or less reads no byte and reports a cut-off beginning.
  if (n <= 0) {
    *r = Runeerror;
    return 0;
  }
  return Decode(r, s, n);
}

bool isvalidcharntorune(const char* s, int n, Rune* r, int* consumed) {
  *consumed = charntorune(r, s, n);
  // Decode returns 3 with Runeerror only when the bytes encode U+FFFD itself, as every failure
  // returns 0 or 1.
  return *r != Runeerror || *consumed == 3;
}

int runetochar(char* s, const Rune* r) {
  // Negative runes become large unsigned values here, so they also turn into Runeerror.
  uint32_t c = static_cast<uint32_t>(*r);
  if (c > static_cast<uint32_t>(Runemax)) c = Runeerror;
  return static_cast<int>(TESSELOx_strings::strings_internal::EncodeUTF8Char(s, c));
}

int runelen(Rune r) { return runenlen(&r, 1); }

int runenlen(const Rune* r, int n) {
  int bytes = 0;
  for (int i = 0; i < n; ++i) {
    const uint32_t c = static_cast<uint32_t>(r[i]);
    // Counted as runetochar writes them: runes above Runemax and negative ones (large after the
    // cast) become Runeerror and take 3 bytes, like 0x800 to 0xFFFF.
    if (c < 0x80) {
      bytes += 1;
    } else if (c < 0x800) {
      bytes += 2;
    } else if (c >= 0x10000 && c <= static_cast<uint32_t>(Runemax)) {
      bytes += 4;
    } else {
      bytes += 3;
    }
  }
  return bytes;
}

bool fullrune(const char* s, int n) {
  // Judged from the lead byte alone: ASCII needs 1 byte, leads below 0xE0 need 2, below 0xF0 3,
  // the rest 4; continuation bytes are not checked.
  if (n <= 0) return false;
  const unsigned char b = RuneByte(s, 0);
  if (b < 0x80) return true;
  if (n == 1) return false;
  if (b < 0xE0) return true;
  if (n == 2) return false;
  if (n == 3) return b < 0xF0;
  return true;
}

// Malformed bytes count as one rune each, since chartorune advances one byte on them.
int utflen(const char* s) {
  int count = 0;
  for (;;) {
    const unsigned char b = RuneByte(s, 0);
    if (b == 0) return count;
    if (b < Runeself) {
      ++s;
    } else {
      Rune r;
      s += chartorune(&r, s);
    }
    ++count;
  }
}

int utfnlen(const char* s, long n) {
  int count = 0;
  const char* const end = s + n;
  while (s < end) {
    const unsigned char b = RuneByte(s, 0);
    if (b == 0) break;
    if (b < Runeself) {
      ++s;
    } else {
      // A final character cut off by n is not counted, and the count ends there.
      if (!fullrune(s, static_cast<int>(end - s))) break;
      Rune r;
      s += chartorune(&r, s);
    }
    ++count;
  }
  return count;
}

char* utfrune(const char* s, Rune c) {
  // ASCII runes go to strchr; others are compared after decoding, so Runeerror matches malformed
  // bytes as well as an encoded U+FFFD.
  if (c < Runeself) return const_cast<char*>(std::strchr(s, c));
  for (;;) {
    const unsigned char b = RuneByte(s, 0);
    if (b == 0) return nullptr;
    if (b < Runeself) {
      ++s;
      continue;
    }
    Rune r;
    const int n = chartorune(&r, s);
    if (r == c) return const_cast<char*>(s);
    s += n;
  }
}

char* utfrrune(const char* s, Rune c) {
  if (c < Runeself) return const_cast<char*>(std::strrchr(s, c));
  // Scans to the terminator, keeping the start of the last match.
  const char* last = nullptr;
  for (;;) {
    const unsigned char b = RuneByte(s, 0);
    if (b == 0) return const_cast<char*>(last);
    if (b < Runeself) {
      ++s;
      continue;
    }
    Rune r;
    const int n = chartorune(&r, s);
    if (r == c) last = s;
    s += n;
  }
}

char* utfutf(const char* s1, const char* s2) {
  Rune first;
  const int n1 = chartorune(&first, s2);
  // Needles that begin with an ASCII byte go to strstr. Otherwise each occurrence of the first
  // rune is compared bytewise over the whole needle, and the search resumes n1 bytes further on.
  if (first <= Runeself) return const_cast<char*>(std::strstr(s1, s2));
  const size_t n2 = std::strlen(s2);
  for (const char* p = s1; (p = utfrune(p, first)) != nullptr; p += n1) {
    if (std::strncmp(p, s2, n2) == 0) return const_cast<char*>(p);
  }
  return nullptr;
}

char* utfecpy(char* to, char* end, const char* from) {
  // An empty or inverted buffer gets nothing written, not even a terminator.
  if (to >= end) return to;
  const size_t room = static_cast<size_t>(end - to);
  // When from ends within the room it is copied with its terminator, and the result points at that
  // terminator.
  const char* zero = static_cast<const char*>(std::memchr(from, 0, room));
  if (zero != nullptr) {
    std::memcpy(to, from, static_cast<size_t>(zero - from) + 1);
    return to + (zero - from);
  }
  // Otherwise room bytes are copied and the terminator goes on a character start. With room 4 and
  // "ab" followed by a three-byte character, the copy is a, b, lead, continuation; p starts at
  // index 2, the lead, so the result is "ab".
  std::memcpy(to, from, room);
  // Cut before the last character that starts before the last byte.
  char* p = end - 2;
  while (p > to && UTF8IsContinuation(static_cast<unsigned char>(*p))) --p;
  // With room 1, p starts below to; it is raised so the terminator lands at to.
  if (p < to) p = to;
  *p = '\0';
  return p;
}

long runestrlen(const Rune* s) {
  long n = 0;
  while (s[n] != 0) ++n;
  return n;
}

Rune* runestrcat(Rune* s1, const Rune* s2) {
  // s1 needs room for both strings and one terminator.
  runestrcpy(s1 + runestrlen(s1), s2);
  return s1;
}

Rune* runestrchr(const Rune* s, Rune c) {
  // Searching for 0 finds the terminator, as strchr does.
  if (c == 0) return const_cast<Rune*>(s + runestrlen(s));
  for (; *s != 0; ++s) {
    if (*s == c) return const_cast<Rune*>(s);
  }
  return nullptr;
}

Rune* runestrrchr(const Rune* s, Rune c) {
  if (c == 0) return runestrchr(s, 0);
  const Rune* last = nullptr;
  for (; *s != 0; ++s) {
    if (*s == c) last = s;
  }
  return const_cast<Rune*>(last);
}

int runestrncmp(const Rune* s1, const Rune* s2, long n) {
  for (long i = 0; i < n; ++i) {
    // Runes compare as signed values; the first difference, or a terminator shared within n,
    // decides.
    if (s1[i] != s2[i]) return s1[i] < s2[i] ? -1 : 1;
    if (s1[i] == 0) return 0;
  }
  return 0;
}

int runestrcmp(const Rune* s1, const Rune* s2) {
  for (;; ++s1, ++s2) {
    if (*s1 != *s2) return *s1 < *s2 ? -1 : 1;
    if (*s1 == 0) return 0;
  }
}

Rune* runestrcpy(Rune* s1, const Rune* s2) {
  Rune* d = s1;
  while ((*d++ = *s2++) != 0) {
  }
  return s1;
}

Rune* runestrncpy(Rune* s1, const Rune* s2, long n) {
  long i = 0;
  // Pads with zeros up to n runes; when s2 has n runes or more, no terminator is written.
  for (; i < n && s2[i] != 0; ++i) s1[i] = s2[i];
  for (; i < n; ++i) s1[i] = 0;
  return s1;
}

Rune* runestrncat(Rune* s1, const Rune* s2, long n) {
  // Appends at most n runes and always terminates, so s1 needs room for n + 1 runes past its
  // current end.
  if (n <= 0) return s1;
  Rune* d = s1 + runestrlen(s1);
  long i = 0;
  for (; i < n && s2[i] != 0; ++i) d[i] = s2[i];
  d[i] = 0;
  return s1;
}

Rune* runestrecpy(Rune* s1, Rune* es1, const Rune* s2) {
  // An empty or inverted buffer is left untouched.
  if (s1 >= es1) return s1;
  for (;;) {
    const Rune c = *s2++;
    *s1++ = c;
    // When everything fits, the result points just past the terminator.
    if (c == 0) return s1;
    // The buffer filled before the terminator: the last rune copied is replaced by 0 and its
    // position returned.
    if (s1 >= es1) {
      s1[-1] = 0;
      return s1 - 1;
    }
  }
}

Rune* runestrdup(const Rune* s) {
  // The count includes the terminator, which is copied too.
  const size_t n = static_cast<size_t>(runestrlen(s)) + 1;
  auto* copy = static_cast<Rune*>(std::malloc(n * sizeof(Rune)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, s, n * sizeof(Rune));
  return copy;
}

Rune* runestrstr(const Rune* s1, const Rune* s2) {
  // An empty needle matches at the start of s1.
  if (*s2 == 0) return const_cast<Rune*>(s1);
  const long n = runestrlen(s2);
  // Candidates are the occurrences of the needle's first rune, each then compared over the
  // needle's length.
  for (const Rune* p = s1; (p = runestrchr(p, *s2)) != nullptr; ++p) {
    if (runestrncmp(p, s2, n) == 0) return const_cast<Rune*>(p);
  }
  return nullptr;
}

// TABLE passes an array from rune_tables.h with its companion _size count; FIXED_TABLE counts the
// rows of a local array from its size.
#define TABLE(name) name, name##_size
#define FIXED_TABLE(name) name, static_cast<int>(sizeof(name) / sizeof(name[0]))

// Space and ideograph tests use only the local range lists.
bool isspacerune(Rune c) { return InRange(c, FIXED_TABLE(__isspacer)); }
bool isideographicrune(Rune c) {
  return InRange(c, FIXED_TABLE(__isideographicr));
}
bool isdigitrune(Rune c) { return InRange(c, TABLE(__isdigitr)); }
bool isalpharune(Rune c) {
  return InRange(c, TABLE(__isalphar)) || InSingles(c, TABLE(__isalphas));
}
// A class may be spread over ranges, pairs and singles, so a rune belongs when any of the three
// covers it.
bool isupperrune(Rune c) {
  return InRange(c, TABLE(__isupperr)) || InPair(c, TABLE(__isupperp)) ||
         InSingles(c, TABLE(__isuppers));
}
bool islowerrune(Rune c) {
  return InRange(c, TABLE(__islowerr)) || InPair(c, TABLE(__islowerp)) ||
         InSingles(c, TABLE(__islowers));
}
bool istitlerune(Rune c) {
  return InRange(c, TABLE(__istitler)) || InPair(c, TABLE(__istitlep)) ||
         InSingles(c, TABLE(__istitles));
}
Rune toupperrune(Rune c) {
  return MapCase(c, TABLE(__toupperr), TABLE(__toupperp), TABLE(__touppers));
}
Rune tolowerrune(Rune c) {
  return MapCase(c, TABLE(__tolowerr), TABLE(__tolowerp), TABLE(__tolowers));
}
Rune totitlerune(Rune c) {
  return MapCase(c, TABLE(__totitler), TABLE(__totitlep), TABLE(__totitles));
}

#undef TABLE
#undef FIXED_TABLE

}  // extern "C"
