/*
 * Runs UTF-8 text through table-driven state machines to look up per-character properties, scan up
 * to the first byte that raises an exit, and rewrite text for lowering, folding, title and upper
 * case. Each machine is a flat table of rows indexed by byte: an entry below the exit base names
 * the next row, shifted by entry_shift, while larger entries are exit codes that ReplacePass turns
 * into in-place replacements, shrinks or remap-string substitutions. One-byte and two-byte table
 * widths share the same templates, and EntryTraits supplies how each width stores exit codes,
 * replacement bytes, remap indices and resume states. Replacement runs in passes that stop on
 * kExitDoAgain; ReplaceAll and LowerWithAsciiRuns restart passes on the unread remainder, and the
 * latter first sends ASCII runs through UTF8AsciiToLowerInternal. An optional OffsetMap receives
 * unchanged and replaced byte counts so source and output positions can be related.
 */
#include "util/utf8/internal/utf8statetable.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/logging.h"
#include "util/utf8/internal/offsetmap.h"
#include "util/utf8/internal/sequence_length.h"

namespace {

// ASCII lowering: identity except A-Z, and which bytes it changes.
constexpr uint8_t AsciiToLowerTbl[128] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,
    15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,
    30,  31,  32,  33,  34,  35,  36,  37,  38,  39,  40,  41,  42,  43,  44,
    45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,
    60,  61,  62,  63,  64,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106,
    107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121,
    122, 91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104,
    105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
    120, 121, 122, 123, 124, 125, 126, 127};
// Summed per byte in UTF8AsciiToLowerInternal to produce chars_changed, so its entries must be 1
// exactly where AsciiToLowerTbl differs from its index.
constexpr uint8_t AsciiChangedTbl[128] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// How entries of one width encode exit codes and replacement bytes.
template <typename Entry>
struct EntryTraits;

// One-byte tables: entries from kExitBase up are exit codes, counted from kExitIllFormed, and
// replacement data sits in the rows that follow the exit entry.
template <>
struct EntryTraits<uint8_t> {
  static constexpr int kExitBase = 240;
  // Only this width runs the kExitRemapSpecial join; with false, ReplacePass ends the pass on that
  // code.
  static constexpr bool kHasSoundMarkFix = true;
  // The k replacement bytes of an exit found at `at`, in output order.
  static void Replacement(const uint8_t* at, int n, int k, uint8_t* out) {
    // Byte i comes from row k-i below the exit, so the row nearest the exit holds the last output
    // byte; for k = 2, out[0] = at[2n] and out[1] = at[n].
    for (int i = 0; i < k; ++i) out[i] = at[(k - i) * n];
  }
  static uint8_t Low(uint8_t e) { return e; }
  // kExitRemapWide joins the entries from the next two rows into a 16-bit remap index; the other
  // remap codes use the low entry alone.
  static int RemapIndex(int code, uint8_t low, uint8_t high) {
    return code == kExitRemapWide ? (high << 8) | low : low;
  }
  // The next state stored after a remap string is a single byte at this width.
  static int ResumeState(const uint8_t* p) { return p[0]; }
};

// Two-byte tables: exits start at 0x8000, so any smaller value names a state row.
template <>
struct EntryTraits<uint16_t> {
  static constexpr int kExitBase = 0x8000;
  static constexpr bool kHasSoundMarkFix = false;
  // One 16-bit entry packs two replacement bytes, high byte first; a third byte, when k is 3, is
  // the low byte of the entry two rows down.
  static void Replacement(const uint16_t* at, int n, int k, uint8_t* out) {
    if (k == 1) {
      out[0] = Low(at[n]);
      return;
    }
    out[0] = static_cast<uint8_t>(at[n] >> 8);
    out[1] = Low(at[n]);
    if (k == 3) out[2] = Low(at[2 * n]);
  }
  static uint8_t Low(uint16_t e) { return static_cast<uint8_t>(e); }
  // Wide remaps use the whole 16-bit entry as the index, the others only its low byte; the high
  // argument is unused at this width.
  static int RemapIndex(int code, uint16_t low, uint16_t /*high*/) {
    return code == kExitRemapWide ? low : Low(low);
  }
  // Read as a big-endian pair of bytes after the remap string.
  static int ResumeState(const uint8_t* p) { return (p[0] << 8) | p[1]; }
};

