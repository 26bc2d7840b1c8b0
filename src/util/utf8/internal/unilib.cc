/*
 * Implements UniLib over the utf8_range validator, the state machines of utf8statetable.h and the
 * rune functions. Validity checks run a prefix scanner and compare its length with the input;
 * Cords go chunk by chunk through CordPasses. Repairs copy the input, then replace one byte
 * wherever the valid prefix stops and rescan from the next byte. Case and width conversions first
 * make the input structurally valid with one space per bad byte, then run a state-machine routine.
 * Their string forms grow the output and call the routine again while it reports a full output.
 */
#include "util/utf8/internal/unilib.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "absl/strings/str_format.h"
#include "base/logging.h"
#include "util/utf8/internal/offsetmap.h"
#include "util/utf8/internal/rune.h"
#include "util/utf8/internal/sequence_length.h"
#include "util/utf8/internal/utf8_range.h"
#include "util/utf8/internal/utf8statetable.h"

namespace {

// Bytes that may stand in Latin-1 text: TAB, LF, FF, CR, 0x20-0x7E and
// 0xA0-0xFF.
constexpr bool ValidLatin1(uint8_t b) {
  // This excludes the other C0 controls, DEL and the C1 controls 0x80-0x9F.
  return b == 0x09 || b == 0x0A || b == 0x0C || b == 0x0D ||
         (b >= 0x20 && b <= 0x7E) || b >= 0xA0;
}
// The table is built at compile time, so IsValidLatin1 and IsInterchangeValid(int) test a byte
// with one index.
struct ValidLatin1Table {
  bool valid[256];
  constexpr ValidLatin1Table() : valid() {
    for (int b = 0; b < 256; ++b) valid[b] = ValidLatin1(static_cast<uint8_t>(b));
  }
};
constexpr ValidLatin1Table kValidLatin1Tbl;

// Inputs up to 256 bytes need no heap allocation.
constexpr size_t kStackBufferSize = 256;

// A scratch buffer of n bytes, on the stack up to kStackBufferSize.
class ScratchBuffer {
 public:
  // The heap is used only above 256 bytes. size_ keeps the requested length, so span() covers n
  // bytes rather than the whole stack array.
  explicit ScratchBuffer(size_t n)
      : heap_(n > kStackBufferSize ? new char[n] : nullptr), size_(n) {}
  char* data() { return heap_ != nullptr ? heap_.get() : stack_; }
  absl::Span<char> span() { return absl::Span<char>(data(), size_); }

