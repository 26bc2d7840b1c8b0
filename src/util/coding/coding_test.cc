/*
 * Unit tests for the coding utilities: varints encoded and parsed forwards, backwards and within
 * limits, the two-values varint, the growing and fixed Encoder, and bit counting. Expected bytes
 * come either from literal tables or from reference routines that rebuild an encoding straight
 * from its definition. Each round trip checks the encoder's bytes and the decoder's result against
 * that independent source.
 */
#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/coding/bits.h"
#include "util/coding/coder.h"
#include "util/coding/two_values_varint.h"
#include "util/coding/varint.h"

namespace {

using util::coding::TwoValuesVarint;

// Takes the bytes as ints so tables can list values such as 0x80, which are negative as char.
std::string Bytes(std::vector<int> bytes) {
  std::string s;
  for (int b : bytes) s.push_back(static_cast<char>(b));
  return s;
}

// Encodes into a buffer of the widest 64-bit length and keeps only the bytes up to the end pointer
// Encode64 returns.
std::string Encoded64(std::uint64_t v) {
  char buffer[Varint::kMax64];
  return std::string(buffer, Varint::Encode64(buffer, v));
}

// The varint of `v`, written from the definition: 7-bit groups, least
// significant first, bit 7 on all but the last.
std::string Reference(std::uint64_t v) {
  std::string s;
  do {
    unsigned group = v & 0x7F;
    v >>= 7;
    // The continuation bit is set only while bits remain, so 0 still gives the single byte 0x00.
    s.push_back(static_cast<char>(v != 0 ? group | 0x80 : group));
  } while (v != 0);
  return s;
}

TEST(VarintTest, EncodeKnownBytes) {
  char buffer[Varint::kMax32];
  auto encode32 = [&buffer](std::uint32_t v) {
    return std::string(buffer, Varint::Encode32(buffer, v));
  };
  EXPECT_EQ(encode32(0), Bytes({0x00}));
  EXPECT_EQ(encode32(127), Bytes({0x7F}));
  EXPECT_EQ(encode32(128), Bytes({0x80, 0x01}));
  EXPECT_EQ(encode32(0xFFFFFFFF), Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
  EXPECT_EQ(Encoded64(~std::uint64_t{0}),
            Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}));
  // 2^bit, 2^bit - 1 and 2^bit + 1 straddle every length boundary: at bit 7 they are 128 (two
  // bytes), 127 (one byte) and 129 (two bytes).
  for (int bit = 0; bit < 64; ++bit) {
    for (std::uint64_t v : {std::uint64_t{1} << bit, (std::uint64_t{1} << bit) - 1,
                            (std::uint64_t{1} << bit) + 1}) {
      const std::string expected = Reference(v);
      EXPECT_EQ(Encoded64(v), expected) << v;
      // varint64_length must agree with the number of bytes actually written.
      EXPECT_EQ(Encoder::varint64_length(v), static_cast<int>(expected.size()));
      std::string appended = "x";
      Varint::Append64(&appended, v);
      EXPECT_EQ(appended, "x" + expected);
      std::uint64_t parsed = 0;
      // The limit is the exact end, so the parse must stop on the terminating byte and return that
      // end.
      const char* end = Varint::Parse64WithLimit(
          expected.data(), expected.data() + expected.size(), &parsed);
      EXPECT_EQ(end, expected.data() + expected.size());
      EXPECT_EQ(parsed, v);
    }
  }
}

TEST(VarintTest, ParseLimits) {
  std::uint32_t v32 = 99;
  const std::string too_wide = Bytes({0x80, 0x80, 0x80, 0x80, 0x10});
  // Four groups give 28 bits and a fifth byte may add only 4 more, so 0x10 overflows 32 bits; the
  // failed parse must leave the output at 99.
  EXPECT_EQ(Varint::Parse32Fallback(too_wide.data(), &v32), nullptr);
  EXPECT_EQ(v32, 99u);
  const std::string widest = Bytes({0x80, 0x80, 0x80, 0x80, 0x0F});
  // 0x0F is the widest fifth byte allowed: 15 << 28 is 0xF0000000.
  EXPECT_EQ(Varint::Parse32Fallback(widest.data(), &v32), widest.data() + 5);
  EXPECT_EQ(v32, 0xF0000000u);

  std::string ten = Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x02});
  // A negative first byte asks for the full decode; nine groups give 63 bits and the tenth byte
  // may add one, so 0x02 fails and 0x00 is accepted.
  EXPECT_EQ(Varint::Parse64FallbackPair(ten.data(), -128).first, nullptr);
  ten.back() = 0x00;
  EXPECT_EQ(Varint::Parse64FallbackPair(ten.data(), -128).first, ten.data() + 10);

  // Truncated input never reads past its end.
  const std::string truncated = Bytes({0x80, 0x80});
  std::uint64_t v64 = 0;
  EXPECT_EQ(Varint::Parse64WithLimit(truncated.data(),
                                     truncated.data() + truncated.size(), &v64),
            nullptr);
}