// The final entry of the character at `src` (n bytes available; n < 0: as
// many as its first byte announces). *length is the bytes it takes; false
// when it does not fit or a lookup falls outside the table.
template <typename Entry>
bool FinalEntry(const UTF8MachineObj<Entry>& st, const uint8_t* src, int n,
                int* length, int* entry) {
  const uint8_t c = src[0];
  // Length comes from the lead byte alone: with a known n any lead that is not a 1- to 4-byte lead
  // is rejected, while with n < 0 every other lead, continuation bytes included, is walked as 4
  // bytes.
  int len = 4;
  if (c < 0x80) {
    len = 1;
  } else if ((c & 0xE0) == 0xC0) {
    len = 2;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
  } else if (n >= 0 && (c & 0xF8) != 0xF0) {
    len = 0;
  }
  *length = 1;
  // *length stays 1 on this failure so callers step over a single byte; n < len means the
  // character is cut short.
  if (len == 0 || (n >= 0 && n < len)) return false;
  *length = len;
  uint32_t row = st.start_offset;
  int e = 0;
  for (int i = 0; i < len; ++i) {
    // Each later byte indexes the row the previous entry names; with entry_shift 6 and e = 3 the
    // row starts 192 entries past start_offset.
    if (i > 0) row = st.start_offset + (static_cast<uint32_t>(e) << st.entry_shift);
    const uint32_t at = row + src[i];
    // An out-of-table step fails the whole character; *length already holds its full length, so
    // callers skip all of it.
    if (at >= st.start_offset + st.total_size) return false;
    e = st.state_table[at];
  }
  *entry = e;
  return true;
}

// Returns the final entry of the next character and advances *src and *srclen past it even when
// the lookup fails; 0 means no property or failure, and an empty or negative length leaves the
// cursor unchanged.
template <typename Entry>
uint8_t Property(const UTF8MachineObj<Entry>& st, const uint8_t** src,
                 int* srclen) {
  if (*srclen <= 0) return 0;
  int length = 0;
  int entry = 0;
  const bool ok = FinalEntry(st, *src, *srclen, &length, &entry);
  *src += length;
  *srclen -= length;
  return ok ? static_cast<uint8_t>(entry) : 0;
}

// Reads as many bytes as the lead byte announces with no length limit, so src must hold the whole
// character; true only when the lookup succeeds with a nonzero entry.
template <typename Entry>
bool HasProperty(const UTF8MachineObj<Entry>& st, const char* src) {
  int length = 0;
  int entry = 0;
  return FinalEntry(st, reinterpret_cast<const uint8_t*>(src), -1, &length,
                    &entry) &&
         entry != 0;
}