 private:
  char stack_[kStackBufferSize];
  std::unique_ptr<char[]> heap_;
  size_t size_;
};

// This adapts utf8_range to the prefix signature CordPasses takes, the same one
// SpanInterchangeValid has.
int ValidPrefix(absl::string_view s) {
  return static_cast<int>(utf8_range_ValidPrefix(s.data(), s.size()));
}

// Replaces each byte that starts no well-formed sequence, in place.
void CoerceInPlace(char* text, size_t length, char replace_char) {
  // Each pass skips the longest valid prefix and replaces one byte. A bad sequence of several
  // bytes therefore becomes several replacements: "\xE2\x82" becomes two spaces.
  size_t at = 0;
  while (at < length) {
    at += utf8_range_ValidPrefix(text + at, length - at);
    if (at == length) break;
    text[at++] = replace_char;
  }
}

// `src` repaired with spaces, or `src` itself when it is valid.
absl::string_view ValidOrCoerced(absl::string_view src, std::string* scratch) {
  return UniLib::MaybeCoerceToStructurallyValid(src, scratch, ' ');
}

// The length of the ill-formed unit at the start of `s` (not empty), as the
// Unicode Standard's best practice for U+FFFD substitution counts it.
size_t IllFormedUnitLength(absl::string_view s) {
  // The caller passes text where the valid prefix has already stopped, so the first byte begins an
  // ill-formed unit.
  const size_t n = s.size();
  const uint8_t b = static_cast<uint8_t>(s[0]);
  // A last byte, a continuation byte, C0, C1 or F5-FF stands alone.
  if (n == 1 || b < 0xC2 || b > 0xF4) return 1;
  const uint8_t b1 = static_cast<uint8_t>(s[1]);
  auto continuation = [&](size_t i) {
    return UTF8IsContinuation(static_cast<uint8_t>(s[i]));
  };
  // A two-byte lead (C2-DF) covers 2 bytes when followed by a continuation byte, else 1.
  if (b <= 0xDF) return continuation(1) ? 2 : 1;
  uint8_t lo, hi;
  // The second byte must lie in the range allowed after this lead. For example, E0 80 80 fails
  // here with 1, so it yields three U+FFFD.
  UTF8SecondByteRange(b, &lo, &hi);
  if (b1 < lo || b1 > hi) return 1;
  // Three-byte leads E0-EF stop at 2 when the third byte is missing or no continuation. Four-byte
  // leads F0-F4 likewise stop at 3 on the fourth byte.
  if (n == 2 || !continuation(2)) return 2;
  if (b <= 0xEF) return 3;
  if (n == 3 || !continuation(3)) return 3;
  return 4;
}

// Whether a Cord passes a prefix test that stops at the first bad
// character: the chunks are tested in turn, with the start of a character
// cut by a chunk boundary carried over to the next chunk.
bool CordPasses(const absl::Cord& cord, int (*prefix)(absl::string_view)) {
  // carry holds the bytes after the last passing prefix of the previous chunk. The test at the end
  // of the loop keeps that at 3 or fewer.
  char carry[8];
  size_t carry_length = 0;
  for (absl::string_view chunk : cord.Chunks()) {
    if (carry_length != 0) {
      // When the chunk cannot bring the carry up to 4 bytes, all of it is appended and retested.
      // Whatever now passes is dropped from the front of the carry.
      if (chunk.size() < 4 - carry_length) {
        std::memcpy(carry + carry_length, chunk.data(), chunk.size());
        carry_length += chunk.size();
        const size_t p = prefix(absl::string_view(carry, carry_length));
        std::memmove(carry, carry + p, carry_length - p);
        carry_length -= p;
        continue;
      }
      // Otherwise the carry is topped up to exactly 4 bytes, enough to finish any character that
      // starts in it.
      const size_t old_length = carry_length;
      std::memcpy(carry + carry_length, chunk.data(), 4 - carry_length);
      carry_length = 4;
      const size_t p = prefix(absl::string_view(carry, carry_length));
      // A prefix no longer than the old carry means the carried bytes did not become a passing
      // character.
      if (p <= old_length) return false;
      // The bytes that completed the carried character are skipped. For example, with carry F0 9F
      // and chunk 98 80 'a' 'b', p is 4 and the chunk becomes "ab".
      chunk.remove_prefix(p - old_length);
      carry_length = 0;
    }
    const size_t p = prefix(chunk);
    // More than 3 leftover bytes cannot be just the start of a cut character, so the text fails.
    if (chunk.size() - p > 3) return false;
    std::memcpy(carry, chunk.data() + p, chunk.size() - p);
    carry_length = chunk.size() - p;
  }
  // Bytes still carried at the end are a character cut off by the end of the Cord.
  return carry_length == 0;
}

// One application of a width conversion: the prefix its scan passes is
// copied, the rest converted.
void ApplyWideCompatibility(const UTF8StateMachineObj& scan,
                            const UTF8StateMachineObj& convert,
                            absl::string_view src, absl::Span<char> dst,
                            bool is_plain_text, int* bytes_consumed,
                            int* bytes_filled) {
  *bytes_consumed = 0;
  *bytes_filled = 0;
  // Invalid input is repaired into a scratch buffer of the same length. The function then recurses
  // once; the copy is valid, so the recursion goes no deeper.
  if (!UniLib::IsStructurallyValid(src)) {
    ScratchBuffer coerced(src.size());
    const int n = UniLib::CoerceToStructurallyValid(src, ' ', coerced.span());
    ApplyWideCompatibility(scan, convert, absl::string_view(coerced.data(), n),
                           dst, is_plain_text, bytes_consumed, bytes_filled);
    return;
  }
  // A destination shorter than the source leaves both counts at 0.
  if (dst.size() < src.size()) return;
  int prefix = 0;
  // The scan machine reports how far the text runs with nothing to convert. That prefix is copied
  // unchanged, with memmove because dst may be src.
  UTF8GenericScan(&scan, src, &prefix);
  if (src.data() != dst.data()) std::memmove(dst.data(), src.data(), prefix);
  *bytes_consumed = prefix;
  *bytes_filled = prefix;
  if (prefix == static_cast<int>(src.size())) return;
  int consumed = 0, filled = 0, changed = 0;
  // Only the rest goes through the conversion machine, and its counts are added to the prefix.
  UTF8GenericReplace(&convert, src.substr(prefix), dst.subspan(prefix),
                     is_plain_text, &consumed, &filled, &changed, nullptr);
  *bytes_consumed += consumed;
  *bytes_filled += filled;
}

using CaseRoutine = int (*)(absl::string_view, absl::Span<char>, int*, int*,
                            OffsetMap*);

// All routines share the CaseRoutine signature, so one driver serves each case. Fold, Upper and
// Title ignore the offset map, and every routine drops the changed count.
int FoldRoutine(absl::string_view in, absl::Span<char> out, int* consumed,
                int* filled, OffsetMap*) {
  int changed;
  return UTF8ToFoldedReplace(in, out, consumed, filled, &changed);
}
int LowerRoutine(absl::string_view in, absl::Span<char> out, int* consumed,
                 int* filled, OffsetMap* map) {
  int changed;
  // The first flag is true only here and false in both ToLowerHack routines. The second is true
  // only in the Japanese one.
  return UTF8ToLowerReplace(in, out, consumed, filled, &changed, true, false,
                            map);
}
int LowerHackRoutine(absl::string_view in, absl::Span<char> out,
                     int* consumed, int* filled, OffsetMap* map) {
  int changed;
  return UTF8ToLowerReplace(in, out, consumed, filled, &changed, false, false,
                            map);
}
int LowerHackJapaneseRoutine(absl::string_view in, absl::Span<char> out,
                             int* consumed, int* filled, OffsetMap* map) {
  int changed;
  return UTF8ToLowerReplace(in, out, consumed, filled, &changed, false, true,
                            map);
}
int UpperRoutine(absl::string_view in, absl::Span<char> out, int* consumed,
                 int* filled, OffsetMap*) {
  int changed;
  return UTF8ToUpperReplace(in, out, consumed, filled, &changed);
}
int TitleRoutine(absl::string_view in, absl::Span<char> out, int* consumed,
                 int* filled, OffsetMap*) {
  int changed;
  return UTF8ToTitleReplace(in, out, consumed, filled, &changed);
}

// The buffer form of a case conversion.
void CaseIntoBuffer(CaseRoutine routine, const char* src, int src_len,
                    char* dst, int dst_len, int* bytes_consumed,
                    int* bytes_filled, OffsetMap* offsetmap) {
  absl::string_view in(src, src_len);
  const absl::Span<char> out(dst, dst_len);
  if (UniLib::IsStructurallyValid(in)) {
    routine(in, out, bytes_consumed, bytes_filled, offsetmap);
    return;
  }
  // Coercion keeps the length, so the repaired copy has the same byte positions as src, and the
  // counts apply to both.
  ScratchBuffer coerced(in.size());
  UniLib::CoerceToStructurallyValid(in, ' ', coerced.span());
  routine(absl::string_view(coerced.data(), in.size()), out, bytes_consumed,
          bytes_filled, offsetmap);
}

// The string form of a case conversion, written straight into the result:
// the room starts at `initial` bytes and grows by half while the routine
// asks for more.
std::string CaseToString(CaseRoutine routine, absl::string_view src,
                         size_t initial, OffsetMap* offsetmap) {
  // Repair comes first, so every routine sees structurally valid text.
  std::string scratch;
  src = ValidOrCoerced(src, &scratch);
  std::string result;
  size_t size = initial;
  size_t done = 0;
  size_t total = 0;
  for (;;) {
    // resize keeps the output already written. Each call converts from `done` into `size` fresh
    // bytes after `total`.
    result.resize(total + size);
    int consumed = 0, filled = 0;
    const int code =
        routine(src.substr(done), absl::Span<char>(&result[total], size),
                &consumed, &filled, offsetmap);
    total += filled;
    done += consumed;
    if (code != kExitOutputFull) break;
    // The room grows by half on each full output. For example, 40 bytes become 60, then 90.
    size += size / 2;
  }
  // Trims the unused room from the last call.
  result.resize(total);
  return result;
}

// The rest of a width conversion's string form: passes of `convert` over
// what the first application left, into scratch buffers of
// `first_size(rest)` bytes that double on each pass.
void ConvertRest(const UTF8StateMachineObj& convert, absl::string_view src,
                 size_t consumed, bool is_plain_text, size_t first_size,
                 std::string* result) {
  // Each pass gets a fresh buffer and appends what it filled. Sizes double: 32, 64, 128 and so on.
  size_t size = first_size;
  while (consumed < src.size()) {
    const absl::string_view rest = src.substr(consumed);
    ScratchBuffer out(size);
    int c = 0, f = 0, changed = 0;
    UTF8GenericReplace(&convert, rest, out.span(), is_plain_text, &c, &f,
                       &changed, nullptr);
    result->append(out.data(), f);
    // If nothing was consumed although the buffer was at least twice the remaining input, lack of
    // room was not the cause, so another pass would not help.
    if (c == 0 && size >= 2 * rest.size()) break;  // stopped for good
    consumed += c;
    size *= 2;
  }
}

}  // namespace

