/*
 * Maps positions between a source text and its edited destination text, using an ICU Edits list of
 * unchanged spans and replacements. A map is read from a prefixed byte form: a record count
 * followed by compact records. Serialize writes that same form, and a malformed input leaves the
 * map empty and marked corrupt. Maps can be appended, or composed so that positions pass through
 * two edits in turn. MapForward and MapBack convert indices through a cached fine iterator that
 * any change to the edits invalidates, and the Aligned forms move the result back to the start of
 * a UTF-8 character.
 */
#include "util/utf8/internal/offsetmap.h"

#include <cstdint>
#include <limits>
#include <string>

#include "absl/strings/str_format.h"
#include "i18n/icu/errorcode.h"
#include "util/coding/varint.h"
#include "util/utf8/internal/sequence_length.h"

namespace {

constexpr char kOffsetMapPrefix[] = "OffEdits1";
// sizeof counts the terminating null, so one is subtracted.
constexpr size_t kOffsetMapPrefixLength = sizeof(kOffsetMapPrefix) - 1;

// Record lead bytes: 0x00-0xBE an unchanged span of that length, 0xBF an
// unchanged span whose length follows, 0xC0-0xFF a change whose old length
// sits in bits 5-3 and new length in bits 2-0 (7: the length follows).
constexpr unsigned char kLongestShortUnchanged = 0xBE;
constexpr unsigned char kLongUnchanged = 0xBF;
constexpr unsigned char kChange = 0xC0;
constexpr uint32_t kLengthFollows = 7;

void AppendVarint(std::string* out, uint32_t v) {
  // A value below 128 is a single byte in varint form.
  if (v < 128) {
    out->push_back(static_cast<char>(v));
  } else {
    Varint::Append32Slow(out, v);
  }
}

// Reads a varint32 of at most five bytes from [*p, end); advances *p. False
// when it runs past `end`, is longer or does not fit 32 bits.
bool ReadVarint32(const char** p, const char* end, uint32_t* out) {
  uint64_t v = 0;
  const char* next = Varint::Parse64WithLimit(*p, end, &v);
  // Parse64WithLimit accepts 64-bit values, so both the bytes used and the value are checked again
  // against the 32-bit limits.
  if (next == nullptr || next - *p > Varint::kMax32 ||
      v > std::numeric_limits<uint32_t>::max()) {
    return false;
  }
  *p = next;
  *out = static_cast<uint32_t>(v);
  return true;
}

// Moves `p`, clamped to [0, t.size()], back to the start of the UTF-8
// character it falls in; a stray continuation byte belongs to the character
// before it.
int AlignToCharStart(int p, absl::string_view t) {
  const int size = static_cast<int>(t.size());
  // A position outside the text is treated as its end.
  if (p < 0 || p > size) p = size;
  int q = p;
  while (q > 0 && UTF8IsContinuation(static_cast<uint8_t>(t[q - 1]))) --q;
  // Only continuation bytes lie before p, so there is no lead byte to measure.
  if (q == 0) return 0;
  --q;
  const int length = UTF8SequenceLength(static_cast<uint8_t>(t[q]));
  // If the lead byte's sequence ends exactly at p, then p is already a boundary; otherwise p lies
  // inside the character that starts at q. For a two-byte character at 0, p=1 gives 0 and p=2
  // stays 2.
  return q + length == p ? p : q;
}

}  // namespace

OffsetMap::OffsetMap(absl::string_view serialized_offset_map) {
  if (serialized_offset_map.substr(0, kOffsetMapPrefixLength) !=
          kOffsetMapPrefix ||
      !ReadRecords(serialized_offset_map.substr(kOffsetMapPrefixLength))) {
    // Records added before the failure are dropped.
    edits_.reset();
    corrupt_ = true;
  }
}

OffsetMap& OffsetMap::operator=(const OffsetMap& other) {
  if (this != &other) {
    edits_ = other.edits_;
    // The iterator is not copied; it is rebuilt from the new edits on the next lookup.
    iterator_current_ = false;
    corrupt_ = other.corrupt_;
  }
  return *this;
}

bool OffsetMap::ReadRecords(absl::string_view body) {
  const char* p = body.data();
  const char* const end = body.data() + body.size();
  uint32_t count = 0;
  if (!ReadVarint32(&p, end, &count)) return false;
  // A zero count gives an empty map. The signed cast also sends counts of 2^31 and above here,
  // leaving any later bytes unread.
  if (static_cast<int32_t>(count) <= 0) return true;
  // Both texts must stay addressable by int.
  constexpr int64_t kMaxLength = std::numeric_limits<int32_t>::max();
  int64_t source_length = 0;
  int64_t destination_length = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (p == end) return false;
    const unsigned char lead = static_cast<unsigned char>(*p++);
    uint32_t old_length = 0;
    uint32_t new_length = 0;
    if (lead < kChange) {
      old_length = lead;
      if (lead == kLongUnchanged && !ReadVarint32(&p, end, &old_length)) {
        return false;
      }
      new_length = old_length;
    } else {
      // For example, the lead byte 0xC0 | (2 << 3) | 3 reads as 2 old bytes replaced by 3 new
      // ones.
      old_length = (lead >> 3) & 7;
      new_length = lead & 7;
      if (old_length == kLengthFollows && !ReadVarint32(&p, end, &old_length)) {
        return false;
      }
      if (new_length == kLengthFollows && !ReadVarint32(&p, end, &new_length)) {
        return false;
      }
    }
    source_length += old_length;
    destination_length += new_length;
    // Running totals in 64 bits catch overflow before the int32 casts below.
    if (source_length > kMaxLength || destination_length > kMaxLength) {
      return false;
    }
    if (lead < kChange) {
      edits_.addUnchanged(static_cast<int32_t>(old_length));
    } else {
      edits_.addReplace(static_cast<int32_t>(old_length),
                        static_cast<int32_t>(new_length));
    }
  }
  q3icu::ErrorCode code;
  // copyErrorTo reports a failure that Edits recorded while adding, which also fails the parse.
  return !edits_.copyErrorTo(code);
}

