/*
 * Checks the bit writer and reader against bit strings built from the stream-order definition,
 * reads back mixed gamma codes and fixed-width fields, and tests failure at the end of input. The
 * Huffman tests check code lengths built from counts, the canonical codes of an encoder
 * initialised from a restored code, and the byte layout of the saved form: a 4-byte magic, a
 * 32-bit count, one byte per length and a 4-byte TESSELOx_Hash32StringWithSeed checksum. They also
 * cover refusal of malformed saved forms, death on invalid arguments, and the Dump text.
 */
#include "util/coding/bitcoding.h"

#include <cstdint>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/coding/huffcoding.h"
#include "util/hash/string_hash.h"

namespace {

// The stream as '0'/'1' characters, bit 0 of byte 0 first.
std::string BitString(const std::string& bytes, size_t bits) {
  // Bit k is taken as bit k mod 8 of byte k / 8, the layout the writer promises.
  std::string s;
  for (size_t k = 0; k < bits; ++k) {
    s.push_back(((static_cast<uint8_t>(bytes[k / 8]) >> (k % 8)) & 1) ? '1'
                                                                      : '0');
  }
  return s;
}

// The gamma code of v from its definition.
std::string GammaBits(uint32_t v) {
  // n becomes floor(log2 v); the shifts are 64-bit so that 2^32 does not overflow for v =
  // 0xFFFFFFFF.
  int n = 0;
  while ((uint64_t{1} << (n + 1)) <= v) ++n;
  std::string s(n, '1');
  s.push_back('0');
  for (int i = 0; i < n; ++i) s.push_back(((v >> i) & 1) ? '1' : '0');
  return s;
}

TEST(BitEncoderTest, Tables) {
  EXPECT_EQ(BitEncoder::mask_[0], 0u);
  EXPECT_EQ(BitEncoder::mask_[5], 31u);
  EXPECT_EQ(BitEncoder::mask_[64], ~uint64_t{0});
  EXPECT_EQ(BitEncoder::log2_table_[0], 0);
  EXPECT_EQ(BitEncoder::log2_table_[1], 0);
  EXPECT_EQ(BitEncoder::log2_table_[255], 7);
  EXPECT_EQ(BitEncoder::log2_table_[128], 7);
  EXPECT_EQ(BitEncoder::log2_table_[127], 6);
  // 4 is 1,1,0,0,0: the number 0b00011 in stream order, 5 bits.
  EXPECT_EQ(BitEncoder::gamma_[4], (5u << 24) | 0x3u);
  // 1 is a single zero bit: length 1, code bits 0.
  EXPECT_EQ(BitEncoder::gamma_[1], 1u << 24);
  // 255 has n = 7, so its code is 2 * 7 + 1 = 15 bits.
  EXPECT_EQ(BitEncoder::gamma_[255] >> 24, 15u);
  EXPECT_EQ(BitEncoder::ReverseBits(0, 0xFFFF), 0u);
  EXPECT_EQ(BitEncoder::ReverseBits(3, 0x6), 0x3u);  // 110 -> 011
  EXPECT_EQ(BitEncoder::ReverseBits(32, 1), 0x80000000u);
  char buffer[8];
  // Bits 0 to 3 of 0x6 are 0,1,1,0; the 8-character buffer holds the 4 characters and the NUL.
  EXPECT_STREQ(BitEncoder::UnparseLSBFirst(buffer, 0x6, 4), "0110");
}

TEST(BitEncoderTest, FieldsAndGammaCodesInStreamOrder) {
  BitEncoder e;
  e.PutBits(0x5, 3);  // 1,0,1
  e.PutGamma(1);
  e.PutGamma(4);
  e.PutGamma(300);
  e.PutByte(0x81);
  // The 34 bits written before (3 + 1 + 5 + 17 + 8) leave 2 pending, so the 64 ones go in as 62
  // bits and then 2.
  e.PutBits(0xFFFFFFFFFFFFFFFFULL, 64);
  // Above 255 the code is computed rather than read from the table: n = 31, 63 bits.
  e.PutGamma(0xFFFFFFFFu);
  const std::string want = "101" + GammaBits(1) + GammaBits(4) +
                           GammaBits(300) + "10000001" +
                           std::string(64, '1') + GammaBits(0xFFFFFFFFu);
  EXPECT_EQ(GammaBits(1), "0");
  EXPECT_EQ(GammaBits(4), "11000");
  EXPECT_EQ(GammaBits(0xFFFFFFFFu).size(), 63u);
  ASSERT_EQ(e.bits_written(), want.size());
  const std::string bytes = e.Finish();
  // Whole bytes: the bit count rounded up to a multiple of 8.
  ASSERT_EQ(bytes.size(), (want.size() + 7) / 8);
  EXPECT_EQ(BitString(bytes, want.size()), want);
  // Padding bits are zero.
  EXPECT_EQ(BitString(bytes, bytes.size() * 8).substr(want.size()),
            std::string(bytes.size() * 8 - want.size(), '0'));
}

TEST(BitDecoderTest, ReadsBackWhatWasWritten) {
  BitEncoder e;
  std::vector<uint32_t> values;
  // v = v * 3 / 2 + 1 gives 1, 2, 4, 7, 11, and so on below 2000; 0x80000000 is the smallest value
  // with n = 31 and 0xFFFFFFFF the largest.
  for (uint32_t v = 1; v < 2000; v = v * 3 / 2 + 1) values.push_back(v);
  values.push_back(0x80000000u);
  values.push_back(0xFFFFFFFFu);
  for (uint32_t v : values) {
    e.PutGamma(v);
    // PutBits keeps only the low 17 bits of v, hence the mask when reading back.
    e.PutBits(v, 17);
  }
  e.PutBits(0x0123456789ABCDEFULL, 64);
  const std::string bytes = e.Finish();
  BitDecoder d(bytes.data(), bytes.size());
  for (uint32_t v : values) {
    uint32_t got = 0;
    ASSERT_TRUE(d.GetGamma(&got));
    EXPECT_EQ(got, v);
    ASSERT_TRUE(d.GetBitsNoInline(17, &got));
    EXPECT_EQ(got, v & 0x1FFFF);
  }
  uint64_t wide = 0;
  // Exercises the split into two 32-bit reads.
  ASSERT_TRUE(d.GetBits64NoInline(64, &wide));
  EXPECT_EQ(wide, 0x0123456789ABCDEFULL);
}

TEST(BitDecoderTest, EndOfInput) {
  // 32 one-bits: the gamma code never ends.
  const std::string ones(4, '\xFF');
  BitDecoder d(ones.data(), ones.size());
  uint32_t v;
  // Counting ones reaches the end before any zero; the reader is exhausted, so the next 1-bit read
  // fails too.
  EXPECT_FALSE(d.GetGamma(&v));
  EXPECT_FALSE(d.GetBitsNoInline(1, &v));  // exhausted

  // 33 ones and a zero: longer than any 32-bit value.
  BitEncoder e;
  e.PutBits(0x1FFFFFFFFULL, 33);
  e.PutBits(0, 40);
  const std::string long_code = e.Finish();
  BitDecoder d2(long_code.data(), long_code.size());
  // n = 33 exceeds 31, so the code is refused even though zero bits follow.
  EXPECT_FALSE(d2.GetGamma(&v));

  const std::string two("\x0F\x00", 2);
  BitDecoder d3(two.data(), two.size());
  // The 16 bits are 0x0F and then zeros; 12 bits read 0x00F and leave 4, too few for 5.
  EXPECT_TRUE(d3.GetBitsNoInline(12, &v));
  EXPECT_EQ(v, 0x0Fu);
  EXPECT_FALSE(d3.GetBitsNoInline(5, &v));
  BitDecoder d4(two.data(), two.size());
  // Skipping the four one-bits leaves 4 + 8 zero bits.
  d4.SkipBitsNoInline(4);
  EXPECT_TRUE(d4.GetBitsNoInline(12, &v));
  EXPECT_EQ(v, 0u);
  BitDecoder empty(nullptr, 0);
  // With no bytes Refill adds nothing, so the very first bit read fails.
  EXPECT_FALSE(empty.GetGamma(&v));
}

std::vector<int> Lengths(const HuffmanCode& code) {
  std::vector<int> lengths;
  for (int i = 0; i < code.num_symbols(); ++i) lengths.push_back(code.length(i));
  return lengths;
}

TEST(HuffmanCodeTest, LengthsFromCounts) {
  struct Case {
    std::vector<int32_t> counts;
    int max_length;
    std::vector<int> lengths;
  };
  const Case cases[] = {
      {{1, 1, 2}, 27, {2, 2, 1}},
      // The merged count carries an extra 1, so 1+1 is heavier than 2.
      {{1, 1, 2, 2}, 27, {2, 2, 2, 2}},
      {{1, 2, 4, 8, 16}, 27, {4, 4, 3, 2, 1}},
      // Two attempts fail; the counts shifted right by 2 fit in 3 bits.
      {{1, 2, 4, 8, 16}, 3, {3, 3, 3, 3, 1}},
      {{5}, 27, {1}},
      {{}, 27, {}},
      // Counts below 1 count as 1.
      {{0, -4, 7}, 27, {2, 2, 1}},
  };
  // Each case compares every symbol's code length with the expected list; a single symbol still
  // gets one bit.
  for (const Case& c : cases) {
    auto code = HuffmanCode::Create(c.counts.data(),
                                    static_cast<int>(c.counts.size()),
                                    c.max_length);
    EXPECT_EQ(Lengths(*code), c.lengths);
  }
  // The first of each pair is the symbol, as the death test with {5, 1} shows; symbol 2 gets the
  // one-bit code.
  const std::pair<int32_t, int32_t> pairs[] = {{2, 9}, {0, 1}, {2, 2}};
  auto code = HuffmanCode::CreateFromFreqCountPairs(pairs, 3, 3, 27);
  EXPECT_EQ(Lengths(*code), (std::vector<int>{2, 2, 1}));
}

TEST(HuffmanCodeTest, CanonicalEncoder) {
  struct Case {
    std::vector<int32_t> lengths;
    std::vector<std::string> codes;  // most significant bit first
  };
  const Case cases[] = {
      {{1, 2, 3, 3}, {"0", "10", "111", "110"}},
      {{2, 2, 2, 2}, {"11", "10", "01", "00"}},
      {{3, 1, 3, 2}, {"111", "0", "110", "10"}},
      {{1}, {"0"}},
  };
  for (const Case& c : cases) {
    std::vector<char> saved;
    // A code with exactly these lengths, through the saved form.
    std::string bytes("\xFB\x63\xF6\x7A", 4);
    // The count is copied in host byte order, and the checksum covers magic, count and lengths
    // with seed 314159265, so SafeRestore accepts the buffer.
    const uint32_t n = static_cast<uint32_t>(c.lengths.size());
    bytes.append(reinterpret_cast<const char*>(&n), 4);
    for (int32_t l : c.lengths) bytes.push_back(static_cast<char>(l));
    uint32_t sum = TESSELOx_Hash32StringWithSeed(bytes, 314159265);
    bytes.append(reinterpret_cast<const char*>(&sum), 4);
    size_t consumed = 0;
    auto code = HuffmanCode::SafeRestore(bytes.data(), bytes.size(), &consumed);
    ASSERT_NE(code, nullptr);
    TableEncoder encoder;
    code->InitializeEncoder(&encoder);
    ASSERT_EQ(encoder.num_symbols(), static_cast<int>(c.codes.size()));
    for (size_t s = 0; s < c.codes.size(); ++s) {
      BitEncoder bits;
      encoder.Encode(static_cast<int>(s), &bits);
      // Codes are listed most significant bit first and compared in stream order, so Encode writes
      // the leading code bit first; with lengths {2, 2, 2, 2} symbol 0 gets 11 and symbol 3 gets
      // 00.
      EXPECT_EQ(BitString(bits.Finish(), bits.bits_written()), c.codes[s])
          << "symbol " << s;
      // The bits of an entry from bit 27 up hold the code length.
      EXPECT_EQ(encoder.entry(static_cast<int>(s)) >> 27, c.codes[s].size());
    }
  }
}

TEST(HuffmanCodeTest, SavedFormByHand) {
  const int32_t counts[] = {1, 1, 2};
  auto code = HuffmanCode::Create(counts, 3, 27);
  // The leading 'x' shows that Save appends after what the vector already holds.
  std::vector<char> saved = {'x'};
  code->Save(&saved);
  // 3 length bytes plus 12 for the magic, count and checksum.
  ASSERT_EQ(saved.size(), 1u + 3 + 12);
  // The count 3 appears as bytes 03 00 00 00, then the lengths 2, 2, 1.
  const std::string body("\xFB\x63\xF6\x7A\x03\x00\x00\x00\x02\x02\x01", 11);
  EXPECT_EQ(std::string(saved.begin() + 1, saved.begin() + 12), body);
  // The checksum covers the 11 body bytes and is compared in host byte order.
  const uint32_t sum = TESSELOx_Hash32StringWithSeed(body, 314159265);
  EXPECT_EQ(std::string(saved.begin() + 12, saved.end()),
            std::string(reinterpret_cast<const char*>(&sum), 4));
}

TEST(HuffmanCodeTest, RestoreRoundTripAndRefusals) {
  std::vector<int32_t> counts;
  // Counts run from 1 to 11; 40 symbols fit within a 6-bit limit, which allows 64 codes.
  for (int i = 0; i < 40; ++i) counts.push_back((i * 37) % 11 + 1);
  auto code = HuffmanCode::Create(counts.data(), 40, 6);
  std::vector<char> saved;
  code->Save(&saved);
  saved.push_back('\x55');  // trailing bytes are not consumed
  size_t consumed = 0;
  auto restored =
      HuffmanCode::SafeRestore(saved.data(), saved.size(), &consumed);
  ASSERT_NE(restored, nullptr);
  // 52 = 4 magic + 4 count + 40 lengths + 4 checksum; the trailing byte is left unread.
  EXPECT_EQ(consumed, 52u);
  EXPECT_EQ(Lengths(*restored), Lengths(*code));
  EXPECT_NE(HuffmanCode::Restore(saved.data(), saved.size(), &consumed),
            nullptr);

  // A valid saved code with its lengths replaced and the checksum
  // recomputed, so that only the lengths are at fault.
  auto with_lengths = [](std::vector<int> lengths, int32_t n) {
    std::string b("\xFB\x63\xF6\x7A", 4);
    b.append(reinterpret_cast<const char*>(&n), 4);
    for (int l : lengths) b.push_back(static_cast<char>(l));
    const uint32_t sum = TESSELOx_Hash32StringWithSeed(b, 314159265);
    b.append(reinterpret_cast<const char*>(&sum), 4);
    return b;
  };
  // The saved form without its trailing byte.
  const std::string good(saved.begin(), saved.end() - 1);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Header only is the magic, the count and 3 lengths; no checksum room holds all 40 lengths but
  // no checksum; three 1-bit codes break Kraft, since 3/2 > 1.
  std::vector<Case> refused = {
      {"wrong magic", "\xFC" + good.substr(1)},
      {"truncated", good.substr(0, good.size() - 1)},
      {"header only", good.substr(0, 11)},
      {"no checksum room", good.substr(0, 8 + 40)},
      {"negative count", with_lengths({1, 1}, -2)},
      {"count beyond the data", with_lengths({1, 1}, 1000)},
      {"zero length", with_lengths({0, 1}, 2)},
      {"length above 27", with_lengths({28, 1}, 2)},
      {"Kraft inequality broken", with_lengths({1, 1, 1}, 3)},
  };
  // Every single-byte change is caught.
  for (size_t i = 0; i < good.size(); ++i) {
    std::string b = good;
    // Flips the low bit of each byte in turn, whether magic, count, length or checksum.
    b[i] = static_cast<char>(b[i] ^ 0x01);
    refused.push_back({"changed byte", b});
  }
  for (const Case& c : refused) {
    size_t unused = 0;
    EXPECT_EQ(HuffmanCode::SafeRestore(c.bytes.data(), c.bytes.size(), &unused),
              nullptr)
        << c.what;
  }
  // The same lengths in a well-formed buffer are accepted.
  const std::string fine = with_lengths({1, 2, 2}, 3);
  // Lengths 1, 2, 2 fill the code space exactly (1/2 + 1/4 + 1/4 = 1); 4 + 4 + 3 + 4 = 15 bytes
  // are consumed.
  EXPECT_NE(HuffmanCode::SafeRestore(fine.data(), fine.size(), &consumed),
            nullptr);
  EXPECT_EQ(consumed, 15u);
}

TEST(HuffmanCodeDeathTest, InvalidArguments) {
  const int32_t counts[] = {1, 1, 1, 1, 1};
  // Five symbols cannot fit in codes of at most 2 bits, which allow only 4.
  EXPECT_DEATH(HuffmanCode::Create(counts, 5, 2),
               "\\(unsigned int\\)N <= \\(1u<<max_length\\)");
  EXPECT_DEATH(HuffmanCode::Create(counts, 5, 28), "max_length <= 27");
  EXPECT_DEATH(HuffmanCode::Create(counts, -1, 5), "N >= 0");
  const std::pair<int32_t, int32_t> bad[] = {{5, 1}};
  EXPECT_DEATH(HuffmanCode::CreateFromFreqCountPairs(bad, 1, 5, 27),
               "symbol < num_symbols");
  const char junk[16] = {};
  size_t consumed;
  // Restore dies on a buffer it cannot read, rather than returning null.
  EXPECT_DEATH(HuffmanCode::Restore(junk, sizeof(junk), &consumed),
               "h != nullptr.*invalid serialized huffman code");
}

TEST(HuffmanCodeTest, Dump) {
  const int32_t counts[] = {1, 1, 2};
  auto code = HuffmanCode::Create(counts, 3, 27);
  testing::internal::CaptureStdout();
  code->Dump("t");
  // Each line gives the symbol right-aligned in 5 columns and its length in 2.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Table t:\n    0:  2 bits\n    1:  2 bits\n    2:  1 bits\n");
}

}  // namespace