bool UniLib::IsStructurallyValid(absl::string_view str) {
  // utf8_range_IsValid returns nonzero for valid input.
  return utf8_range_IsValid(str.data(), str.size()) != 0;
}

bool UniLib::IsStructurallyValid(const absl::Cord& cord) {
  return CordPasses(cord, ValidPrefix);
}

bool UniLib::IsInterchangeValid(absl::string_view str) {
  return SpanInterchangeValid(str) == static_cast<int>(str.size());
}

// Below 32 only TAB, LF, FF and CR pass, through the Latin-1 table. 127-159 are DEL and the C1
// controls, and D800-DFFF are surrogates.
bool UniLib::IsInterchangeValid(int c) {
  if (c < 0) return false;
  if (c < 32) return kValidLatin1Tbl.valid[c];
  if (c < 127) return true;
  if (c < 160) return false;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c > 0x10FFFF) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  // This rejects every code point ending in FFFE or FFFF, such as 0xFFFF or 0x1FFFE.
  return (c & 0xFFFE) != 0xFFFE;
}

bool UniLib::IsInterchangeValid(const absl::Cord& cord) {
  return CordPasses(cord, SpanInterchangeValid);
}

int UniLib::SpanInterchangeValid(absl::string_view str) {
  int consumed = 0;
  // Scans with the interchange-accepting state machine; consumed ends on a character boundary.
  UTF8GenericScan(&utf8acceptinterchange_obj, str, &consumed);
  return consumed;
}

