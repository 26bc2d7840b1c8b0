/*
 * Checks the UTF-8 state-table routines against ICU and against small hand-built tables. Two
 * helpers run UTF8GenericReplace and UTF8GenericScan on a table object and collect the code,
 * output and counts. The large tests walk every scalar value from U+0000 to U+10FFFF, skipping
 * surrogates, and compare the case and width tables with ICU's per-character mappings and NFKC.
 * The last two tests build tables by hand, one of 256-entry 8-bit rows and one of 16-bit entries,
 * to trace lookups, start-row replacements, two-byte replacements and the remap list entry by
 * entry.
 */
#include "util/utf8/internal/utf8statetable.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "unicode/normalizer2.h"
#include "unicode/uchar.h"
#include "unicode/unistr.h"
#include "util/utf8/internal/offsetmap.h"

namespace utf8statetable_test {

// The UTF-8 form of one code point, encoded by ICU.
std::string U8(UChar32 c) {
  std::string s;
  icu::UnicodeString(c).toUTF8String(s);
  return s;
}

// The outcome of one replacement: exit code, bytes filled, input bytes consumed and characters
// changed.
struct Replaced {
  int code;
  std::string text;
  int consumed;
  int changed;
};

Replaced Replace(const UTF8StateMachineObj& st, const std::string& in,
                 bool plain_text = false, size_t capacity = 0,
                 OffsetMap* map = nullptr) {
  // Unless a capacity is given, the output has three bytes per input byte plus eight, and every
  // byte starts as 0xEE so untouched room can be told from written room.
  std::string out(capacity != 0 ? capacity : in.size() * 3 + 8, '\xEE');
  int consumed = -1, filled = -1, changed = -1;
  const int code = UTF8GenericReplace(&st, in, absl::MakeSpan(out), plain_text,
                                      &consumed, &filled, &changed, map);
  // Nothing may be written when the output is too short, so with nothing filled every byte must
  // still hold the 0xEE fill.
  if (code == kExitOutputFull && filled == 0) {
    EXPECT_EQ(out, std::string(out.size(), '\xEE')) << "written to";
  }
  return {code, out.substr(0, filled), consumed, changed};
}

int Scan(const UTF8StateMachineObj& st, absl::string_view text, int* consumed) {
  return UTF8GenericScan(&st, text, consumed);
}

// Every scalar value in order, and what a per-character mapping makes of it.
void AllCharacters(UChar32 (*map)(UChar32), std::string* text,
                   std::string* mapped) {
  // Surrogates U+D800-U+DFFF are not scalar values and have no well-formed UTF-8 form.
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    *text += U8(c);
    *mapped += U8(map(c));
  }
}

// ICU's default simple case folding of one code point.
UChar32 Fold(UChar32 c) { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }

// Each conversion runs once over the text of every scalar value, so its table must match ICU's
// one-to-one mapping everywhere; the older lowering mapping is held to the same u_tolower result.
TEST(Utf8StateTableTest, CaseConversionsAgreeWithIcuOnEveryCharacter) {
  using Wrapper = int (*)(absl::string_view, absl::Span<char>, int*, int*, int*);
  auto lower = [](absl::string_view in, absl::Span<char> out, int* c, int* f,
                  int* ch) {
    return UTF8ToLowerReplace(in, out, c, f, ch, true, false, nullptr);
  };
  auto lower_orig = [](absl::string_view in, absl::Span<char> out, int* c,
                       int* f, int* ch) {
    return UTF8ToLowerReplace(in, out, c, f, ch, false, false, nullptr);
  };
  const struct {
    const char* name;
    Wrapper convert;
    UChar32 (*icu)(UChar32);
  } cases[] = {
      {"upper", UTF8ToUpperReplace, u_toupper},
      {"title", UTF8ToTitleReplace, u_totitle},
      {"lower", lower, u_tolower},
      {"lower, older mapping", lower_orig, u_tolower},
      {"folded", UTF8ToFoldedReplace, Fold},
  };
  for (const auto& c : cases) {
    std::string text, expected;
    AllCharacters(c.icu, &text, &expected);
    // The test requires kExitDone, so twice the input size must hold the whole output.
    std::string out(text.size() * 2, '\0');
    int consumed = 0, filled = 0, changed = 0;
    EXPECT_EQ(c.convert(text, absl::MakeSpan(out), &consumed, &filled, &changed),
              kExitDone)
        << c.name;
    EXPECT_EQ(consumed, static_cast<int>(text.size())) << c.name;
    out.resize(filled);
    // Only the offset of the first differing byte is reported, not the multi-megabyte texts.
    if (out != expected) {
      size_t at = 0;
      while (at < out.size() && out[at] == expected[at]) ++at;
      ADD_FAILURE() << c.name << ": first difference at byte " << at;
    }
  }
}

