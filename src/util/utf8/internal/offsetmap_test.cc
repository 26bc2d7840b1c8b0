/*
 * Tests the offset map through its public methods: recording and printing edits, the serialised
 * form byte for byte, rejection of malformed input, mapping against a naive model, appending,
 * composing and UTF-8-aligned mapping. Edits are described by the local Edit struct and replayed
 * with Record, so the model and the map see the same sequence. The random test is the broadest
 * check: each map is read back from its own Serialize output, and every offset of the read-back
 * map is then mapped both ways.
 */
#include "util/utf8/internal/offsetmap.h"

#include <random>
#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace offsetmap_test {

// Builds a string from byte values, so records can hold zero bytes and bytes at or above 0x80;
// each int is cut to a char.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// A serialised map with these bytes after the prefix; the first of them is the record count.
std::string Serialized(std::initializer_list<int> body) {
  return "OffEdits1" + Bytes(body);
}

// One edit to replay; for an unchanged span only o reaches the map while the model reads both o
// and n, so the two are set equal.
struct Edit {
  bool unchanged;
  int o;
  int n;
};

// Replays in order; since the map merges adjacent unchanged spans, it can end with fewer edits
// than the vector.
void Record(const std::vector<Edit>& edits, OffsetMap* map) {
  for (const Edit& e : edits) {
    if (e.unchanged) {
      map->RecordUnchanged(e.o);
    } else {
      map->RecordReplace(e.o, e.n);
    }
  }
}

TEST(OffsetMapTest, EmptyMap) {
  OffsetMap map;
  // An empty map still writes its prefix and a count, and that form reads back as an empty map
  // that is not corrupt.
  EXPECT_EQ(map.Serialize(), Serialized({0x00}));
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits:}");
  const OffsetMap read(Serialized({0x00}));
  EXPECT_FALSE(read.corrupt());
  EXPECT_EQ(read.DebugString(), "{Offsetmap icu::Edits:}");
}

TEST(OffsetMapTest, PrintsEveryKindOfEdit) {
  OffsetMap map;
  Record({{true, 5, 5}, {false, 2, 3}, {false, 0, 4}, {false, 1, 0}}, &map);
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =5 2->3 +4 -1}");
  // Equal adjacent changes stay apart, adjacent unchanged spans merge.
  OffsetMap runs;
  Record({{false, 1, 1}, {false, 1, 1}, {true, 2, 2}, {true, 3, 3}}, &runs);
  EXPECT_EQ(runs.DebugString(), "{Offsetmap icu::Edits: 1->1 1->1 =5}");
}

TEST(OffsetMapTest, RecordBytes) {
  struct Case {
    Edit edit;
    std::string record;
  };
  // Each case is one edit: the serialised form must be the prefix, a count of one and exactly
  // these bytes, and reading it back must give the same edits.
  const Case cases[] = {
      {{true, 1, 1}, Bytes({0x01})},
      {{true, 190, 190}, Bytes({0xBE})},
      {{true, 191, 191}, Bytes({0xBF, 0xBF, 0x01})},
      {{true, 200, 200}, Bytes({0xBF, 0xC8, 0x01})},
      {{false, 3, 1}, Bytes({0xD9})},
      {{false, 9, 2}, Bytes({0xFA, 0x09})},
      {{false, 0, 9}, Bytes({0xC7, 0x09})},
      {{false, 7, 7}, Bytes({0xFF, 0x07, 0x07})},
      {{false, 6, 0}, Bytes({0xF0})},
      {{false, 300, 1}, Bytes({0xF9, 0xAC, 0x02})},
  };
  for (const Case& c : cases) {
    OffsetMap map;
    Record({c.edit}, &map);
    const std::string expected = Serialized({0x01}) + c.record;
    EXPECT_EQ(map.Serialize(), expected) << map.DebugString();
    const OffsetMap read(expected);
    EXPECT_FALSE(read.corrupt());
    EXPECT_EQ(read.DebugString(), map.DebugString());
  }
  // Bytes after the last record are ignored; a zero-length span adds nothing.
  const OffsetMap trailing(Serialized({0x02, 0x00, 0x05, 0x77}));
  EXPECT_FALSE(trailing.corrupt());
  EXPECT_EQ(trailing.DebugString(), "{Offsetmap icu::Edits: =5}");
}