bool UniLib::IsInterchangeValid7BitAscii(absl::string_view str) {
  return SpanInterchangeValid7BitAscii(str) == static_cast<int>(str.size());
}

int UniLib::SpanInterchangeValid7BitAscii(absl::string_view str) {
  const auto* const p = reinterpret_cast<const uint8_t*>(str.data());
  const size_t n = str.size();
  const uint8_t* const table = utf8acceptinterchange7bit_fast;
  size_t i = 0;
  // Eight bytes are tested at a time; memcpy avoids an unaligned read.
  while (n - i >= 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    // Subtracting 0x20 from each byte sets a high bit for bytes below 0x20 or at 0x80 and above.
    // Adding 1 sets one for 0x7F and above. A zero result proves all eight bytes are 0x20-0x7E. A
    // nonzero one may still be valid (TAB, LF, FF, CR, or a borrow between bytes), so the table
    // rechecks each half.
    if ((((w - 0x2020202020202020ull) | (w + 0x0101010101010101ull)) &
         0x8080808080808080ull) != 0) {
      uint8_t bad_low = 0;
      uint8_t bad_high = 0;
      for (int k = 0; k < 4; ++k) bad_low |= table[p[i + k]];
      for (int k = 4; k < 8; ++k) bad_high |= table[p[i + k]];
      // A rejected byte in the first half stops at i, and one in the second half stops at i + 4.
      // The final loop then finds the exact byte.
      if (bad_low != 0) break;
      if (bad_high != 0) {
        i += 4;
        break;
      }
    }
    i += 8;
  }
  while (i < n && table[p[i]] == 0) ++i;
  return static_cast<int>(i);
}

