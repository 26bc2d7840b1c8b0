/*
 * Tests the bit writer's padding, stuffing, growth and buffer hand-off, the canonical codes of the
 * standard tables, the two-level VLC decode table and BuildOptimalTable. Decode walks a VLCReader
 * the way its fields describe, so the round trip checks that every code from
 * BuildHuffmanTableWrite decodes back to its symbol and length. TextbookHuffman gives an
 * unlimited-length reference cost, which the optimal-table test uses as a bound whenever that
 * reference fits in 16 bits.
 */
#include "util/jpeg/jpeg_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <numeric>
#include <random>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "util/jpeg/huffman_tables.h"
#include "util/jpeg/jpeg_vlc.h"

namespace {

using testing::ElementsAre;

std::vector<int> WrittenBytes(const jpeg::BitWriter& w) {
  return std::vector<int>(w.buffer(), w.buffer() + w.length());
}

TEST(BitWriterTest, FlushPadsWithOnes) {
  jpeg::BitWriter w(16);
  w.PutBits(0x5, 3);  // 101
  w.Flush();
  // The three bits 101 followed by five padding ones give 10111111.
  EXPECT_THAT(WrittenBytes(w), ElementsAre(0xBF));
  w.Flush();  // nothing pending: nothing written
  EXPECT_EQ(w.length(), 1);
  // Sixteen bits starting at a byte boundary need no pad, so Flush only emits them.
  w.PutBits(0x1234, 16);
  w.PutBits(0, 0);
  w.Flush();
  EXPECT_THAT(WrittenBytes(w), ElementsAre(0xBF, 0x12, 0x34));
}

TEST(BitWriterTest, StuffsEveryFFByte) {
  jpeg::BitWriter w(16);
  // A 0xFF produced from bits is followed by a stuffed 0x00.
  w.PutBits(0xFF, 8);
  w.PutBits(0x7, 3);
  w.PutBits(0x1F, 5);  // 11111111 from bits
  w.PutBits(0x1, 1);
  w.Flush();  // 1 + seven padding ones
  EXPECT_THAT(WrittenBytes(w), ElementsAre(0xFF, 0x00, 0xFF, 0x00, 0xFF, 0x00));
  // Whole bytes are written as they are.
  w.PutByte(0xFF);
  w.Put16(0xFFD9);
  // That is six bytes from the stuffed bits plus three bytes written whole, with no stuffing
  // added.
  EXPECT_EQ(w.length(), 9);
}

TEST(BitWriterTest, Growth) {
  jpeg::BitWriter w;
  EXPECT_EQ(w.capacity(), 0);
  ASSERT_TRUE(w.GrowBuffer(100));
  // 100 + 256.
  EXPECT_EQ(w.capacity(), 356);
  w.PutBytes(reinterpret_cast<const unsigned char*>("abc"), 3);
  ASSERT_TRUE(w.GrowBuffer(10));
  // max(10 + 256, 2 * 356).
  EXPECT_EQ(w.capacity(), 712);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(w.buffer()), 3), "abc");
  // 3 written + 700 = 703 fits in 712, so nothing grows.
  EXPECT_TRUE(w.Reserve(700));
  EXPECT_EQ(w.capacity(), 712);
  // 3 + 710 = 713 exceeds 712, so GrowBuffer(713) gives max(969, 1424).
  EXPECT_TRUE(w.Reserve(710));
  EXPECT_EQ(w.capacity(), 1424);
  // 2147483600 + 256 exceeds the int maximum; the failed call leaves the capacity unchanged.
  EXPECT_FALSE(w.GrowBuffer(2147483600));  // past the int range
  EXPECT_EQ(w.capacity(), 1424);

  int size = -1;
  unsigned char* buffer = w.Grab(&size);
  // Grab reports the written length, not the capacity.
  EXPECT_EQ(size, 3);
  EXPECT_EQ(buffer[2], 'c');
  delete[] buffer;
  EXPECT_EQ(w.capacity(), 0);
  // The buffer was handed off, so a second Grab finds none.
  EXPECT_EQ(w.Grab(&size), nullptr);
  EXPECT_EQ(size, 0);
}

TEST(BitWriterDeathTest, GrabNeedsSize) {
  jpeg::BitWriter w;
  EXPECT_DEATH(w.Grab(nullptr), "size != nullptr");
}

TEST(HuffmanTest, StandardDcLuminanceCodes) {
  unsigned int codes[12] = {};
  EXPECT_EQ(jpeg::BuildHuffmanTableWrite(kHuffmanTables[0].counts,
                                         kHuffmanTables[0].symbols, codes),
            12);
  // In the test's assertions, after the single 2-bit code 00 the next code 01 is shifted to 010.
  // Three-bit codes then count up to 110, and 111 shifted becomes 1110.
  EXPECT_EQ(codes[0], (0u << 16) | 2);  // 00
  EXPECT_EQ(codes[1], (2u << 16) | 3);  // 010
  EXPECT_EQ(codes[5], (6u << 16) | 3);  // 110
  EXPECT_EQ(codes[6], (14u << 16) | 4);  // 1110
  EXPECT_EQ(codes[11], (0x1FEu << 16) | 9);  // 111111110
}

