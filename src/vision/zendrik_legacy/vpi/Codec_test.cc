// The Jpv codec primitives against streams and values worked out by hand.
#include "vision/zendrik_legacy/vpi/Codec.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"

namespace {

// Each int is cast to uint8, so only its low 8 bits reach the array. The hand-made streams are
// written as byte lists this way.
ebs_ByteArr codecBytes(const std::vector<int>& valuesA) {
  ebs_ByteArr arr;
  for (int value : valuesA) arr.add(static_cast<uint8>(value));
  return arr;
}

// Each char is stored as the byte it holds, so "ab" becomes 0x61, 0x62.
ebs_ByteArr codecText(const std::string& textA) {
  ebs_ByteArr arr;
  for (char c : textA) arr.add(static_cast<uint8>(c));
  return arr;
}

// Turns the array into a vector of ints, so that EXPECT_EQ can compare whole streams and print
// both byte lists when they differ.
std::vector<int> codecValues(const ebs_ByteArr& arrA) {
  std::vector<int> values;
  for (int32 i = 0; i < arrA.size(); ++i) values.push_back(arrA[i]);
  return values;
}

// Skewed pseudo-random data over all 256 values.
ebs_ByteArr codecSample(int32 sizeA) {
  ebs_ByteArr arr;
  uint32 state = 12345;
  for (int32 i = 0; i < sizeA; ++i) {
    // A linear congruential step; only bits 16..31 of the state are used as r, so r lies in
    // 0..65535.
    state = state * 1103515245u + 12345u;
    uint32 r = (state >> 16) & 0xFFFF;
    // One r in seven becomes r >> 8, which can be any of the 256 byte values. Of the rest,
    // multiples of 5 become 'x' and the others 'a', 'b' or 'c'. A few values therefore dominate,
    // which the Huffman test relies on to see the data shrink.
    arr.add(static_cast<uint8>(r % 7 == 0 ? r >> 8 : (r % 5 == 0 ? 'x' : 'a' + r % 3)));
  }
  return arr;
}

// The decoders' error text is this signature line followed by the message; each refusal case below
// appends its message to it.
const std::string kHuffmanDecode =
    "ert_Error void vpi_huffmanDecode( const ebs_ByteArr& inA, ebs_ByteArr& outA ):\n";
const std::string kRlDecode =
    "ert_Error void vpi_rlDecode( const ebs_ByteArr& inA, ebs_ByteArr& outA ):\n";

TEST(VpiCodecTest, HuffmanStreamsAsWorkedOutByHand) {
  struct Case {
    std::string data;
    std::vector<int> stream;
  };
  // "ab": L = 2, n - 1 = 1, table entries a and b, leaf flags 0x03 (both entries are leaves), code
  // bits a = 0 and b = 1, giving 0x02, and checksum 0x61 + 0x62 = 0xC3. "aabc" has the table a,
  // node 1, b, c, leaf flags 0x0D for entries 0, 2 and 3, bits 0,0,1,0,1,1 giving 0x34, and
  // checksum 391 = 0x187. Empty data is the length alone; "aaaa" ends after its single value 0x61.
  const Case cases[] = {
      {"", {0, 0, 0, 0}},
      {"aaaa", {4, 0, 0, 0, 0, 0x61}},
      {"ab", {2, 0, 0, 0, 1, 0x61, 0x62, 0x03, 0x02, 0xC3, 0, 0, 0}},
      // Equal counts: the lower value is still the bit-0 child.
      {"ba", {2, 0, 0, 0, 1, 0x61, 0x62, 0x03, 0x01, 0xC3, 0, 0, 0}},
      // b and c join first (b on bit 0), then a (bit 0) and that node:
      // a = 0, b = 10, c = 11.
      {"aabc", {4, 0, 0, 0, 2, 0x61, 0x01, 0x62, 0x63, 0x0D, 0x34, 0x87, 0x01, 0, 0}},
  };
  for (const Case& c : cases) {
    ebs_ByteArr stream = vpi_huffmanEncode(codecText(c.data));
    EXPECT_EQ(codecValues(stream), c.stream) << c.data;
    EXPECT_EQ(codecValues(vpi_huffmanDecode(codecBytes(c.stream))), codecValues(codecText(c.data)));
  }
  // Most of the 5000 bytes are one of four values, so the coded stream must come out shorter than
  // the data.
  ebs_ByteArr sample = codecSample(5000);
  ebs_ByteArr coded = vpi_huffmanEncode(sample);
  EXPECT_LT(coded.size(), sample.size());
  ebs_ByteArr back;
  vpi_huffmanDecode(coded, back);
  EXPECT_TRUE(back == sample);
  // Trailing bytes after the checksum are ignored.
  coded.add(7);
  EXPECT_TRUE(vpi_huffmanDecode(coded) == sample);
}

TEST(VpiCodecTest, HuffmanDecoderRefusesBrokenStreams) {
  const std::vector<int> ab = {2, 0, 0, 0, 1, 0x61, 0x62, 0x03, 0x02, 0xC3, 0, 0, 0};
  std::vector<int> wrongSum = ab;
  // Raises the checksum's low byte from 0xC3 to 0xC4, one more than the sum of "ab".
  wrongSum[9] = 0xC4;
  // Drops all four checksum bytes; a missing checksum is reported as a checksum error, not a parse
  // error.
  const std::vector<int> noSum(ab.begin(), ab.end() - 4);
  std::vector<int> longer = ab;
  longer[0] = 41;  // more bytes than the 40 bits after the table can give
  // "abc": the root's internal entry is made to point past the table.
  std::vector<int> abc = codecValues(vpi_huffmanEncode(codecText("aabc")));
  // Index 6 is table entry 1, just after L, n - 1 and entry 0. Pointing it at node 5 puts that
  // node's children at entries 10 and 11, while the table has only 4.
  abc[6] = 0x05;
  ebs_ByteArr sample = vpi_huffmanEncode(codecSample(400));
  std::vector<int> cut = codecValues(sample);
  // Removing the last 40 bytes takes away the checksum and 36 bytes of code bits, so the decoder
  // runs out of bits before it has produced the claimed length.
  cut.resize(cut.size() - 40);
  struct Case {
    std::vector<int> stream;
    std::string error;
  };
  // In order: a length field cut to three bytes, a one-value stream without its value, a negative
  // L, an L above the one-value limit, and a header claiming four distinct values whose table is
  // cut.
  const Case cases[] = {
      {{4, 0, 0}, "invalid header"},
      {{4, 0, 0, 0, 0}, "invalid header"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0x61}, "invalid header"},
      // Six bytes claiming 2^31 - 1 bytes of one value.
      {{0xFF, 0xFF, 0xFF, 0x7F, 0, 0x61}, "invalid header"},
      {{4, 0, 0, 0, 3, 1, 2}, "invalid header"},
      {wrongSum, "checksum error"},
      {noSum, "checksum error"},
      {longer, "parse error"},
      {abc, "parse error"},
      {cut, "parse error"},
  };
  for (const Case& c : cases) {
    ebs_ByteArr out;
    EXPECT_EQ(ebs_errorOf([&] { vpi_huffmanDecode(codecBytes(c.stream), out); }),
              kHuffmanDecode + c.error);
  }
  // The largest one-value stream still decodes.
  ebs_ByteArr large = vpi_huffmanDecode(codecBytes({0, 0, 0, 1, 0, 0x33}));
  EXPECT_EQ(large.size(), vpi_MAX_SINGLE_SYMBOL_LENGTH);
  EXPECT_EQ(large[large.size() - 1], 0x33);
}