// One replacement pass (see UTF8GenericReplaceInternal); `code` results
// are those of the one-byte tables whatever the entry width.
template <typename Entry>
int ReplacePass(const UTF8MachineObj<Entry>& st, absl::string_view istr,
                absl::Span<char> ostr, bool is_plain_text, int* bytes_consumed,
                int* bytes_filled, int* chars_changed, OffsetMap* offsetmap) {
  using Traits = EntryTraits<Entry>;
  *bytes_consumed = 0;
  *bytes_filled = 0;
  *chars_changed = 0;
  // Every byte is written before it is examined, so the pass needs output room at least equal to
  // the input; otherwise nothing is consumed.
  if (ostr.size() < istr.size()) return kExitOutputFull;

  const auto* const isrc = reinterpret_cast<const uint8_t*>(istr.data());
  const uint8_t* const srclimit = isrc + istr.size();
  auto* const odst = reinterpret_cast<uint8_t*>(ostr.data());
  const int64_t capacity = static_cast<int64_t>(ostr.size());
  const Entry* const tbl0 = st.state_table + st.start_offset;
  const int shift = static_cast<int>(st.entry_shift);
  // Width of a state row; replacement data for an exit lies one, two or three rows below the exit
  // entry.
  const int n = 1 << shift;
  // Rows narrower than 256 entries cover continuation bytes only, while the start row is always
  // indexed by a full byte.
  const bool narrow = shift < 8;
  // States whose row offset lies below this are between characters; those at or above it are
  // inside a multibyte character.
  const ptrdiff_t region = st.start_region_size;

  const uint8_t* src = isrc;
  uint8_t* dst = odst;
  // Source position up to which changes have already been reported to offsetmap.
  const uint8_t* copystart = isrc;  // offset-map mark
  // Where the current character started in source and output, used to roll back a character that
  // cannot be finished.
  const uint8_t* char_src = isrc;
  uint8_t* char_dst = odst;
  const Entry* tbl = tbl0;
  int changes = 0;
  int code = kExitDone;

  // For a deletion of shrink output bytes: source bytes read since the mark, minus the deleted
  // ones, count as unchanged, then shrink bytes map to nothing. For example 10 bytes since the
  // mark and a 3-to-1 shrink record 8 unchanged and a 2-to-0 replace.
  auto record_shrink = [&](int shrink) {
    if (offsetmap == nullptr) return;
    offsetmap->RecordUnchanged(static_cast<int>(src - copystart) - shrink);
    offsetmap->RecordReplace(shrink, 0);
    copystart = src;
  };

  while (src < srclimit) {
    if (tbl == tbl0) {
      // Bytes the start row leaves alone, copied in a tight loop.
      while (src < srclimit && tbl0[*src] == 0) *dst++ = *src++;
      if (src == srclimit) break;
    }
    const uint8_t c = *src;
    // Entering a character from a between-characters state marks where a rollback returns to.
    if (tbl - tbl0 < region) {
      char_src = src;
      char_dst = dst;
    } else if (narrow && !UTF8IsContinuation(c)) {
      // Rows of 64 hold entries for continuation bytes only.
      code = kExitIllFormed;
      // The partial character is dropped from output and left unread.
      src = char_src;
      dst = char_dst;
      break;
    }
    *dst++ = c;
    ++src;
    const int entry = tbl[c];
    // Below kExitBase the entry is the next state's row number.
    if (entry < Traits::kExitBase) {
      tbl = tbl0 + (entry << shift);
      continue;
    }
    // Exit codes are translated into the one-byte numbering starting at kExitIllFormed, whatever
    // the entry width.
    code = entry - Traits::kExitBase + kExitIllFormed;
    const Entry* const at = tbl + c;
    // Exits may reach back only over output this pass has written.
    const int written = static_cast<int>(dst - odst);
    bool end_pass = false;
    switch (code) {
      case kExitReplaceLast1:
      case kExitReplaceLast2:
      case kExitReplaceLast3: {
        // kExitReplaceLast1 to 3 follow kExitRejected directly, so k is the 1 to 3 output bytes
        // overwritten in place.
        const int k = code - kExitRejected;
        if (written < k) {
          code = kExitIllFormed;
          end_pass = true;
          break;
        }
        Traits::Replacement(at, n, k, dst - k);
        ++changes;
        tbl = tbl0;
        break;
      }
      case kExitShrink2To1:
      case kExitShrink3To1:
      case kExitShrink3To2: {
        // 2To1 takes 2 bytes and keeps 1; 3To1 takes 3 and keeps 1; 3To2 takes 3 and keeps 2.
        const int taken = code == kExitShrink2To1 ? 2 : 3;
        const int kept = code == kExitShrink3To2 ? 2 : 1;
        if (written < taken) {
          code = kExitIllFormed;
          end_pass = true;
          break;
        }
        // The last taken output bytes give way to kept bytes from the rows below, so the output
        // shrinks by taken - kept.
        dst -= taken;
        Traits::Replacement(at, n, kept, dst);
        dst += kept;
        record_shrink(taken - kept);
        ++changes;
        tbl = tbl0;
        break;
      }
      // A one-byte character exiting from the start row: its replacement sits 256 entries below,
      // the start row's width.
      case kExitReplaceLast1Start:
        dst[-1] = Traits::Low(at[256]);
        ++changes;
        tbl = tbl0;
        break;
      case kExitRemap:
      case kExitRemapWide:
      case kExitRemapSpecial: {
        // Two-byte tables have no join step, so the pass ends here and the byte is rolled back.
        if (code == kExitRemapSpecial && !Traits::kHasSoundMarkFix) {
          end_pass = true;
          break;
        }
        // In a narrow table the start row is 256 wide, so its data rows are 256 and 512 entries
        // down rather than n and 2n.
        const bool start_row = narrow && tbl == tbl0;
        const Entry low = start_row ? at[256] : at[n];
        const Entry high = code != kExitRemapWide ? 0
                           : start_row            ? at[512]
                                                  : at[2 * n];
        const int index = Traits::RemapIndex(code, low, high);
        const RemapEntry& remap = st.remap_base[index];
        // The low seven bits of delete_bytes and add_bytes are counts; their high bits flag a
        // resume state and, for marked-up text, an alternative entry at index + 1.
        const int del = remap.delete_bytes & 0x7F;
        int add = remap.add_bytes & 0x7F;
        int offset = remap.bytes_offset;
        bool resume = (remap.delete_bytes & 0x80) != 0;
        // Outside plain text the next entry supplies the added bytes, offset and resume flag,
        // while the delete count still comes from the first.
        if (!is_plain_text && (remap.add_bytes & 0x80) != 0) {
          const RemapEntry& marked_up = st.remap_base[index + 1];
          add = marked_up.add_bytes & 0x7F;
          offset = marked_up.bytes_offset;
          resume = (marked_up.delete_bytes & 0x80) != 0;
        }
        // Deleting more than this pass has written would reach before the output span.
        if (written < del) {
          code = kExitIllFormed;
          end_pass = true;
          break;
        }
        // Keeps unused output room at least as large as the unread input, which later one-byte
        // copies and the next pass's size test rely on. For example capacity 20, written 10, del
        // 2, add 5 leaves 7 free for 6 unread bytes and proceeds; add 8 would leave 4 and ends
        // with kExitOutputFull.
        if (capacity - (written - del + add) < srclimit - src) {
          code = kExitOutputFull;
          end_pass = true;
          break;
        }
        // Drops the bytes being replaced, then appends the remap string's bytes.
        dst -= del;
        std::memcpy(dst, st.remap_string + offset, add);
        dst += add;
        ++changes;
        // A growth counts all source bytes since the mark as unchanged and adds add - del inserted
        // bytes; a shrink counts del - add fewer as unchanged and records them as deleted.
        if (offsetmap != nullptr && add != del) {
          const int since_mark = static_cast<int>(src - copystart);
          if (add > del) {
            offsetmap->RecordUnchanged(since_mark);
            offsetmap->RecordReplace(0, add - del);
          } else {
            offsetmap->RecordUnchanged(since_mark - (del - add));
            offsetmap->RecordReplace(del - add, 0);
          }
          copystart = src;
        }
        tbl = tbl0;
        // A resume flag takes the next state from the bytes stored right after the added ones, so
        // matching continues inside the character.
        if (resume) {
          tbl = tbl0 + (Traits::ResumeState(st.remap_string + offset + add)
                        << shift);
        } else if (code == kExitRemapSpecial && srclimit - src >= 3 &&
                   src[0] == 0xEF && src[1] == 0xBE &&
                   (src[2] == 0x9E || src[2] == 0x9F) && add >= 2) {
          // A halfwidth sound mark joins the katakana letter just written.
          const uint8_t last = src[-1];
          // The adjustment depends on the last source byte of the letter just remapped; when no
          // case applies nothing more is consumed and those bytes are read normally next.
          bool joined = true;
          if (src[2] == 0x9E) {
            if (last == 0x80) {
              dst[-2] = 0x83;
              dst[-1] = 0x80;
            } else if (last == 0xB3) {
              dst[-2] = 0x83;
              dst[-1] = 0xB4;
            } else {
              dst[-1] += 1;
            }
          } else if (last >= 0x8A && last <= 0x8E) {
            dst[-1] += 2;
          } else {
            joined = false;
          }
          // On a join the three source bytes are consumed with no output of their own and reported
          // to offsetmap as deleted.
          if (joined) {
            src += 3;
            record_shrink(3);
          }
        }
        break;
      }
      default:
        end_pass = true;
        break;
    }
    // A failed exit is undone: inside a character back to its start, from a between-characters
    // state only the triggering byte, which is left unread.
    if (end_pass) {
      if (tbl - tbl0 >= region) {
        src = char_src;
        dst = char_dst;
      } else {
        --src;
        --dst;
      }
      break;
    }
    // Handled exits let the loop go on in the start state set above, or in the resumed state.
    code = kExitDone;
  }
  // Reaching the end in a mid-character state is ill-formed, and that character is rolled back.
  if (code == kExitDone && tbl - tbl0 >= region) {
    // The text ends inside a character.
    code = kExitIllFormed;
    src = char_src;
    dst = char_dst;
  }
  // Source bytes since the last mark are reported unchanged so the map covers everything consumed.
  if (offsetmap != nullptr) {
    offsetmap->RecordUnchanged(static_cast<int>(src - copystart));
  }
  *bytes_consumed = static_cast<int>(src - isrc);
  *bytes_filled = static_cast<int>(dst - odst);
  *chars_changed = changes;
  // Two-byte machines number their codes separately, so the code is translated before comparing; a
  // kExitDoAgain with nothing consumed would make ReplaceAll loop forever.
  if constexpr (std::is_same_v<Entry, uint8_t>) {
    const int e = code;
    CHECK((e != kExitDoAgain) || (*bytes_consumed > 0))
        << "Internal error: GenericReplace source pointer did not advance.";
  } else {
    const int e = code - kExitIllFormed + kExitIllFormed_2;
    CHECK((e != kExitDoAgain_2) || (*bytes_consumed > 0))
        << "Internal error: GenericReplace2 source pointer did not advance.";
  }
  return code;
}

