// Table-driven automata over UTF-8 text. One table can classify characters
// (property lookup), find where text stops being acceptable (scan), or
// rewrite text into an output buffer while recording how offsets move
// (replace). The tables are constant data generated at build time from the
// Unicode Character Database; the validity, width and case routines of
// UniLib run them. Every function here is reentrant and allocates nothing.
//
// A table is a list of rows, one per state, of 2^entry_shift entries; the
// entry for byte c in the row that starts at r is state_table[r + c]. The
// start row is looked up with any byte; in tables of 64-entry rows every
// other row is looked up with continuation bytes 0x80-0xBF only (any other
// byte there ends the character as ill-formed). An entry below 240 (below
// 0x8000 in 16-bit tables) is the next state, whose row starts at
// start_offset + (state << entry_shift); an entry of 240 or more is one of
// the exit codes below. Replacement bytes and remap numbers that an exit
// code uses lie k rows after the row it was found in (256 and 512 entries
// after it in the start row of a table of 64-entry rows).
#ifndef UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_
#define UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_

#include <cstdint>

#include "absl/strings/string_view.h"
#include "absl/types/span.h"

class OffsetMap;

// Exit codes: results of scans and replacements, and table entries.
enum ExitReason {
  kExitOutputFull = 239,     // result: the output has no room for the rest
  kExitIllFormed = 240,      // malformed or truncated UTF-8
  kExitDone = 241,           // result: the whole input was consumed
  kExitRejected = 242,       // a well-formed character the table refuses
  kExitReplaceLast1 = 243,   // last output byte := [c + N]
  kExitReplaceLast2 = 244,   // last two := [c + 2N], [c + N]
  kExitReplaceLast3 = 245,   // last three := [c + 3N], [c + 2N], [c + N]
  kExitShrink2To1 = 246,     // last two become [c + N]
  kExitShrink3To1 = 247,     // last three become [c + N]
  kExitShrink3To2 = 248,     // last three become [c + 2N], [c + N]
  kExitRemap = 249,          // through remap entry [c + N]
  kExitRemapWide = 250,      // through remap entry [c + 2N] * 256 + [c + N]
  kExitReplaceLast1Start = 251,  // last output byte := [c + 256]
  kExitRemapSpecial = 252,   // as kExitRemap, then the sound-mark fix
  kExitDoAgain = 253,        // end this pass and start a new one
};

// The exit codes of 16-bit tables are 0x8000 + (code - 240).
inline constexpr int kExitIllFormed_2 = 0x8000;
inline constexpr int kExitDoAgain_2 = 0x800D;

// A replacement through the remap list: take back the last delete_bytes
// output bytes and write add_bytes bytes from remap_string at bytes_offset.
// Bit 7 of delete_bytes: a next state follows the bytes in remap_string
// (one byte; two, high first, in 16-bit tables). Bit 7 of add_bytes: this
// entry is for plain text only, the next one for marked-up text.
struct RemapEntry {
  uint8_t delete_bytes;
  uint8_t add_bytes;
  uint16_t bytes_offset;
};

template <typename Entry>
struct UTF8MachineObj {
  uint32_t start_offset;       // index of the start row
  uint32_t start_region_size;  // rows starting below start_offset + this
                               // lie between characters
  uint32_t total_size;         // entries in state_table
  uint32_t max_expansion;
  uint32_t entry_shift;        // log2 of the row width
  uint32_t entry_bytes;
  // A 32-bit word w of input may be skipped by a scan without looking at
  // `fast` when ((w - fast_sub) | (w + fast_add)) & 0x80808080 is zero.
  uint32_t fast_sub;
  uint32_t fast_add;
  const Entry* state_table;
  const RemapEntry* remap_base;
  const uint8_t* remap_string;
  const uint8_t* fast;  // 256 bytes: non-zero for bytes that leave the fast path
};
using UTF8StateMachineObj = UTF8MachineObj<uint8_t>;
using UTF8StateMachineObj_2 = UTF8MachineObj<uint16_t>;

// The property of the next character of [*src, *src + *srclen): the final
// entry of its lookups. Advances the cursor and the length past it; a byte
// that cannot start a character that fits takes one byte and gives 0.
uint8_t UTF8GenericProperty(const UTF8StateMachineObj* st,
                            const uint8_t** src, int* srclen);
// Whether the character at `src` has a non-zero property; reads as many
// bytes as its first byte announces.
bool UTF8HasGenericProperty(const UTF8StateMachineObj& st, const char* src);
// As UTF8GenericProperty for tables whose three- and four-byte characters
// use blocks of 16 rows moved within by signed second-byte entries.
uint8_t UTF8GenericPropertyBigOneByte(const UTF8StateMachineObj* st,
                                      const uint8_t** src, int* srclen);