TEST(Utf8StateTableTest, CaseExamples) {
  OffsetMap map;
  // Same-length changes count as changed characters but are recorded in the map as three kept
  // bytes.
  const Replaced upper = Replace(utf8cvtupper_obj, "abc", false, 0, &map);
  EXPECT_EQ(upper.code, kExitDone);
  EXPECT_EQ(upper.text, "ABC");
  EXPECT_EQ(upper.changed, 3);
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =3}");

  // U+00DF passes through unchanged, U+00FF becomes U+0178 and U+0130 lowers to plain i.
  EXPECT_EQ(Replace(utf8cvtupper_obj, "\xC3\x9F").text, "\xC3\x9F");  // stays
  EXPECT_EQ(Replace(utf8cvtupper_obj, "\xC3\xBF").text, "\xC5\xB8");
  EXPECT_EQ(Replace(utf8cvtlower_obj, "\xC4\xB0").text, "i");

  // U+0130 lowered: two bytes become one, recorded as a deletion.
  std::string out(8, '\0');
  int consumed, filled, changed;
  OffsetMap lowered;
  EXPECT_EQ(UTF8ToLowerReplace("AB\xC4\xB0x", absl::MakeSpan(out), &consumed,
                               &filled, &changed, true, false, &lowered),
            kExitDone);
  EXPECT_EQ(out.substr(0, filled), "abix");
  EXPECT_EQ(changed, 3);
  // Three bytes keep their length, one byte of U+0130 is deleted and x is kept; output offset 3,
  // the x, maps back to input offset 4.
  EXPECT_EQ(lowered.DebugString(), "{Offsetmap icu::Edits: =3 -1 =1}");
  EXPECT_EQ(lowered.MapBack(3), 4);
}

TEST(Utf8StateTableTest, ShortDestinations) {
  // Shorter than the source: nothing at all.
  const Replaced short_out = Replace(utf8cvtupper_obj, "abc", false, 2);
  EXPECT_EQ(short_out.code, kExitOutputFull);
  EXPECT_EQ(short_out.consumed, 0);
  EXPECT_EQ(short_out.text, "");
  int consumed, filled, changed;
  std::string out(2, '\0');
  EXPECT_EQ(UTF8ToLowerReplace("ABC", absl::MakeSpan(out), &consumed, &filled,
                               &changed, true, false, nullptr),
            kExitOutputFull);
  EXPECT_EQ(filled, 0);

  // A growing replacement stops where the rest would no longer fit byte for
  // byte, before the whole character.
  const std::string lt = "x\xEF\xBC\x9C" "ab";  // x U+FF1C a b
  // With six bytes of room, x plus the four bytes of &lt; would leave one byte for the two of ab,
  // so the replacement stops before U+FF1C and only x is consumed.
  const Replaced tight = Replace(utf8cvtfw_obj, lt, false, 6);
  EXPECT_EQ(tight.code, kExitOutputFull);
  EXPECT_EQ(tight.consumed, 1);
  EXPECT_EQ(tight.text, "x");
  // Seven bytes hold x, &lt; and ab exactly: 1 + 4 + 2.
  const Replaced roomy = Replace(utf8cvtfw_obj, lt, false, 7);
  EXPECT_EQ(roomy.code, kExitDone);
  EXPECT_EQ(roomy.text, "x&lt;ab");
  // With is_plain_text the plain-text form is taken: U+FF1C becomes a bare <.
  EXPECT_EQ(Replace(utf8cvtfw_obj, lt, true).text, "x<ab");
}