// Passes of ReplacePass while they end with kExitDoAgain, on the rest of
// the source and of the destination.
template <typename Entry>
int ReplaceAll(const UTF8MachineObj<Entry>& st, absl::string_view istr,
               absl::Span<char> ostr, bool is_plain_text, int* bytes_consumed,
               int* bytes_filled, int* chars_changed, OffsetMap* offsetmap) {
  int consumed = 0;
  int filled = 0;
  int changed = 0;
  int code;
  // Each pass starts over in the start state on the unread source and unused output, while
  // offsetmap keeps accumulating across passes.
  do {
    int c = 0, f = 0, ch = 0;
    code = ReplacePass(st, istr.substr(consumed), ostr.subspan(filled),
                       is_plain_text, &c, &f, &ch, offsetmap);
    consumed += c;
    filled += f;
    changed += ch;
  } while (code == kExitDoAgain);
  *bytes_consumed = consumed;
  *bytes_filled = filled;
  *chars_changed = changed;
  // The first code that is not kExitDoAgain, with totals over all passes.
  return code;
}

// Lowering or folding: ASCII runs through the ASCII pass, the rest through
// passes of `st`.
int LowerWithAsciiRuns(const UTF8StateMachineObj& st, absl::string_view istr,
                       absl::Span<char> ostr, int* bytes_consumed,
                       int* bytes_filled, int* chars_changed,
                       OffsetMap* offsetmap) {
  int consumed = 0;
  int filled = 0;
  int changed = 0;
  int code = kExitDone;
  while (consumed < static_cast<int>(istr.size())) {
    int c = 0, f = 0, ch = 0;
    // An ASCII lead byte goes to the ASCII lowering, which maps one byte to one, so offsetmap
    // records its bytes as unchanged.
    if (static_cast<uint8_t>(istr[consumed]) < 0x80) {
      code = UTF8AsciiToLowerInternal(istr.substr(consumed),
                                      ostr.subspan(filled), &c, &f, &ch);
      if (offsetmap != nullptr) offsetmap->RecordUnchanged(c);
      consumed += c;
      filled += f;
      changed += ch;
      // The ASCII step stops at the first non-ASCII byte, so what remains goes to a state-machine
      // pass.
      if (code == kExitOutputFull || consumed == static_cast<int>(istr.size())) {
        break;
      }
    }
    // is_plain_text is false here, so remaps flagged for marked-up text use their alternative
    // entry.
    code = ReplacePass(st, istr.substr(consumed), ostr.subspan(filled),
                       /*is_plain_text=*/false, &c, &f, &ch, offsetmap);
    consumed += c;
    filled += f;
    changed += ch;
    // Loops only while the state machine asks for another pass; its code, not the ASCII one,
    // decides.
    if (code != kExitDoAgain) break;
  }
  *bytes_consumed = consumed;
  *bytes_filled = filled;
  *chars_changed = changed;
  return code;
}

}  // namespace