TEST(HuffmanTest, StandardTablesAreComplete) {
  for (int t = 0; t < 4; ++t) {
    const HuffmanTable& table = kHuffmanTables[t];
    const int sum = std::accumulate(table.counts, table.counts + 16, 0);
    EXPECT_EQ(sum, table.symbol_count);
    std::vector<bool> present(256);
    for (int i = 0; i < sum; ++i) present[table.symbols[i]] = true;
    // The first two tables are checked as DC tables with symbols 0 to 11, and the rest as AC
    // tables.
    if (t < 2) {
      for (int s = 0; s < 12; ++s) EXPECT_TRUE(present[s]) << s;
    } else {
      // EOB, ZRL and every run 0..15 with every size 1..10.
      EXPECT_TRUE(present[0x00]);
      EXPECT_TRUE(present[0xF0]);
      for (int run = 0; run < 16; ++run) {
        // An AC symbol packs the zero run in the high nibble and the size in the low nibble.
        for (int size = 1; size <= 10; ++size) EXPECT_TRUE(present[run << 4 | size]);
      }
    }
  }
}

// Decodes the code of `bits` (left-aligned, at least 16 valid bits) with the
// table; returns length | symbol << 8, or 0.
int Decode(const jpeg::VLCReader& r, uint32_t bits) {
  // Codes of up to 7 bits all lie below short_limit, and the top 7 bits index them directly.
  if (bits < r.short_limit) return r.short_entries[bits >> 25];
  for (int row = 0; r.row_start[row] >= 0; ++row) {
    // A row_limit of 0 marks the row that reaches the end of the code space, because (code + n) <<
    // (32 - length) wraps to 0 when code + n equals 1 << length.
    if (bits < static_cast<uint32_t>(r.row_limit[row]) ||
        r.row_limit[row] == 0) {
      // The shift leaves just the row's code length in bits, which is the code itself.
      const int code = bits >> r.row_shift[row];
      return r.long_entries[r.row_start[row] + code - r.row_first_code[row]];
    }
  }
  return 0;
}

TEST(VLCReaderTest, DecodesEveryCodeOfTheStandardTables) {
  for (int t = 0; t < 4; ++t) {
    const HuffmanTable& table = kHuffmanTables[t];
    jpeg::VLCReader reader;
    ASSERT_EQ(reader.Build(table.counts, table.symbols), table.symbol_count);
    unsigned int codes[256] = {};
    jpeg::BuildHuffmanTableWrite(table.counts, table.symbols, codes);
    for (int i = 0; i < table.symbol_count; ++i) {
      const int symbol = table.symbols[i];
      const int length = codes[symbol] & 0xffff;
      const uint32_t code = codes[symbol] >> 16;
      // The code followed by ones.
      const uint32_t bits = code << (32 - length) | ((1u << (32 - length)) - 1);
      EXPECT_EQ(Decode(reader, bits), length | symbol << 8)
          << "table " << t << " symbol " << symbol;
    }
  }
}

TEST(VLCReaderTest, RefusesImpossibleLengths) {
  jpeg::VLCReader reader;
  const unsigned char symbols[256] = {};
  // Three 1-bit codes need more than the two available.
  const unsigned char three_one_bit_codes[16] = {3};
  EXPECT_EQ(reader.Build(three_one_bit_codes, symbols), 0);
  // A refused table is left empty, with no short codes and no rows.
  EXPECT_EQ(reader.short_limit, 0u);
  EXPECT_EQ(reader.row_start[0], -1);
  unsigned char too_many_long[16] = {};
  // 255 nine-bit codes fit the code space, and 255 ten-bit codes do too (510 + 255 ≤ 1024).
  // Together, however, they exceed the 256 long entries.
  too_many_long[8] = 255;  // 9-bit codes
  too_many_long[9] = 255;
  EXPECT_EQ(reader.Build(too_many_long, symbols), 0);
}

TEST(VLCReaderDeathTest, NeedsSymbols) {
  jpeg::VLCReader reader;
  EXPECT_DEATH(reader.Build(kHuffmanTables[0].counts, nullptr),
               "symbols != nullptr");
}