bool UniLib::IsValidLatin1(absl::string_view str) {
  for (char c : str) {
    if (!kValidLatin1Tbl.valid[static_cast<uint8_t>(c)]) return false;
  }
  return true;
}

bool UniLib::IsUTF8ValidCodepoint(absl::string_view str) {
  if (str.empty()) return false;
  Rune r;
  int consumed;
  if (!isvalidcharntorune(str.data(), static_cast<int>(str.size()), &r,
                          &consumed)) {
    return false;
  }
  // The decode already checked the form; this excludes surrogates and anything above 0x10FFFF.
  return r < 0xD800 || (r >= 0xE000 && r <= 0x10FFFF);
}

int UniLib::CoerceToStructurallyValid(absl::string_view src, char replace_char,
                                      absl::Span<char> dst) {
  // A failing CHECK ends the process.
  CHECK(dst.length() >= src.length());
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  if (src.data() != dst.data()) std::memmove(dst.data(), src.data(), src.size());
  CoerceInPlace(dst.data(), src.size(), replace_char);
  return static_cast<int>(src.size());
}

int UniLib::CoerceToStructurallyValid(const char* src, int src_len,
                                      char replace_char, char* dst,
                                      int dst_len) {
  return CoerceToStructurallyValid(absl::string_view(src, src_len),
                                   replace_char, absl::Span<char>(dst, dst_len));
}

std::string UniLib::CoerceToStructurallyValid(absl::string_view src,
                                              char replace_char) {
  // The string starts as zeros and is then overwritten with the copy and its repairs.
  std::string out(src.size(), '\0');
  CoerceToStructurallyValid(src, replace_char, absl::MakeSpan(out));
  return out;
}

absl::string_view UniLib::MaybeCoerceToStructurallyValid(
    absl::string_view src, std::string* scratch, char replace_char) {
  // The valid prefix is computed once, and repair starts where it ends. Valid input returns
  // without touching scratch.
  const size_t valid = utf8_range_ValidPrefix(src.data(), src.size());
  if (valid == src.size()) return src;
  CHECK(0x20 <= replace_char && replace_char <= 0x7E);
  scratch->assign(src.data(), src.size());
  CoerceInPlace(&(*scratch)[valid], src.size() - valid, replace_char);
  return *scratch;
}

std::string UniLib::CoerceToStructurallyValidWithFFFD(absl::string_view src) {
  std::string out;
  // Each replacement can turn one byte into three, so this reservation is only a starting size.
  out.reserve(src.size() + 10);
  while (!src.empty()) {
    const size_t valid = utf8_range_ValidPrefix(src.data(), src.size());
    out.append(src.data(), valid);
    src.remove_prefix(valid);
    if (src.empty()) break;
    out += "\xEF\xBF\xBD";
    // For example, "\xE2\x82" followed by 'A' becomes one U+FFFD, then 'A'.
    src.remove_prefix(IllFormedUnitLength(src));
  }
  return out;
}

void UniLib::CoerceToStructurallyValidWithFFFD(std::string* str) {
  // Valid strings are left as they are, without a copy.
  if (IsStructurallyValid(*str)) return;
  *str = CoerceToStructurallyValidWithFFFD(absl::string_view(*str));
}