TEST(Utf8StateTableTest, WidthTables) {
  // Wide forms become narrow ones, katakana stay.
  EXPECT_EQ(Replace(utf8cvtfw_obj, U8(0xFF21) + U8(0x3000) + U8(0xFFE0) +
                                       U8(0xFF5F) + U8(0x30AB), true)
                .text,
            "A \xC2\xA2" + U8(0x2985) + U8(0x30AB));
  // This table narrows the fullwidth letter and digit but leaves U+FF01 as it is.
  EXPECT_EQ(Replace(utf8cvtfw_an_obj, U8(0xFF21) + U8(0xFF01) + U8(0xFF19)).text,
            "A" + U8(0xFF01) + "9");
  // Fullwidth katakana to halfwidth: a voiced letter grows by a mark.
  EXPECT_EQ(Replace(utf8cvthwk_obj, U8(0x30AB) + U8(0x30AC) + U8(0x30D1)).text,
            U8(0xFF76) + U8(0xFF76) + U8(0xFF9E) + U8(0xFF8A) + U8(0xFF9F));
  // Each scan stops exactly where its conversion would change something.
  const struct {
    const UTF8StateMachineObj& scan;
    const UTF8StateMachineObj& convert;
  } pairs[] = {{utf8scannotfw_obj, utf8cvtfw_obj},
               {utf8scannotfw_an_obj, utf8cvtfw_an_obj},
               {utf8scannothwk_obj, utf8cvthwk_obj}};
  // For every scalar value the scan must reject, with consumed 0, exactly when the plain-text
  // conversion changes the character, and otherwise consume it whole; ASSERT stops at the first
  // code point that disagrees, printed in hex.
  for (const auto& p : pairs) {
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
      if (c >= 0xD800 && c <= 0xDFFF) continue;
      const std::string s = U8(c);
      int consumed = -1;
      const bool stops = Scan(p.scan, s, &consumed) == kExitRejected;
      const bool changes = Replace(p.convert, s, true).text != s;
      ASSERT_EQ(stops, changes) << std::hex << c;
      ASSERT_EQ(consumed, stops ? 0 : static_cast<int>(s.size()));
    }
  }
}

TEST(Utf8StateTableTest, JapaneseLoweringJoinsSoundMarks) {
  const icu::Normalizer2* nfkc = nullptr;
  UErrorCode code = U_ZERO_ERROR;
  nfkc = icu::Normalizer2::getNFKCInstance(code);
  ASSERT_TRUE(U_SUCCESS(code));
  // Lowers with the older mapping and japanese set, requiring the whole input to be done.
  auto lower_ja = [](const std::string& in, OffsetMap* map) {
    std::string out(in.size() * 2, '\0');
    int consumed, filled, changed;
    EXPECT_EQ(UTF8ToLowerReplace(in, absl::MakeSpan(out), &consumed, &filled,
                                 &changed, false, true, map),
              kExitDone);
    return out.substr(0, filled);
  };
  OffsetMap map;
  EXPECT_EQ(lower_ja(U8(0xFF76) + U8(0xFF9E), &map), U8(0x30AC));
  // The letter keeps its three bytes and the mark's three bytes are deleted, since the pair
  // becomes one character.
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =3 -3}");
  // Every halfwidth letter, alone and with each mark, against ICU's
  // compatibility mapping and composition.
  for (UChar32 h = 0xFF66; h <= 0xFF9D; ++h) {
    icu::UnicodeString wide = nfkc->normalize(icu::UnicodeString(h), code);
    std::string expected;
    wide.toUTF8String(expected);
    EXPECT_EQ(lower_ja(U8(h), nullptr), expected) << std::hex << h;
    for (UChar32 mark : {0xFF9E, 0xFF9F}) {
      icu::UnicodeString pair(h);
      pair.append(mark);
      std::string composed;
      nfkc->normalize(pair, code).toUTF8String(composed);
      const std::string got = lower_ja(U8(h) + U8(mark), nullptr);
      // When NFKC composes letter and mark into one character the pair must become it; otherwise
      // the wide letter is expected, followed by the spacing mark U+309B or U+309C.
      if (icu::UnicodeString::fromUTF8(composed).countChar32() == 1) {
        // Voiced forms that lie elsewhere (U+30F7, U+30FA) stay apart.
        if (h != 0xFF9C && h != 0xFF66) {
          EXPECT_EQ(got, composed) << std::hex << h;
        }
      } else {
        EXPECT_EQ(got, expected + U8(mark == 0xFF9E ? 0x309B : 0x309C))
            << std::hex << h;
      }
    }
  }
  // The current mapping leaves katakana alone.
  std::string out(8, '\0');
  int consumed, filled, changed;
  // With use_current true the japanese flag leaves U+FF76 unchanged.
  UTF8ToLowerReplace(U8(0xFF76), absl::MakeSpan(out), &consumed, &filled,
                     &changed, true, true, nullptr);
  EXPECT_EQ(out.substr(0, filled), U8(0xFF76));
}