TEST(VpiCodecTest, RunLengthStreamsAsWorkedOutByHand) {
  // L = 0x12C = 300 and escape 0, since every count but that of 0x41 is zero and 0 is the smallest
  // such value. The tokens 0, 0xFF, 0x41 stand for 256 copies and 0, 0x2B, 0x41 for 44 more. The
  // checksum is 300 * 0x41 = 0x4C2C.
  std::vector<int> runs300 = {0x2C, 0x01, 0, 0, 0, 0, 0xFF, 0x41, 0, 0x2B, 0x41, 0x2C, 0x4C, 0, 0};
  std::vector<int> all(256);
  // With every value present once, all counts tie and the escape is 0. The stream is L = 256, E =
  // 0, the token 0,0,0 for the byte 0, the literals 1..255 and the checksum 32640 = 0x7F80.
  std::vector<int> allStream = {0, 1, 0, 0, 0, 0, 0, 0};  // a lone escape is E, 0, E
  for (int v = 0; v < 256; ++v) all[v] = v;
  for (int v = 1; v < 256; ++v) allStream.push_back(v);
  for (int b : {0x80, 0x7F, 0, 0}) allStream.push_back(b);
  struct Case {
    ebs_ByteArr data;
    std::vector<int> stream;
  };
  const Case cases[] = {
      {ebs_ByteArr(), {0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {codecBytes(std::vector<int>(300, 0x41)), runs300},
      {codecBytes(all), allStream},
      // A pair is two literals; the escape is 0, the least frequent value.
      {codecText("AAB"), {3, 0, 0, 0, 0, 0x41, 0x41, 0x42, 0xC4, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ebs_ByteArr stream = vpi_rlEncode(c.data);
    EXPECT_EQ(codecValues(stream), c.stream);
    EXPECT_TRUE(vpi_rlDecode(codecBytes(c.stream)) == c.data);
  }
  // A round trip on 3000 bytes, with runs short enough that most bytes stay literals.
  ebs_ByteArr sample = codecSample(3000);
  EXPECT_TRUE(vpi_rlDecode(vpi_rlEncode(sample)) == sample);
}

TEST(VpiCodecTest, RunLengthDecoderRefusesBrokenStreams) {
  const std::vector<int> runs = {0x2C, 0x01, 0,    0,    0,    0, 0xFF, 0x41,
                                 0,    0x2B, 0x41, 0x2C, 0x4C, 0, 0};
  std::vector<int> overlong = runs;
  overlong[9] = 0x2C;  // the second run would end one byte past L
  std::vector<int> wrongSum = runs;
  // Changes the checksum's second byte from 0x4C to 0x4D.
  wrongSum[12] = 0x4D;
  // Leaves half a checksum; since all tokens are still complete, this is a checksum error rather
  // than a decoding error.
  const std::vector<int> noSum(runs.begin(), runs.end() - 2);
  // Ends right after the second run's count byte 0x2B, so that run lacks the byte it repeats.
  const std::vector<int> cutToken(runs.begin(), runs.begin() + 10);
  struct Case {
    std::vector<int> stream;
    std::string error;
  };
  // Eight zero bytes are one short of the nine-byte empty stream. The second case claims L = -1.
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "decoding error (input maybe corrupt)"},
      {{0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}, "decoding error (input maybe corrupt)"},
      // 2^31 - 1 bytes cannot come from 30 token bytes.
      {{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0, 0}, "decoding error (input maybe corrupt)"},
      {overlong, "decoding error (input maybe corrupt)"},
      {cutToken, "decoding error (input maybe corrupt)"},
      {wrongSum, "checksum error"},
      {noSum, "checksum error"},
  };
  for (const Case& c : cases) {
    ebs_ByteArr out;
    EXPECT_EQ(ebs_errorOf([&] { vpi_rlDecode(codecBytes(c.stream), out); }), kRlDecode + c.error);
  }
}

TEST(VpiCodecTest, IntegersAndFloatsAreCodedBytePlanar) {
  uint8 bytes[12] = {};
  vpi_int32Encode(0, bytes, 1);
  EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0x80, 0x80, 0x80, 0x80}));
  vpi_int32Encode(-1, bytes, 1);
  // -1 + 0x80808080 = 0x8080807F, written least significant byte first.
  EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0x7F, 0x80, 0x80, 0x80}));
  // Stride 3: bytes 0, 3, 6 and 9 of 0x01020304 + 0x80808080.
  vpi_int32Encode(0x01020304, bytes, 3);
  EXPECT_EQ(bytes[0], 0x84);
  EXPECT_EQ(bytes[3], 0x83);
  EXPECT_EQ(bytes[6], 0x82);
  EXPECT_EQ(bytes[9], 0x81);
  // The extremes check that the added bias wraps and that decoding takes it off again.
  for (int32 value : {0, 1, -1, 384, -384, 2147483647, -2147483647 - 1}) {
    vpi_int32Encode(value, bytes, 2);
    EXPECT_EQ(vpi_int32Decode(bytes, 2), value);
  }
  struct FloatCase {
    float value;
    int32 stored;
  };
  // 2.5 and -2.5 round to the even 2 and -2, and 3.5 to 4. 3e9 and -3e9 clamp to the int32 ends,
  // and NaN is stored as 0.
  const FloatCase floats[] = {{2.5f, 2},   {3.5f, 4},          {-2.5f, -2},
                              {1.024f, 1}, {3e9f, 2147483647}, {-3e9f, -2147483647 - 1},
                              {NAN, 0}};
  for (const FloatCase& c : floats) {
    vpi_floatEncode(c.value, bytes, 1);
    EXPECT_EQ(vpi_int32Decode(bytes, 1), c.stored) << c.value;
    EXPECT_EQ(vpi_floatDecode(bytes, 1), static_cast<float>(c.stored));
  }
}