int UniLib::CoerceToInterchangeValid(absl::string_view src, char replace_char,
                                     absl::Span<char> dst) {
  CHECK(dst.length() >= src.length());
  CHECK(replace_char >= 0x20 && replace_char <= 0x7E);
  if (src.data() != dst.data()) std::memmove(dst.data(), src.data(), src.size());
  size_t at = 0;
  while (at < src.size()) {
    // The scan restarts just after each replaced byte. The continuation bytes of a rejected
    // character are then rejected at offset 0 too, so EF BF BE becomes three replacements.
    at += SpanInterchangeValid(absl::string_view(dst.data() + at, src.size() - at));
    if (at == src.size()) break;
    dst[at++] = replace_char;
  }
  return static_cast<int>(src.size());
}

std::string UniLib::CoerceToInterchangeValid(absl::string_view src,
                                             char replace_char) {
  std::string out(src.size(), '\0');
  CoerceToInterchangeValid(src, replace_char, absl::MakeSpan(out));
  return out;
}

void UniLib::ToFolded(const char* src, int src_len, char* dst, int dst_len,
                      int* bytes_consumed, int* bytes_filled) {
  CaseIntoBuffer(FoldRoutine, src, src_len, dst, dst_len, bytes_consumed,
                 bytes_filled, nullptr);
}

std::string UniLib::ToFolded(absl::string_view src) {
  // These first sizes add slack for output longer than the input; the growth in CaseToString
  // covers the rest.
  return CaseToString(FoldRoutine, src, src.size() + src.size() / 16 + 8,
                      nullptr);
}

void UniLib::ToLower(const char* src, int src_len, char* dst, int dst_len,
                     int* bytes_consumed, int* bytes_filled,
                     OffsetMap* offsetmap) {
  CaseIntoBuffer(LowerRoutine, src, src_len, dst, dst_len, bytes_consumed,
                 bytes_filled, offsetmap);
}

std::string UniLib::ToLower(absl::string_view src) {
  return CaseToString(LowerRoutine, src, src.size() + 32, nullptr);
}

void UniLib::ToLowerHack(const char* src, int src_len, bool japanese,
                         char* dst, int dst_len, int* bytes_consumed,
                         int* bytes_filled, OffsetMap* offsetmap) {
  CaseIntoBuffer(japanese ? LowerHackJapaneseRoutine : LowerHackRoutine, src,
                 src_len, dst, dst_len, bytes_consumed, bytes_filled,
                 offsetmap);
}

std::string UniLib::ToLowerHack(const char* src, int src_len, bool japanese,
                                OffsetMap* offsetmap) {
  return CaseToString(japanese ? LowerHackJapaneseRoutine : LowerHackRoutine,
                      absl::string_view(src, src_len), src_len + 8, offsetmap);
}

void UniLib::ToUpper(const char* src, int src_len, char* dst, int dst_len,
                     int* bytes_consumed, int* bytes_filled) {
  CaseIntoBuffer(UpperRoutine, src, src_len, dst, dst_len, bytes_consumed,
                 bytes_filled, nullptr);
}

std::string UniLib::ToUpper(absl::string_view src) {
  return CaseToString(UpperRoutine, src, src.size() + 8, nullptr);
}

std::string UniLib::ToTitle(absl::string_view src) {
  return CaseToString(TitleRoutine, src, src.size() + 8, nullptr);
}

void UniLib::FullwidthToHalfwidth(absl::string_view src, absl::Span<char> dst,
                                  bool is_plain_text, int* bytes_consumed,
                                  int* bytes_filled) {
  ApplyWideCompatibility(utf8scannotfw_obj, utf8cvtfw_obj, src, dst,
                         is_plain_text, bytes_consumed, bytes_filled);
}

std::string UniLib::FullwidthToHalfwidth(absl::string_view src,
                                         bool is_plain_text) {
  std::string scratch;
  // Repairing first means the buffer form below does not repair again. A result as long as src is
  // enough for the copied prefix.
  src = ValidOrCoerced(src, &scratch);
  std::string result(src.size(), '\0');
  int consumed = 0, filled = 0;
  FullwidthToHalfwidth(src, absl::MakeSpan(result), is_plain_text, &consumed,
                       &filled);
  result.resize(filled);
  const size_t rest = src.size() - consumed;
  // The rest goes to ConvertRest, which starts with twice the remaining bytes and at least 32,
  // since entity references lengthen the output.
  ConvertRest(utf8cvtfw_obj, src, consumed, is_plain_text,
              std::max<size_t>(2 * rest, 32), &result);
  return result;
}