// Scan and the uppercase replacement must stop at the same offset: before a lead byte cut off at
// the end, a bad continuation byte, overlong forms, an encoded surrogate, a value past U+10FFFF or
// the byte FF; the replacement writes exactly the bytes before it.
TEST(Utf8StateTableTest, IllFormedInputStopsAtTheCharacter) {
  const struct {
    std::string text;
    int code;
    int consumed;
  } cases[] = {
      {"", kExitDone, 0},
      {"ab\xE2", kExitIllFormed, 2},
      {"ab\xE2\x82", kExitIllFormed, 2},
      {"a\xC3\x41", kExitIllFormed, 1},
      {"a\xE0\x80\x80", kExitIllFormed, 1},
      {"a\xED\xA0\x80", kExitIllFormed, 1},
      {"a\xF4\x90\x80\x80", kExitIllFormed, 1},
      {"\xC0\x80", kExitIllFormed, 0},
      {"abcdefghij\xFF", kExitIllFormed, 10},
  };
  for (const auto& c : cases) {
    int consumed = -1;
    EXPECT_EQ(Scan(utf8acceptinterchange_obj, c.text, &consumed), c.code)
        << testing::PrintToString(c.text);
    EXPECT_EQ(consumed, c.consumed) << testing::PrintToString(c.text);
    const Replaced r = Replace(utf8cvtupper_obj, c.text);
    EXPECT_EQ(r.code, c.code) << testing::PrintToString(c.text);
    EXPECT_EQ(r.consumed, c.consumed);
    EXPECT_EQ(r.text.size(), static_cast<size_t>(c.consumed));
  }
}

// TAB, LF, FF, CR and printable ASCII pass; BEL, DEL, U+0085 and the noncharacters U+FDD0, U+FFFE
// and U+1FFFF stop the scan. Consumed is 3 + 2 + 3 + 3 = 11 in the fifth case and 3 + 4 + 4 = 11
// in the last.
TEST(Utf8StateTableTest, InterchangeScan) {
  const struct {
    std::string text;
    int code;
    int consumed;
  } cases[] = {
      {"tab\tlf\nff\fcr\r and more than eight bytes", kExitDone, 39},
      {"abcdefghijklmnop\x07", kExitRejected, 16},
      {"\x7F", kExitRejected, 0},
      {"abc" + U8(0x85), kExitRejected, 3},
      {"abc" + U8(0xA0) + U8(0xFDCF) + U8(0xFDF0), kExitDone, 11},
      {"abc" + U8(0xFDD0), kExitRejected, 3},
      {"abc" + U8(0xFFFE), kExitRejected, 3},
      {"abc" + U8(0x1FFFF), kExitRejected, 3},
      {"abc" + U8(0x10FFFD) + U8(0x1FFFD), kExitDone, 11},
  };
  for (const auto& c : cases) {
    int consumed = -1;
    EXPECT_EQ(Scan(utf8acceptinterchange_obj, c.text, &consumed), c.code)
        << testing::PrintToString(c.text);
    EXPECT_EQ(consumed, c.consumed) << testing::PrintToString(c.text);
  }
}

// Leading continuation bytes and incomplete or stray bytes at the end are dropped; a complete
// four-byte character at the end stays.
TEST(Utf8StateTableTest, TrimToChars) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"\x80\x80", ""},
      {"a\xE2\x82", "a"},
      {"\x80" "ab", "ab"},
      {"\xBF\xC3\xA9", "\xC3\xA9"},
      {"a\xC3\xA9\x80", "a\xC3\xA9"},
      {"a\xF0\x9F\x98\x80", "a\xF0\x9F\x98\x80"},
      {"a\xF0\x9F\x98", "a"},
  };
  for (const auto& c : cases) {
    absl::string_view view = c.in;
    UTF8TrimToChars(&view);
    EXPECT_EQ(view, c.out) << testing::PrintToString(c.in);
  }
}