uint8_t UTF8GenericProperty(const UTF8StateMachineObj* st,
                            const uint8_t** src, int* srclen) {
  return Property(*st, src, srclen);
}

bool UTF8HasGenericProperty(const UTF8StateMachineObj& st, const char* src) {
  return HasProperty(st, src);
}

uint8_t UTF8GenericPropertyTwoByte(const UTF8StateMachineObj_2* st,
                                   const uint8_t** src, int* srclen) {
  return Property(*st, src, srclen);
}

bool UTF8HasGenericPropertyTwoByte(const UTF8StateMachineObj_2& st,
                                   const char* src) {
  return HasProperty(st, src);
}

// Property lookup for tables laid out in 16-row blocks for 3- and 4-byte characters; other leads
// and cut-short input fall back to UTF8GenericProperty.
uint8_t UTF8GenericPropertyBigOneByte(const UTF8StateMachineObj* st,
                                      const uint8_t** src, int* srclen) {
  const int n = *srclen;
  if (n <= 0) return 0;
  const uint8_t* s = *src;
  const uint8_t c = s[0];
  if (c < 0xE0 || c >= 0xF8 || (c < 0xF0 && n < 3) || (c >= 0xF0 && n < 4)) {
    return UTF8GenericProperty(st, src, srclen);
  }
  const int64_t base = st->start_offset;
  const int64_t limit = base + st->total_size;
  const int shift = static_cast<int>(st->entry_shift);
  // The cursor moves past the whole character before any lookup, so a failed lookup still consumes
  // it and returns 0.
  const int length = c < 0xF0 ? 3 : 4;
  *src += length;
  *srclen -= length;
  // Both ends of the table are checked, since the signed row offset below can move backwards.
  auto entry = [&](int64_t at, int* e) {
    if (at < base || at >= limit) return false;
    *e = st->state_table[at];
    return true;
  };
  int e = 0;
  if (!entry(base + c, &e)) return 0;
  int i = 1;
  // A 4-byte character spends its second byte selecting the row that holds the block number.
  if (length == 4) {
    if (!entry(base + (static_cast<int64_t>(e) << shift) + s[1], &e)) return 0;
    i = 2;
  }
  // A block of 16 rows, moved within by the signed entry of the next byte.
  const int64_t block = base + (static_cast<int64_t>(e) << (shift + 4));
  if (!entry(block + s[i], &e)) return 0;
  // e is read as a signed byte, so rows can lie before the block start: entry_shift 6 and e = 3
  // give block = base + 3072, and a next entry of 0xFE (-2) gives row = block - 128.
  const int64_t row = block + static_cast<int64_t>(static_cast<int8_t>(e)) * (1 << shift);
  if (!entry(row + s[i + 1], &e)) return 0;
  // The last byte's entry is the property.
  return static_cast<uint8_t>(e);
}