// The same over 16-bit tables: the property is the low byte of the final
// entry; the has-property test looks at the whole entry.
uint8_t UTF8GenericPropertyTwoByte(const UTF8StateMachineObj_2* st,
                                   const uint8_t** src, int* srclen);
bool UTF8HasGenericPropertyTwoByte(const UTF8StateMachineObj_2& st,
                                   const char* src);

// Scans `str` until the table stops it. Returns kExitDone with
// *bytes_consumed = str.size(), or the stopping code (kExitIllFormed,
// kExitRejected) with *bytes_consumed = the offset of the character that
// stopped it.
int UTF8GenericScan(const UTF8StateMachineObj* st, absl::string_view str,
                    int* bytes_consumed);
// Scans a 16-bit table by whole characters: kExitDone at the first
// character whose final entry is non-zero (consumed = its offset) or at the
// end (consumed = str.size()); kExitIllFormed where a character cannot fit.
int UTF8GenericScanTwoByte(const UTF8StateMachineObj_2* st,
                           absl::string_view str, int* bytes_consumed);

// Copies `istr` to `ostr`, rewriting characters as the table says, and
// records the edits in `offsetmap` when it is not null. `is_plain_text`
// picks the plain-text form of replacements that have a marked-up one.
// Returns kExitDone, kExitOutputFull (give more room and continue from the
// consumed offset), or the code that stopped the text (kExitIllFormed,
// kExitRejected) with everything before the offending character consumed
// and written. Nothing is written when ostr is shorter than istr, and never
// past ostr's end.
int UTF8GenericReplace(const UTF8StateMachineObj* st, absl::string_view istr,
                       absl::Span<char> ostr, bool is_plain_text,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, OffsetMap* offsetmap);
// One pass of the above: also ends with kExitDoAgain where the table says.
int UTF8GenericReplaceInternal(const UTF8StateMachineObj* st,
                               absl::string_view istr, absl::Span<char> ostr,
                               bool is_plain_text, int* bytes_consumed,
                               int* bytes_filled, int* chars_changed,
                               OffsetMap* offsetmap);
int UTF8GenericReplaceTwoByte(const UTF8StateMachineObj_2* st,
                              absl::string_view istr, absl::Span<char> ostr,
                              bool is_plain_text, int* bytes_consumed,
                              int* bytes_filled, int* chars_changed,
                              OffsetMap* offsetmap);

// Case conversions of structurally valid text, with the results of
// UTF8GenericReplace. Lowering takes the current mapping, or the older one
// (with `japanese`, also halfwidth katakana to fullwidth, joining a
// following sound mark).
int UTF8ToFoldedReplace(absl::string_view istr, absl::Span<char> ostr,
                        int* bytes_consumed, int* bytes_filled,
                        int* chars_changed);
int UTF8ToLowerReplace(absl::string_view istr, absl::Span<char> ostr,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, bool use_current, bool japanese,
                       OffsetMap* offsetmap);
int UTF8ToTitleReplace(absl::string_view istr, absl::Span<char> ostr,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed);
int UTF8ToUpperReplace(absl::string_view istr, absl::Span<char> ostr,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed);
// Lowers the leading ASCII of `istr` into `ostr` up to the first byte of
// 0x80 or more. kExitOutputFull with nothing done when ostr is shorter than
// istr; else kExitDoAgain when 4 or more bytes remain, kExitDone otherwise.
int UTF8AsciiToLowerInternal(absl::string_view istr, absl::Span<char> ostr,
                             int* bytes_consumed, int* bytes_filled,
                             int* chars_changed);

// Trims the view to whole characters: a character cut at the end and
// continuation bytes at the start are dropped.
void UTF8TrimToChars(absl::string_view* istr);

// The tables.
extern const UTF8StateMachineObj utf8acceptinterchange_obj;
extern const UTF8StateMachineObj utf8scannotfw_obj;
extern const UTF8StateMachineObj utf8cvtfw_obj;
extern const UTF8StateMachineObj utf8scannotfw_an_obj;
extern const UTF8StateMachineObj utf8cvtfw_an_obj;
extern const UTF8StateMachineObj utf8scannothwk_obj;
extern const UTF8StateMachineObj utf8cvthwk_obj;
extern const UTF8StateMachineObj utf8cvtfolded_obj;
extern const UTF8StateMachineObj utf8cvtlower_obj;
extern const UTF8StateMachineObj utf8cvtlowerorigja_obj;
extern const UTF8StateMachineObj utf8cvtlowerorig_obj;
extern const UTF8StateMachineObj utf8cvttitle_obj;
extern const UTF8StateMachineObj utf8cvtupper_obj;
// Zero exactly for TAB, LF, FF, CR and 0x20-0x7E.
extern const uint8_t utf8acceptinterchange7bit_fast[256];

#endif  // UTIL_UTF8_INTERNAL_UTF8STATETABLE_H_