// A textbook Huffman code for the used frequencies plus one symbol of
// frequency 1: its cost sum(frequency * length) and its longest length.
std::pair<uint64_t, int> TextbookHuffman(const std::vector<unsigned int>& f) {
  struct Node {
    uint64_t weight;
    std::vector<int> leaves;
  };
  std::vector<Node> nodes;
  for (size_t s = 0; s < f.size(); ++s) {
    if (f[s]) nodes.push_back({f[s], {static_cast<int>(s)}});
  }
  // The extra frequency-1 symbol gets its own code, like the symbol reserved so that no code is
  // all ones.
  nodes.push_back({1, {static_cast<int>(f.size())}});
  std::vector<int> depth(f.size() + 1, 0);
  while (nodes.size() > 1) {
    // Sorting by descending weight puts the two lightest nodes at the back, where they are merged.
    std::sort(nodes.begin(), nodes.end(),
              [](const Node& a, const Node& b) { return a.weight > b.weight; });
    Node a = nodes.back();
    nodes.pop_back();
    Node& b = nodes.back();
    b.weight += a.weight;
    b.leaves.insert(b.leaves.end(), a.leaves.begin(), a.leaves.end());
    // Each merge puts every leaf under it one level deeper.
    for (int leaf : b.leaves) ++depth[leaf];
  }
  uint64_t cost = 0;
  int longest = 0;
  for (size_t s = 0; s <= f.size(); ++s) {
    // The cost weights each depth by its frequency; the extra symbol has frequency 1.
    cost += (s < f.size() ? f[s] : 1) * static_cast<uint64_t>(depth[s]);
    longest = std::max(longest, depth[s]);
  }
  return {cost, longest};
}

struct Code {
  std::vector<int> lengths;  // by symbol, 0 when unused
  double kraft = 0;
};

Code Lengths(const HuffmanTable& table, int symbol_count) {
  Code code;
  code.lengths.assign(symbol_count, 0);
  int i = 0;
  for (int length = 1; length <= 16; ++length) {
    for (int n = 0; n < table.counts[length - 1]; ++n, ++i) {
      code.lengths[table.symbols[i]] = length;
      // The Kraft sum adds 2^-length for each code, so a complete code sums to 1.
      code.kraft += std::ldexp(1.0, -length);
    }
  }
  return code;
}

TEST(BuildOptimalTableTest, OneSymbolGetsOneBit) {
  unsigned int frequencies[12] = {};
  frequencies[5] = 40;
  unsigned char symbols[256];
  HuffmanTable table{{}, symbols, 0};
  BuildOptimalTable(&table, frequencies, 12);
  EXPECT_EQ(table.symbol_count, 1);
  // One symbol gets a single 1-bit code, and the other 1-bit code stays unused.
  EXPECT_EQ(table.counts[0], 1);
  EXPECT_EQ(symbols[0], 5);
}

TEST(BuildOptimalTableTest, ValidCodesOfAtMost16Bits) {
  // A fixed seed keeps the random cases the same on every run.
  std::mt19937 rng(3);
  std::vector<std::vector<unsigned int>> cases;
  // Fibonacci frequencies force lengths beyond 16 before limiting.
  std::vector<unsigned int> fib(256, 0);
  unsigned int a = 1, b = 1;
  for (int s = 0; s < 30; ++s) {
    fib[s * 7] = a;
    const unsigned int c = a + b;
    a = b;
    b = c;
  }
  cases.push_back(fib);
  for (int n = 0; n < 50; ++n) {
    std::vector<unsigned int> f(n % 2 ? 12 : 256);
    for (unsigned int& v : f) v = rng() % 4 == 0 ? rng() % 100000 : 0;
    // Ensures at least one used symbol in every case.
    f[rng() % f.size()] += 1;
    cases.push_back(f);
  }
  for (size_t c = 0; c < cases.size(); ++c) {
    const std::vector<unsigned int>& f = cases[c];
    unsigned char symbols[256];
    HuffmanTable table{{}, symbols, 0};
    BuildOptimalTable(&table, f.data(), static_cast<int>(f.size()));
    const Code code = Lengths(table, static_cast<int>(f.size()));
    int used = 0;
    uint64_t cost = 0;
    for (size_t s = 0; s < f.size(); ++s) {
      EXPECT_EQ(f[s] != 0, code.lengths[s] != 0) << c << " symbol " << s;
      used += f[s] != 0;
      cost += static_cast<uint64_t>(f[s]) * code.lengths[s];
    }
    EXPECT_EQ(table.symbol_count, used);
    // A complete code less the reserved symbol's one code of 1 to 16 bits,
    // so the all-ones code is never used.
    const double gap = 1.0 - code.kraft;
    int exponent = 0;
    // frexp returning exactly 0.5 means the gap is 2^(exponent - 1). With exponent between -15 and
    // 0, the gap is one missing code of 1 to 16 bits.
    EXPECT_EQ(std::frexp(gap, &exponent), 0.5) << c;
    EXPECT_GE(exponent, -15) << c;
    EXPECT_LE(exponent, 0) << c;
    const std::pair<uint64_t, int> textbook = TextbookHuffman(f);
    // The cost bounds hold only when the unlimited-length reference needs no more than 16 bits.
    if (textbook.second <= 16) {
      // An optimal code, less the reserved symbol's code of 1 to 16 bits.
      EXPECT_LE(cost, textbook.first - 1) << c;
      // The reference includes the extra symbol at frequency 1 and depth 1 to 16, so subtracting 1
      // and 16 brackets the expected cost.
      EXPECT_GE(cost, textbook.first - 16) << c;
    }
  }
}

}  // namespace