TEST(Utf8StateTableTest, PropertyLookups) {
  // In the interchange table, the start row's entry is the property of an
  // ASCII byte; a complete two-byte character ends in state 0.
  const std::string text = "A\xC3\xA9\x07";
  const uint8_t* p = reinterpret_cast<const uint8_t*>(text.data());
  int n = static_cast<int>(text.size());
  // Each call takes one character: A (n from 4 to 3) gives 1, U+00E9 (3 to 1) gives 0, and BEL
  // gives the entry 242, the kExitRejected value.
  EXPECT_EQ(UTF8GenericProperty(&utf8acceptinterchange_obj, &p, &n), 1);
  EXPECT_EQ(UTF8GenericProperty(&utf8acceptinterchange_obj, &p, &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(UTF8GenericProperty(&utf8acceptinterchange_obj, &p, &n), 242);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(UTF8GenericProperty(&utf8acceptinterchange_obj, &p, &n), 0);
  const char lead[] = "\xC3";
  p = reinterpret_cast<const uint8_t*>(lead);
  n = 1;
  // A lone two-byte lead with one byte of input cannot fit, so it takes that byte and gives 0.
  EXPECT_EQ(UTF8GenericProperty(&utf8acceptinterchange_obj, &p, &n), 0);
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(UTF8HasGenericProperty(utf8acceptinterchange_obj, "A"));
  EXPECT_FALSE(UTF8HasGenericProperty(utf8acceptinterchange_obj, "\xC3\xA9"));

  // A table of 16-row blocks: the three-byte character's second byte moves
  // two rows into the block of state 1.
  std::vector<uint8_t> big(40 * 256, 0);
  big[0xE2] = 1;                        // block of 16 rows at 16 * 256
  big[16 * 256 + 0x82] = 2;             // two rows on
  big[18 * 256 + 0xAC] = 77;            // the property of U+20AC
  // Start row at 0, start region of 256 entries, table size, no expansion, rows of 2^8 entries,
  // one-byte entries, no fast-path constants, and no remap list, strings or fast table.
  const UTF8StateMachineObj big_obj = {
      0, 256, static_cast<uint32_t>(big.size()), 0, 8, 1, 0, 0,
      big.data(), nullptr, nullptr, nullptr};
  const std::string euro = "\xE2\x82\xAC";
  p = reinterpret_cast<const uint8_t*>(euro.data());
  n = 3;
  EXPECT_EQ(UTF8GenericPropertyBigOneByte(&big_obj, &p, &n), 77);
  EXPECT_EQ(n, 0);
}

// By 0x8000 + (code - 240): 0x800B is 251, the start-row replacement read 256 entries on; 0x8002
// is 242, rejected; 0x8004 is 244, replace the last two; 0x8009 is 249, remap. State 2's row
// starts at 2 << 8 = 512, its replacement data one row on at 768.
TEST(Utf8StateTableTest, SixteenBitTables) {
  // Start row: 'a' -> 'A' through the start replacement row, 'b' rejected,
  // C3 to state 2. State 2: A9 -> two bytes C3 89, AA -> remap "xyz".
  std::vector<uint16_t> t(1024, 0);
  t['a'] = 0x800B;
  t[256 + 'a'] = 'A';
  t['b'] = 0x8002;
  t[0xC3] = 2;
  t[512 + 0xA9] = 0x8004;
  // One 16-bit entry holds both replacement bytes, high first, as the expected output C3 89 shows.
  t[768 + 0xA9] = 0xC389;
  t[512 + 0xAA] = 0x8009;
  // Remap entry 0 takes back the two bytes C3 AA and writes the three pool bytes from offset 0.
  t[768 + 0xAA] = 0;
  const RemapEntry remaps[] = {{2, 3, 0}};
  const uint8_t pool[] = {'x', 'y', 'z'};
  const UTF8StateMachineObj_2 st = {0, 256, 1024, 0, 8, 2, 0, 0,
                                    t.data(), remaps, pool, nullptr};
  std::string out(16, '\0');
  int consumed, filled, changed;
  EXPECT_EQ(UTF8GenericReplaceTwoByte(&st, "a\xC3\xA9\xC3\xAA" "c",
                                      absl::MakeSpan(out), true, &consumed,
                                      &filled, &changed, nullptr),
            kExitDone);
  EXPECT_EQ(out.substr(0, filled), "A\xC3\x89xyzc");
  // a, U+00E9 and U+00EA changed; c is copied.
  EXPECT_EQ(changed, 3);
  EXPECT_EQ(UTF8GenericReplaceTwoByte(&st, "ab", absl::MakeSpan(out), true,
                                      &consumed, &filled, &changed, nullptr),
            kExitRejected);
  EXPECT_EQ(consumed, 1);

  // C3 A8 ends on the zero entry at 512 + 0xA8, and a ends on 0x800B, non-zero, so the scan stops
  // at offset 2.
  EXPECT_EQ(UTF8GenericScanTwoByte(&st, "\xC3\xA8" "a", &consumed), kExitDone);
  EXPECT_EQ(consumed, 2);
  // A lone C3 at the end cannot fit, so it is ill-formed at offset 1; c has a zero entry, so cc
  // reaches the end.
  EXPECT_EQ(UTF8GenericScanTwoByte(&st, "c\xC3", &consumed), kExitIllFormed);
  EXPECT_EQ(consumed, 1);
  EXPECT_EQ(UTF8GenericScanTwoByte(&st, "cc", &consumed), kExitDone);
  EXPECT_EQ(consumed, 2);
  EXPECT_TRUE(UTF8HasGenericPropertyTwoByte(st, "\xC3\xA9"));
  const uint8_t* p = reinterpret_cast<const uint8_t*>("\xC3\xA9");
  int n = 2;
  // The property is the low byte of the final entry 0x8004.
  EXPECT_EQ(UTF8GenericPropertyTwoByte(&st, &p, &n), 0x04);
}

}  // namespace utf8statetable_test