TEST(OffsetMapTest, MalformedInputGivesAnEmptyCorruptMap) {
  // Each input is rejected whole; no leading records survive, so DebugString shows no edits.
  const std::string cases[] = {
      "",
      "OffEdits",
      "OffEdits2" + Bytes({0x00}),
      "OffEdits1",                                   // no count
      Serialized({0x80}),                            // count cut off
      Serialized({0x02, 0x05}),                      // one record of two
      Serialized({0x01, 0xBF}),                      // length missing
      Serialized({0x01, 0xBF, 0x80, 0x80}),          // length cut off
      Serialized({0x01, 0xFF, 0x07}),                // new length missing
      Serialized({0x01, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F}),  // above 2^32
      Serialized({0x01, 0xBF, 0x80, 0x80, 0x80, 0x80, 0x80, 0x00}),  // 6 bytes
      Serialized({0x01, 0xBF, 0x80, 0x80, 0x80, 0x80, 0x08}),  // 2^31
      Serialized({0x02, 0xBF, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x01}),  // sum
      Serialized({0xFF, 0xFF, 0xFF, 0x7F, 0x01}),    // 2^28 records announced
  };
  for (const std::string& input : cases) {
    const OffsetMap map(input);
    EXPECT_TRUE(map.corrupt()) << testing::PrintToString(input);
    EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits:}");
  }
  // A count that is negative as int32 announces no records.
  const OffsetMap negative(Serialized({0x80, 0x80, 0x80, 0x80, 0x08, 0x05}));
  EXPECT_FALSE(negative.corrupt());
  EXPECT_EQ(negative.DebugString(), "{Offsetmap icu::Edits:}");
}

// Where each edit starts on both sides, for the model below.
int NaiveMap(const std::vector<Edit>& edits, int index, bool forward) {
  // from and to are where the current edit starts in the text being mapped and in the other text.
  // Inside an unchanged span an index keeps its distance from the start; inside a change it goes
  // to the other side's start on the first byte, else to its end. A zero-length side never
  // contains the index, so an offset at a boundary passes insertions (forward) or deletions (back)
  // that begin there; past the last edit the result is the other text's length.
  int from = 0;
  int to = 0;
  for (const Edit& e : edits) {
    const int from_length = forward ? e.o : e.n;
    const int to_length = forward ? e.n : e.o;
    if (index < from + from_length) {
      if (e.unchanged) return to + (index - from);
      return index == from ? to : to + to_length;
    }
    from += from_length;
    to += to_length;
  }
  return to;
}

TEST(OffsetMapTest, RandomEditsRoundTripAndMapLikeTheModel) {
  // A fixed seed keeps every round reproducible: 200 rounds of up to 30 edits each.
  std::mt19937 rng(105);
  for (int round = 0; round < 200; ++round) {
    std::vector<Edit> edits;
    const int count = std::uniform_int_distribution<int>(0, 30)(rng);
    int source_length = 0;
    int destination_length = 0;
    for (int i = 0; i < count; ++i) {
      Edit e;
      e.unchanged = rng() % 3 == 0;
      // Most lengths stay below 10; one edit in eight may reach 400, so longer lengths are
      // serialised too.
      const int scale = rng() % 8 == 0 ? 400 : 9;
      // Unchanged spans are at least one byte and a change is never 0 to 0, so no recorded edit is
      // empty.
      e.o = std::uniform_int_distribution<int>(e.unchanged ? 1 : 0, scale)(rng);
      e.n = e.unchanged ? e.o
                        : std::uniform_int_distribution<int>(e.o == 0 ? 1 : 0,
                                                             scale)(rng);
      // The model keeps unchanged spans apart; the map merges them.
      if (e.unchanged && !edits.empty() && edits.back().unchanged) {
        edits.back().o += e.o;
        edits.back().n += e.n;
      } else {
        edits.push_back(e);
      }
      source_length += e.o;
      destination_length += e.n;
    }
    OffsetMap map;
    Record(edits, &map);
    OffsetMap read(map.Serialize());
    ASSERT_FALSE(read.corrupt());
    ASSERT_EQ(read.DebugString(), map.DebugString());
    ASSERT_EQ(read.Serialize(), map.Serialize());
    // Every offset from 0 through the end inclusive is checked, on the read-back map rather than
    // the recorded one.
    for (int i = 0; i <= source_length; ++i) {
      ASSERT_EQ(read.MapForward(i), NaiveMap(edits, i, true)) << i;
    }
    for (int i = 0; i <= destination_length; ++i) {
      ASSERT_EQ(read.MapBack(i), NaiveMap(edits, i, false)) << i;
    }
  }
}