// Returns the exit code of the first byte that stops the machine, with *bytes_consumed at that
// byte or at the start of its character, or kExitDone with the whole length.
int UTF8GenericScan(const UTF8StateMachineObj* st, absl::string_view str,
                    int* bytes_consumed) {
  *bytes_consumed = 0;
  if (str.empty()) return kExitDone;
  const auto* const isrc = reinterpret_cast<const uint8_t*>(str.data());
  const uint8_t* const srclimit = isrc + str.size();
  const uint8_t* const tbl0 = st->state_table + st->start_offset;
  const int shift = static_cast<int>(st->entry_shift);
  const bool narrow = shift < 8;
  const ptrdiff_t region = st->start_region_size;
  // fast_sub, fast_add and fast form a prefilter; bytes it passes are skipped without running the
  // machine.
  const uint32_t sub = st->fast_sub;
  const uint32_t add = st->fast_add;
  const uint8_t* const fast = st->fast;
  // The word arithmetic is a cheap first test; only when it sets a high bit are the four bytes
  // looked up in fast, and any nonzero entry ends the fast path there.
  auto leaves_fast_path = [&](const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return (((w - sub) | (w + add)) & 0x80808080u) != 0 &&
           (fast[p[0]] | fast[p[1]] | fast[p[2]] | fast[p[3]]) != 0;
  };

  const uint8_t* src = isrc;
  for (;;) {
    // Checks 8 bytes per step; when only the second half fails, src moves to it so the slow scan
    // starts 4 bytes later.
    while (srclimit - src >= 8) {
      if (leaves_fast_path(src)) break;
      if (leaves_fast_path(src + 4)) {
        src += 4;
        break;
      }
      src += 8;
    }
    const uint8_t* const pass_start = src;
    const uint8_t* char_start = src;
    const uint8_t* tbl = tbl0;
    int e = kExitDone;
    // The slow scan walks state rows without consuming the byte that raises an exit.
    while (src < srclimit) {
      const uint8_t c = *src;
      if (tbl - tbl0 < region) {
        char_start = src;
      } else if (narrow && !UTF8IsContinuation(c)) {
        e = kExitIllFormed;
        break;
      }
      e = tbl[c];
      // Entries from kExitIllFormed up are exit codes in this one-byte table.
      if (e >= kExitIllFormed) break;
      tbl = tbl0 + (e << shift);
      ++src;
    }
    const bool inside = tbl - tbl0 >= region;
    // At the end of input a half-finished character is reported ill-formed at its start; otherwise
    // every byte counts as consumed.
    if (src == srclimit) {
      if (inside) {
        *bytes_consumed = static_cast<int>(char_start - isrc);
        return kExitIllFormed;
      }
      *bytes_consumed = static_cast<int>(str.size());
      return kExitDone;
    }
    if (inside) src = char_start;
    // A kExitDoAgain after progress restarts from the fast path at the exit byte in the start
    // state; one raised right at the pass start is returned, so the loop cannot spin.
    if (e == kExitDoAgain && src > pass_start) continue;
    *bytes_consumed = static_cast<int>(src - isrc);
    return e;
  }
}