void OffsetMap::AppendAll(const OffsetMap& other) {
  if (&other == this) {
    // Appending to itself copies first, because the edits would otherwise grow while being
    // iterated.
    const OffsetMap copy(other);
    AppendAll(copy);
    return;
  }
  q3icu::ErrorCode code;
  icu::Edits::Iterator it = other.edits_.getFineIterator();
  // Each fine step becomes one unchanged or replace record, so this map goes on to cover the other
  // map's text after its own.
  while (it.next(code)) {
    if (it.hasChange()) {
      edits_.addReplace(it.oldLength(), it.newLength());
    } else {
      edits_.addUnchanged(it.oldLength());
    }
  }
  iterator_current_ = false;
}

bool OffsetMap::ComposeOffsetMap(OffsetMap* second, OffsetMap* first,
                                 OffsetMap* result) {
  // Merged apart from `result`, which may be one of the inputs.
  icu::Edits merged;
  q3icu::ErrorCode code;
  // The first map (source to middle) is merged with the second (middle to destination), so the
  // result maps the source straight to the final text. result is replaced before the error check,
  // so on failure it holds whatever the merge produced.
  merged.mergeAndAppend(first->edits_, second->edits_, code);
  result->edits_ = std::move(merged);
  result->iterator_current_ = false;
  if (code.get() == U_ILLEGAL_ARGUMENT_ERROR) {
    code.reset();
    return false;
  }
  return true;
}

void OffsetMap::RefreshIterator() {
  if (!iterator_current_) {
    // The iterator is rebuilt only after a change, so repeated lookups reuse it.
    iterator_ = edits_.getFineIterator();
    iterator_current_ = true;
  }
}

int OffsetMap::MapBack(int index) {
  RefreshIterator();
  q3icu::ErrorCode code;
  return iterator_.sourceIndexFromDestinationIndex(index, code);
}

int OffsetMap::MapForward(int index) {
  RefreshIterator();
  q3icu::ErrorCode code;
  return iterator_.destinationIndexFromSourceIndex(index, code);
}

int OffsetMap::MapBackAligned(int index, absl::string_view source,
                              absl::string_view /*destination*/) {
  // MapBack may land inside a multi-byte source character, so the result is moved back to that
  // character's start.
  return AlignToCharStart(MapBack(index), source);
}

int OffsetMap::MapForwardAligned(int index, absl::string_view /*source*/,
                                 absl::string_view destination) {
  return AlignToCharStart(MapForward(index), destination);
}

std::string OffsetMap::DebugString() const {
  std::string out = "{Offsetmap icu::Edits:";
  q3icu::ErrorCode code;
  icu::Edits::Iterator it = edits_.getFineIterator();
  while (it.next(code)) {
    const int o = it.oldLength();
    const int n = it.newLength();
    // Unchanged spans print as =n, replacements as o->n, deletions as -o and insertions as +n; for
    // example, {Offsetmap icu::Edits: =3 2->1 +4}.
    if (!it.hasChange()) {
      absl::StrAppendFormat(&out, " =%d", o);
    } else if (o != 0 && n != 0) {
      absl::StrAppendFormat(&out, " %d->%d", o, n);
    } else if (n == 0) {
      absl::StrAppendFormat(&out, " -%d", o);
    } else {
      absl::StrAppendFormat(&out, " +%d", n);
    }
  }
  out += "}";
  return out;
}

std::string OffsetMap::Serialize() const {
  std::string records;
  uint32_t count = 0;
  q3icu::ErrorCode code;
  icu::Edits::Iterator it = edits_.getFineIterator();
  while (it.next(code)) {
    const uint32_t o = static_cast<uint32_t>(it.oldLength());
    const uint32_t n = static_cast<uint32_t>(it.newLength());
    if (!it.hasChange()) {
      // Spans up to 0xBE fit in the lead byte itself. Longer ones take 0xBF plus a varint, as
      // ReadRecords expects.
      if (o <= kLongestShortUnchanged) {
        records.push_back(static_cast<char>(o));
      } else {
        records.push_back(static_cast<char>(kLongUnchanged));
        AppendVarint(&records, o);
      }
    } else {
      // A length of 7 or more puts 7 in its three-bit field and follows as a varint, old length
      // first. For example, old 2 and new 9 give lead 0xD7 and then a varint 9.
      const uint32_t short_o = o < kLengthFollows ? o : kLengthFollows;
      const uint32_t short_n = n < kLengthFollows ? n : kLengthFollows;
      records.push_back(static_cast<char>(kChange | (short_o << 3) | short_n));
      if (short_o == kLengthFollows) AppendVarint(&records, o);
      if (short_n == kLengthFollows) AppendVarint(&records, n);
    }
    ++count;
  }
  std::string out(kOffsetMapPrefix, kOffsetMapPrefixLength);
  // The count comes before the records but is known only after the loop, so the records are built
  // separately and appended.
  AppendVarint(&out, count);
  out += records;
  return out;
}