TEST(OffsetMapTest, AppendAllAndRecordingAfterMapping) {
  OffsetMap map;
  Record({{true, 2, 2}, {false, 1, 3}}, &map);
  // 3 is the end of the source: =2 then 1->3 give 2 + 3 = 5. After the appended insertion of 2 it
  // maps to 7, so a lookup after new edits must not reuse the position cached by this one.
  EXPECT_EQ(map.MapForward(3), 5);
  OffsetMap more;
  Record({{false, 0, 2}}, &more);
  map.AppendAll(more);
  EXPECT_EQ(map.MapForward(3), 7);  // the new edit is seen
  // Appending a map to itself doubles its edits once rather than also appending the ones being
  // added.
  map.AppendAll(map);
  EXPECT_EQ(map.DebugString(),
            "{Offsetmap icu::Edits: =2 1->3 +2 =2 1->3 +2}");
}

TEST(OffsetMapTest, Compose) {
  OffsetMap first;
  first.RecordUnchanged(3);
  OffsetMap second;
  Record({{false, 1, 2}, {true, 2, 2}}, &second);
  OffsetMap result;
  // Arguments go second, first, result: first keeps 3 bytes and second changes the first of them,
  // so the composition equals second.
  EXPECT_TRUE(OffsetMap::ComposeOffsetMap(&second, &first, &result));
  EXPECT_EQ(result.DebugString(), "{Offsetmap icu::Edits: 1->2 =2}");

  OffsetMap other_first;
  Record({{true, 2, 2}, {false, 1, 3}}, &other_first);  // 3 bytes -> 5
  // The result may be one of the inputs: first is overwritten with first (3 to 3) followed by
  // other_first (3 to 5).
  EXPECT_TRUE(OffsetMap::ComposeOffsetMap(&other_first, &first, &first));
  EXPECT_EQ(first.DebugString(), "{Offsetmap icu::Edits: =2 1->3}");

  OffsetMap too_long;
  too_long.RecordUnchanged(4);
  // other_first yields 5 bytes but too_long expects 4, so composing fails.
  EXPECT_FALSE(OffsetMap::ComposeOffsetMap(&too_long, &other_first, &result));
}

TEST(OffsetMapTest, AlignedMappingLandsOnCharacterStarts) {
  // "a" U+00E9 "b" lower-cased to the same length.
  const std::string source = "a\xC3\x89" "b";
  const std::string destination = "a\xC3\xA9" "b";
  OffsetMap map;
  map.RecordUnchanged(4);
  // 2 is the second byte of the two-byte character starting at 1, so it moves back to 1; 3 is the
  // start of "b" and stays.
  EXPECT_EQ(map.MapBackAligned(2, source, destination), 1);
  EXPECT_EQ(map.MapBackAligned(3, source, destination), 3);
  EXPECT_EQ(map.MapForwardAligned(2, source, destination), 1);
  // MapBack(9) runs past the 4-byte map and gives 4, which is already the source length.
  EXPECT_EQ(map.MapBackAligned(9, source, "a\xC3\xA9" "bbbbbb"), 4);
  // Past the end of the destination text: clamped first.
  OffsetMap grow;
  Record({{true, 1, 1}, {false, 0, 5}}, &grow);
  // MapForward(1) passes the 5-byte insertion and gives 6, which is clamped to the destination
  // length 3 and then moved back to 1, where the cut-off character begins.
  EXPECT_EQ(grow.MapForwardAligned(1, "a", "a\xE2\x82"), 1);
  // With no character start before the clamped end, the result falls to 0.
  EXPECT_EQ(grow.MapForwardAligned(1, "a", "\x80\x80\x80"), 0);
}

}  // namespace offsetmap_test