TEST(VpiCodecTest, DctMatchesHandValuesAndInvertsUpToRounding) {
  // x0 = 100: a = d0 = 100, the rest 0.
  const int32 impulse[8] = {100, 0, 0, 0, 0, 0, 0, 0};
  int32 coefficients[8];
  vpi_dct8fwd(impulse, coefficients);
  // The DC term is 100 since cos 0 = 1. Each other coefficient k equals 100 cos(k pi / 16) to the
  // nearest integer, e.g. 100 * 0.981 gives 98.
  EXPECT_EQ(std::vector<int32>(coefficients, coefficients + 8),
            (std::vector<int32>{100, 98, 92, 83, 71, 55, 38, 20}));

  int32 block[64];
  int32 transformed[64];
  int32 back[64];
  // A flat block has only a DC term, 64 times the value, and the inverse returns the block
  // exactly.
  for (int32 c : {-128, -28, 0, 77, 127}) {
    for (int32& value : block) value = c;
    vpi_dct8x8fwd(block, transformed);
    EXPECT_EQ(transformed[0], 64 * c);
    for (int32 i = 1; i < 64; ++i) EXPECT_EQ(transformed[i], 0) << i;
    vpi_dct8x8bwd(transformed, back);
    for (int32 i = 0; i < 64; ++i) EXPECT_EQ(back[i], c);
  }
  // Pixels varying along the row only: coefficients at 8u + 0 only.
  for (int32 i = 0; i < 64; ++i) block[i] = 16 * (i % 8) - 60;
  vpi_dct8x8fwd(block, transformed);
  for (int32 i = 0; i < 64; ++i) {
    if (i % 8 != 0) {
      EXPECT_EQ(transformed[i], 0) << i;
    }
  }
  // The lowest horizontal frequency, at index 8 * 1 + 0, must carry the ramp.
  EXPECT_NE(transformed[8], 0);
  // The forward transform is the DCT-II with its cosines rounded to 8 bits,
  // and the inverse undoes an 8x8 block within a few steps even on noise.
  uint32 state = 7;
  auto next = [&] {
    state = state * 1103515245u + 12345u;
    return static_cast<int32>((state >> 16) % 256) - 128;
  };
  for (int32 trial = 0; trial < 50; ++trial) {
    int32 row[8];
    for (int32& value : row) value = next();
    vpi_dct8fwd(row, coefficients);
    // Only the terms k = 1..7 are compared against a double-precision sum of the cosines; 1.5 is
    // the tolerance allowed.
    for (int32 k = 1; k < 8; ++k) {
      double reference = 0;
      for (int32 n = 0; n < 8; ++n) reference += row[n] * std::cos((2 * n + 1) * k * M_PI / 16);
      EXPECT_NEAR(coefficients[k], reference, 1.5) << k;
    }
    for (int32& value : block) value = next();
    vpi_dct8x8fwd(block, transformed);
    vpi_dct8x8bwd(transformed, back);
    // Each pixel may differ by at most 5 after the forward and inverse 8x8 transforms.
    for (int32 i = 0; i < 64; ++i) EXPECT_LE(std::abs(back[i] - block[i]), 5) << i;
  }
}

}  // namespace