TEST(VarintTest, BackwardParse) {
  // Two varints: 0x05, then 0x96 0x01, which is 0x16 + (1 << 7) = 150; parsing back from the end
  // must find the second one's start.
  const std::string bytes = Bytes({0x05, 0x96, 0x01});
  const char* end = bytes.data() + bytes.size();
  std::uint32_t v32 = 0;
  EXPECT_EQ(Varint::Parse32BackwardSlow(end, bytes.data(), &v32), bytes.data() + 1);
  EXPECT_EQ(v32, 150u);
  std::uint64_t v64 = 0;
  EXPECT_EQ(Varint::Parse64BackwardSlow(end, bytes.data(), &v64), bytes.data() + 1);
  EXPECT_EQ(v64, 150u);
  // Skipping back from just after 0x05 stops at base, which has nothing before it.
  EXPECT_EQ(Varint::Skip32BackwardSlow(end - 2, bytes.data()), bytes.data());

  const std::string open = Bytes({0x01, 0x96});
  // A last byte with its high bit set cannot end a varint, and an empty range holds none, so both
  // give null.
  EXPECT_EQ(Varint::Parse32BackwardSlow(open.data() + 2, open.data(), &v32), nullptr);
  EXPECT_EQ(Varint::Parse32BackwardSlow(open.data(), open.data(), &v32), nullptr);

  const std::string six = Bytes({0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
  // Five continuation bytes before the terminator exceed the four a 32-bit varint allows, but fit
  // the 64-bit limit.
  EXPECT_EQ(Varint::Skip32BackwardSlow(six.data() + 6, six.data()), nullptr);
  EXPECT_EQ(Varint::Skip64BackwardSlow(six.data() + 6, six.data()), six.data());
  // Too wide for 32 bits: the start is found, the value is left alone.
  v32 = 7;
  const std::string wide = Bytes({0x80, 0x80, 0x80, 0x80, 0x10});
  EXPECT_EQ(Varint::Parse32BackwardSlow(wide.data() + 5, wide.data(), &v32),
            wide.data());
  EXPECT_EQ(v32, 7u);
}

TEST(TwoValuesVarintTest, KnownBytes) {
  struct Case {
    std::uint32_t a, b;
    std::string bytes;
  };
  // (1, 2) interleaves to 0x21; (0x12, 0) to bytes 0x02 and 0x01, the number 0x102 = 258, whose
  // varint is 0x82 0x02; (0, 8) is 0x80, which needs two varint bytes.
  const Case cases[] = {
      {1, 2, Bytes({0x21})},
      {0x12, 0, Bytes({0x82, 0x02})},
      {0, 0, Bytes({0x00})},
      {0, 8, Bytes({0x80, 0x01})},
  };
  for (const Case& c : cases) {
    std::string s;
    TwoValuesVarint::Encode32(&s, c.a, c.b);
    EXPECT_EQ(s, c.bytes);
    std::uint32_t a = 0, b = 0;
    EXPECT_EQ(TwoValuesVarint::Decode32WithLimit(s.data(), s.data() + s.size(), &a, &b),
              s.data() + s.size());
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
}

// Interleaves from the definition: byte i holds nibble i of a (low) and of
// b (high).
unsigned __int128 ReferenceInterleave(std::uint64_t a, std::uint64_t b) {
  unsigned __int128 x = 0;
  for (int i = 0; i < 16; ++i) {
    const unsigned byte = ((a >> (4 * i)) & 15) | (((b >> (4 * i)) & 15) << 4);
    x |= static_cast<unsigned __int128>(byte) << (8 * i);
  }
  return x;
}

TEST(TwoValuesVarintTest, RoundTripsMatchTheInterleaving) {
  const std::uint64_t values[] = {0, 1, 15, 16, 0xFFFF, 0xFFFFFFFF,
                                  std::uint64_t{1} << 32, ~std::uint64_t{0},
                                  0x123456789ABCDEF0};
  for (std::uint64_t a : values) {
    for (std::uint64_t b : values) {
      std::string s;
      TwoValuesVarint::Encode64(&s, a, b);
      // The reference fills all 16 nibble positions; the unused high ones are zero, so the number
      // equals the trimmed encoding's and its varint must match byte for byte.
      unsigned __int128 x = ReferenceInterleave(a, b);
      std::string expected;
      do {
        unsigned group = static_cast<unsigned>(x & 0x7F);
        x >>= 7;
        expected.push_back(static_cast<char>(x != 0 ? group | 0x80 : group));
      } while (x != 0);
      EXPECT_EQ(s, expected) << a << " " << b;
      // 128 bits need at most ceil(128 / 7) = 19 seven-bit groups.
      ASSERT_LE(s.size(), 19u);
      std::uint64_t da = 0, db = 0;
      EXPECT_EQ(TwoValuesVarint::Decode64WithLimit(s.data(), s.data() + s.size(),
                                                   &da, &db),
                s.data() + s.size());
      EXPECT_EQ(da, a);
      EXPECT_EQ(db, b);
    }
  }
}

TEST(TwoValuesVarintTest, MalformedInput) {
  std::uint32_t a = 0, b = 0;
  // Nine continuation bytes with the limit right after them: the decoder must return null at the
  // limit instead of reading a tenth byte.
  std::string nine(9, static_cast<char>(0x80));
  EXPECT_EQ(TwoValuesVarint::Decode32WithLimit(nine.data(), nine.data() + 9, &a, &b),
            nullptr);
  std::string ten = nine + Bytes({0x02});
  // A 32-bit pair gets 63 + 1 bits from ten bytes, so a final 0x02 overflows; for 64-bit pairs 18
  // groups give 126 bits and the 19th byte may add only 2, so 0x04 fails.
  EXPECT_EQ(TwoValuesVarint::Decode32Slow(ten.data(), &a, &b), nullptr);
  std::uint64_t a64 = 0, b64 = 0;
  std::string nineteen = std::string(18, static_cast<char>(0x80)) + Bytes({0x04});
  EXPECT_EQ(TwoValuesVarint::Decode64Slow(nineteen.data(), &a64, &b64), nullptr);
}

TEST(EncoderTest, WritesAndGrows) {
  Encoder encoder;
  encoder.Ensure(10);
  encoder.putn("0123456789", 10);
  encoder.Ensure(3);  // grows to max(2 * 10, 10 + 3)
  EXPECT_EQ(encoder.length() + encoder.avail(), 20u);
  encoder.put16(0x0102);
  encoder.put8(3);
  encoder.Ensure(30);  // grows to max(2 * 13, 13 + 30)
  EXPECT_EQ(encoder.length() + encoder.avail(), 43u);
  encoder.put32(0x04050607);
  encoder.put_varint32(300);
  // put16 and put32 write the low byte first, and 300 = 0x2C + (2 << 7) becomes the varint 0xAC
  // 0x02.
  EXPECT_EQ(std::string(encoder.base(), encoder.length()),
            "0123456789" + Bytes({0x02, 0x01, 0x03, 0x07, 0x06, 0x05, 0x04, 0xAC, 0x02}));
  // Resize drops everything after the first ten bytes.
  encoder.Resize(10);
  EXPECT_EQ(encoder.length(), 10u);

  Encoder moved(std::move(encoder));
  EXPECT_EQ(moved.length(), 10u);
  EXPECT_EQ(encoder.base(), nullptr);  // NOLINT: moved-from is empty
}

TEST(EncoderDeathTest, FixedBufferNeverGrows) {
  char buffer[4];
  Encoder encoder(buffer, sizeof(buffer));
  // Four bytes fit the caller's buffer; five would need growth, which a caller's buffer refuses,
  // and Resize(1) exceeds the current length 0.
  encoder.Ensure(4);
  EXPECT_DEATH(encoder.Ensure(5), "ensure_allowed\\(\\)");
  EXPECT_DEATH(encoder.Resize(1), "length\\(\\) >= N");
}

TEST(BitsTest, Counts) {
  const unsigned char x[] = {0xFF, 0x01, 0x00};
  const unsigned char y[] = {0xF8, 0x00, 0xFF};
  // 0xFF and 0x01 hold 8 + 1 set bits; a length of 0 counts nothing.
  EXPECT_EQ(Bits::Count(x, 3), 9);
  EXPECT_EQ(Bits::Count(x, 0), 0);
  // The XOR bytes are 0x07, 0x01 and 0xFF, 12 differing bits in all: a cap of 100 expects all 12,
  // a cap of 0 expects the first byte's 3, a cap of -1 expects 0.
  EXPECT_EQ(Bits::CappedDifference(x, y, 3, 0), 3);
  EXPECT_EQ(Bits::CappedDifference(x, y, 3, 100), 12);
  EXPECT_EQ(Bits::CappedDifference(x, y, 3, -1), 0);
  // Each case expects the smallest k with 2^k >= x, and -1 for 0; 2^64 + 1 needs 65.
  const std::pair<absl::uint128, int> cases[] = {
      {0, -1}, {1, 0}, {2, 1}, {3, 2},
      {absl::MakeUint128(1, 0), 64}, {absl::MakeUint128(1, 1), 65}};
  for (const auto& c : cases) EXPECT_EQ(Bits::Log2Ceiling128(c.first), c.second);
}

}  // namespace