void UniLib::FullwidthAlphanumToHalfwidth(absl::string_view src,
                                          absl::Span<char> dst,
                                          int* bytes_consumed,
                                          int* bytes_filled) {
  ApplyWideCompatibility(utf8scannotfw_an_obj, utf8cvtfw_an_obj, src, dst,
                         true, bytes_consumed, bytes_filled);
}

std::string UniLib::FullwidthAlphanumToHalfwidth(absl::string_view src) {
  // Only one application runs, and the result is whatever it filled.
  std::string result(src.size(), '\0');
  int consumed = 0, filled = 0;
  FullwidthAlphanumToHalfwidth(src, absl::MakeSpan(result), &consumed, &filled);
  result.resize(filled);
  return result;
}

void UniLib::FullwidthKatakanaToHalfwidth(absl::string_view src,
                                          absl::Span<char> dst,
                                          int* bytes_consumed,
                                          int* bytes_filled) {
  ApplyWideCompatibility(utf8scannothwk_obj, utf8cvthwk_obj, src, dst, true,
                         bytes_consumed, bytes_filled);
}

std::string UniLib::FullwidthKatakanaToHalfwidth(absl::string_view src) {
  std::string scratch;
  src = ValidOrCoerced(src, &scratch);
  std::string result(src.size(), '\0');
  int consumed = 0, filled = 0;
  FullwidthKatakanaToHalfwidth(src, absl::MakeSpan(result), &consumed, &filled);
  result.resize(filled);
  // A voiced letter becomes two characters, so the first scratch buffer holds twice the remaining
  // bytes.
  ConvertRest(utf8cvthwk_obj, src, consumed, false,
              2 * (src.size() - consumed), &result);
  return result;
}

int UniLib::CompleteCharLength(absl::string_view str) {
  const int n = static_cast<int>(str.size());
  if (n == 0) return 0;
  // A trailing ASCII byte always ends a whole character.
  if (static_cast<uint8_t>(str[n - 1]) < 0x80) return n;
  int i = n - 1;
  while (i >= 0 && UTF8IsContinuation(static_cast<uint8_t>(str[i]))) --i;
  if (i < 0) return 0;
  const int length = UTF8SequenceLength(static_cast<uint8_t>(str[i]));
  // For "a\xE2\x82", the lead at 1 announces 3 bytes and 1 + 3 > 3, so the result is 1. Adding
  // "\xAC" gives 4.
  return i + length > n ? i : i + length;
}

bool UniLib::UTF8CharEqual(const char* a, const char* b) {
  // The length comes from a's lead byte only; strncmp also stops at a NUL in either string.
  const int length = UTF8SequenceLength(static_cast<uint8_t>(a[0]));
  return std::strncmp(a, b, length) == 0;
}

std::string UniLib::UTF8EscapeString(absl::string_view str) {
  std::string scratch;
  str = ValidOrCoerced(str, &scratch);
  static constexpr struct {
    char c;
    char letter;
  } escape_pair[] = {{'\n', 'n'}, {'\r', 'r'},  {'\t', 't'},
                     {'"', '"'},  {'\'', '\''}, {'\\', '\\'}};
  std::string out;
  out.reserve(str.size());
  size_t at = 0;
  while (at < str.size()) {
    Rune r;
    // Text coerced to valid form decodes one whole character per step.
    at += charntorune(&r, str.data() + at, static_cast<int>(str.size() - at));
    bool escaped = false;
    for (const auto& pair : escape_pair) {
      if (r == pair.c) {
        out += '\\';
        out += pair.letter;
        escaped = true;
        break;
      }
    }
    if (escaped) continue;
    if (r >= 0x20 && r <= 0x7E) {
      out += static_cast<char>(r);
    } else if (r > 0xFFFF) {
      absl::StrAppendFormat(&out, "\\U%08X", r);
    } else {
      absl::StrAppendFormat(&out, "\\u%04X", r);
    }
  }
  return out;
}