// Walks characters by FinalEntry and stops at the first whose final entry is nonzero, returning
// kExitDone there, so callers tell it from a full scan by *bytes_consumed < size; unfinished or
// out-of-table characters give kExitIllFormed at their start.
int UTF8GenericScanTwoByte(const UTF8StateMachineObj_2* st,
                           absl::string_view str, int* bytes_consumed) {
  const auto* const isrc = reinterpret_cast<const uint8_t*>(str.data());
  const int size = static_cast<int>(str.size());
  int at = 0;
  while (at < size) {
    int length = 0;
    int entry = 0;
    if (!FinalEntry(*st, isrc + at, size - at, &length, &entry)) {
      *bytes_consumed = at;
      return kExitIllFormed;
    }
    if (entry != 0) {
      *bytes_consumed = at;
      return kExitDone;
    }
    at += length;
  }
  *bytes_consumed = size;
  return kExitDone;
}

// A single pass, which may return kExitDoAgain with only part of the input consumed.
int UTF8GenericReplaceInternal(const UTF8StateMachineObj* st,
                               absl::string_view istr, absl::Span<char> ostr,
                               bool is_plain_text, int* bytes_consumed,
                               int* bytes_filled, int* chars_changed,
                               OffsetMap* offsetmap) {
  return ReplacePass(*st, istr, ostr, is_plain_text, bytes_consumed,
                     bytes_filled, chars_changed, offsetmap);
}

// Repeats passes until the code is not kExitDoAgain.
int UTF8GenericReplace(const UTF8StateMachineObj* st, absl::string_view istr,
                       absl::Span<char> ostr, bool is_plain_text,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, OffsetMap* offsetmap) {
  return ReplaceAll(*st, istr, ostr, is_plain_text, bytes_consumed,
                    bytes_filled, chars_changed, offsetmap);
}

// As UTF8GenericReplace for two-byte tables; returned codes use the one-byte numbering.
int UTF8GenericReplaceTwoByte(const UTF8StateMachineObj_2* st,
                              absl::string_view istr, absl::Span<char> ostr,
                              bool is_plain_text, int* bytes_consumed,
                              int* bytes_filled, int* chars_changed,
                              OffsetMap* offsetmap) {
  return ReplaceAll(*st, istr, ostr, is_plain_text, bytes_consumed,
                    bytes_filled, chars_changed, offsetmap);
}

