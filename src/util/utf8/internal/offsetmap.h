// Offset maps: how a text transformation moved byte offsets. A map is an
// ordered list of edits (unchanged spans and changes of o source bytes into
// n destination bytes) that turns a source text into a destination text;
// with it an offset in either text can be carried to the other afterwards.
// The UTF-8 replacement routines record into a map when their caller passes
// one.
//
//   OffsetMap map;
//   map.RecordUnchanged(5);     // "hello" kept
//   map.RecordReplace(2, 3);    // two bytes became three
//   int dst = map.MapForward(6);  // 8: inside a change maps to its end
//
// A map serialises to a compact byte string that begins "OffEdits1" and
// reads back from it. A serialised map is outside input: the reader checks
// every record, and a malformed one gives an empty map that says so
// (corrupt()).
//
// A map is used by one thread at a time: the mappings move a cached
// position.
#ifndef UTIL_UTF8_INTERNAL_OFFSETMAP_H_
#define UTIL_UTF8_INTERNAL_OFFSETMAP_H_

#include <string>

#include "absl/strings/string_view.h"
#include "unicode/edits.h"

class OffsetMap {
 public:
  OffsetMap() = default;
  // Reads a map from its serialised form. Malformed input (another prefix, a
  // truncated or overlong number, fewer records than announced, lengths
  // beyond int) leaves the map empty and corrupt().
  explicit OffsetMap(absl::string_view serialized_offset_map);
  OffsetMap(const OffsetMap& other) : edits_(other.edits_) {}
  OffsetMap& operator=(const OffsetMap& other);

  // n bytes copied unchanged.
  void RecordUnchanged(int n) {
    edits_.addUnchanged(n);
    iterator_current_ = false;
  }
  // o source bytes replaced by n destination bytes (o = 0: an insertion,
  // n = 0: a deletion).
  void RecordReplace(int o, int n) {
    edits_.addReplace(o, n);
    iterator_current_ = false;
  }

  // Appends every edit of `other` to this map.
  void AppendAll(const OffsetMap& other);

  // `first` maps a text A to B and `second` maps B to C: `result` receives
  // the map from A to C. False when the two disagree on the length of B;
  // `result` then holds nothing useful.
  static bool ComposeOffsetMap(OffsetMap* second, OffsetMap* first,
                               OffsetMap* result);

  // The source offset of a destination offset and the other way round. An
  // offset inside an unchanged span maps exactly; one at the start of a
  // change maps to the start of the other side, one inside a change to its
  // end. Lookups in increasing order are cheapest.
  int MapBack(int index);
  int MapForward(int index);
  // As above, the result clamped to the length of the text it points into
  // and moved back to the start of the UTF-8 character it falls in.
  int MapBackAligned(int index, absl::string_view source,
                     absl::string_view destination);
  int MapForwardAligned(int index, absl::string_view source,
                        absl::string_view destination);

  // "{Offsetmap icu::Edits:" then " =n" per unchanged span, " o->n" per
  // change, " -o" per deletion and " +n" per insertion, then "}".
  std::string DebugString() const;
  // "OffEdits1", the varint record count, then one record per edit.
  std::string Serialize() const;

  // True when the map was read from a malformed serialised form.
  bool corrupt() const { return corrupt_; }

 private:
  // Parses the records after the prefix; false on malformed input.
  bool ReadRecords(absl::string_view body);
  void RefreshIterator();

  icu::Edits edits_;
  // Visits every edit, one change at a time; valid while iterator_current_.
  icu::Edits::Iterator iterator_;
  bool iterator_current_ = false;
  bool corrupt_ = false;
};

#endif  // UTIL_UTF8_INTERNAL_OFFSETMAP_H_