// Lowers the leading ASCII run one byte for one, so bytes_consumed equals bytes_filled, stopping
// at the first non-ASCII byte.
int UTF8AsciiToLowerInternal(absl::string_view istr, absl::Span<char> ostr,
                             int* bytes_consumed, int* bytes_filled,
                             int* chars_changed) {
  *bytes_consumed = 0;
  *bytes_filled = 0;
  *chars_changed = 0;
  if (ostr.size() < istr.size()) return kExitOutputFull;
  const auto* src = reinterpret_cast<const uint8_t*>(istr.data());
  const uint8_t* const srclimit = src + istr.size();
  auto* dst = reinterpret_cast<uint8_t*>(ostr.data());
  int changed = 0;
  auto lower_byte = [&]() {
    const uint8_t c = *src++;
    *dst++ = AsciiToLowerTbl[c];
    changed += AsciiChangedTbl[c];
  };
  // Handles bytes singly until dst is 4-byte aligned.
  while (src < srclimit && *src < 0x80 &&
         (reinterpret_cast<uintptr_t>(dst) & 3) != 0) {
    lower_byte();
  }
  while (srclimit - src >= 4) {
    uint32_t w;
    std::memcpy(&w, src, 4);
    // A high bit in any byte stops the word loop; the tail loop then finishes the ASCII bytes
    // before it.
    if ((w & 0x80808080u) != 0) break;
    // Capitals A to Z all have bit 0x20 clear, so a word with that bit set in every byte needs no
    // lowering and is copied as is.
    if ((w & 0x20202020u) == 0x20202020u) {
      std::memcpy(dst, src, 4);
      src += 4;
      dst += 4;
    } else {
      for (int i = 0; i < 4; ++i) lower_byte();
    }
  }
  while (src < srclimit && *src < 0x80) lower_byte();
  const int handled = static_cast<int>(src - reinterpret_cast<const uint8_t*>(istr.data()));
  *bytes_consumed = handled;
  *bytes_filled = handled;
  *chars_changed = changed;
  // kExitDoAgain means at least four unread bytes remain; kExitDone may still leave up to three
  // unread, so callers compare bytes_consumed with the input size.
  return srclimit - src >= 4 ? kExitDoAgain : kExitDone;
}

// Folding runs through LowerWithAsciiRuns with no offset map.
int UTF8ToFoldedReplace(absl::string_view istr, absl::Span<char> ostr,
                        int* bytes_consumed, int* bytes_filled,
                        int* chars_changed) {
  return LowerWithAsciiRuns(utf8cvtfolded_obj, istr, ostr, bytes_consumed,
                            bytes_filled, chars_changed, nullptr);
}

int UTF8ToLowerReplace(absl::string_view istr, absl::Span<char> ostr,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, bool use_current, bool japanese,
                       OffsetMap* offsetmap) {
  // use_current takes precedence over japanese.
  const UTF8StateMachineObj& st = use_current ? utf8cvtlower_obj
                                  : japanese  ? utf8cvtlowerorigja_obj
                                              : utf8cvtlowerorig_obj;
  return LowerWithAsciiRuns(st, istr, ostr, bytes_consumed, bytes_filled,
                            chars_changed, offsetmap);
}

// One pass with no ASCII fast path; a kExitDoAgain goes back to the caller, who calls again on the
// rest.
int UTF8ToTitleReplace(absl::string_view istr, absl::Span<char> ostr,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed) {
  return ReplacePass(utf8cvttitle_obj, istr, ostr, /*is_plain_text=*/false,
                     bytes_consumed, bytes_filled, chars_changed, nullptr);
}

int UTF8ToUpperReplace(absl::string_view istr, absl::Span<char> ostr,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed) {
  return ReplacePass(utf8cvtupper_obj, istr, ostr, /*is_plain_text=*/false,
                     bytes_consumed, bytes_filled, chars_changed, nullptr);
}

// Narrows the view to whole characters by dropping an incomplete or surplus trailing sequence and
// any continuation bytes at the front.
void UTF8TrimToChars(absl::string_view* istr) {
  if (istr->empty()) return;
  const auto byte = [&](size_t i) { return static_cast<uint8_t>((*istr)[i]); };
  // Nothing to trim when the first byte starts a character and the last is ASCII.
  if (!UTF8IsContinuation(byte(0)) && byte(istr->size() - 1) < 0x80) return;
  size_t end = istr->size();
  size_t walked = 0;
  while (end > 0 && UTF8IsContinuation(byte(end - 1))) {
    --end;
    ++walked;
  }
  // All continuation bytes: no whole character remains.
  if (end == 0) {
    *istr = absl::string_view();
    return;
  }
  const size_t lead = end - 1;
  ++walked;  // the lead byte itself
  size_t length = UTF8SequenceLength(byte(lead));
  // Fewer bytes than the lead announces sets length 0, cutting from the lead itself; a lead
  // announcing 3 with one continuation after it gives walked 2, so the view ends before the lead.
  // More bytes than announced keep lead + length and cut the surplus.
  if (length > walked) length = 0;
  if (length != walked) istr->remove_suffix(istr->size() - (lead + length));
  // Leading continuation bytes belong to a character that began before the view.
  size_t front = 0;
  while (front < istr->size() && UTF8IsContinuation(byte(front))) ++front;
  istr->remove_prefix(front);
}
