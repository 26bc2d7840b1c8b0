// Inner products, the scaled addition and the special functions.
#include "vision/zendrik_legacy/ebs/InnerProduct.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/SpecialFunctions.h"

namespace inner_product_test {
namespace {

// The lane order written out from its description: four lanes over blocks of
// eight, the high half of a block added with the low half of the next, the
// reduction (L0 + L2) + (L1 + L3), then the rest in index order.
float laneOrderProduct(const float* aA, const float* bA, int n) {
  // Reference for the lane order: blocks is n rounded down to a multiple of 8, so n = 13 leaves
  // five products for the final loop.
  int blocks = n / 8 * 8;
  float lanes[4] = {0, 0, 0, 0};
  float previous[4] = {0, 0, 0, 0};
  for (int i = 0; i < blocks; i += 8) {
    for (int j = 0; j < 4; ++j) {
      float low = aA[i + j] * bA[i + j];
      lanes[j] = (lanes[j] + previous[j]) + low;
      previous[j] = aA[i + 4 + j] * bA[i + 4 + j];
    }
  }
  for (int j = 0; j < 4; ++j) lanes[j] = lanes[j] + previous[j];
  float sum = (lanes[0] + lanes[2]) + (lanes[1] + lanes[3]);
  for (int i = blocks; i < n; ++i) sum = sum + aA[i] * bA[i];
  return sum;
}

// Compares floats by bit pattern, so the order test needs exact equality and tells -0 from +0.
uint32 bitsOf(float valueA) {
  uint32 bits;
  memcpy(&bits, &valueA, sizeof(bits));
  return bits;
}

std::vector<float> wideRangeValues(int countA, uint32 seedA) {
  std::vector<float> values;
  uint32 state = seedA;
  for (int i = 0; i < countA; ++i) {
    // A linear congruential step; unsigned arithmetic wraps modulo 2^32.
    state = state * 1664525u + 1013904223u;
    float mantissa = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    // The top 24 bits give a mantissa in [-0.5, 0.5), and state % 24 - 12 an exponent from -12 to
    // 11, spreading magnitudes so that rounding depends on order.
    values.push_back(std::ldexp(mantissa, static_cast<int>(state % 24) - 12));
  }
  return values;
}

TEST(InnerProductTest, FloatProductFollowsTheLaneOrderBitForBit) {
  // One extra element in front makes the arrays unaligned as well.
  std::vector<float> a = wideRangeValues(41, 1);
  std::vector<float> b = wideRangeValues(41, 2);
  int differsFromIndexOrder = 0;
  for (int n = 0; n <= 40; ++n) {
    for (int offset : {0, 1}) {
      if (n + offset > 41) continue;
      const float* pa = a.data() + offset;
      const float* pb = b.data() + offset;
      float expected = laneOrderProduct(pa, pb, n);
      EXPECT_EQ(bitsOf(ebs_dotProduct_uSSE(pa, pb, n)), bitsOf(expected)) << n;
      float indexOrder = 0;
      // The plain index-order sum, counted when it differs from the lane order.
      for (int i = 0; i < n; ++i) indexOrder += pa[i] * pb[i];
      if (bitsOf(indexOrder) != bitsOf(expected)) ++differsFromIndexOrder;
    }
  }
  // The data are chosen so that the order matters.
  EXPECT_GT(differsFromIndexOrder, 10);
  // Aligned copies for the entry that expects arrays aligned to 16 bytes.
  alignas(16) float x[16];
  alignas(16) float y[16];
  for (int i = 0; i < 16; ++i) {
    x[i] = a[i];
    y[i] = b[i];
  }
  EXPECT_EQ(bitsOf(ebs_dotProduct_SSE(x, y, 16)), bitsOf(laneOrderProduct(x, y, 16)));
  EXPECT_EQ(ebs_dotProduct_uSSE(x, y, 0), 0.0f);
  // A negative size gives 0, like zero.
  EXPECT_EQ(ebs_dotProduct_uSSE(x, y, -3), 0.0f);
}

TEST(InnerProductTest, IntegerProductsWrapModulo2To32) {
  std::vector<int16> minimum(8, -32768);
  // Eight products of 2^30 sum to 2^33, which is 0 modulo 2^32.
  EXPECT_EQ(ebs_dotProduct_uSSE2(minimum.data(), minimum.data(), 8), 0);
  std::vector<int8> a(20, 127);
  std::vector<int8> b(20, -128);
  // 20 times 127 times -128 is -325120; the kernel takes one round of sixteen and four tail
  // elements.
  EXPECT_EQ(ebs_dotProduct_uSSE2(a.data(), b.data(), 20), -325120);
  EXPECT_EQ(ebs_dotProduct(a.data(), b.data(), 20), -325120);
  // Every length and offset against the exact sum modulo 2^32.
  std::vector<int16> s(50);
  std::vector<int8> t(50);
  for (int i = 0; i < 50; ++i) {
    s[i] = static_cast<int16>(i * 1311 - 32000);
    t[i] = static_cast<int8>(i * 37 - 100);
  }
  for (int n = 0; n <= 49; ++n) {
    int64 exact16 = 0;
    int64 exact8 = 0;
    for (int i = 0; i < n; ++i) {
      // Pairs s[i+1] with s[i], so one pointer is misaligned, and lengths 0 to 49 reach double
      // groups, a single group and every tail length.
      exact16 += static_cast<int64>(s[i + 1]) * s[i];
      exact8 += static_cast<int64>(t[i + 1]) * t[i];
    }
    EXPECT_EQ(ebs_dotProduct_uSSE2(s.data() + 1, s.data(), n),
              static_cast<int32>(static_cast<uint32>(exact16)))
        << n;
    EXPECT_EQ(ebs_dotProduct_uSSE2(t.data() + 1, t.data(), n),
              static_cast<int32>(static_cast<uint32>(exact8)))
        << n;
  }
  const int16* rows[2] = {s.data(), s.data() + 10};
  int32 out[3] = {7, 7, 7};
  ebs_dotProduct(rows, s.data() + 20, 17, 2, out);
  EXPECT_EQ(out[0], ebs_dotProduct_uSSE2(s.data(), s.data() + 20, 17));
  EXPECT_EQ(out[1], ebs_dotProduct_uSSE2(s.data() + 10, s.data() + 20, 17));
  // With countA = 2 the third slot keeps its 7.
  EXPECT_EQ(out[2], 7);
}

TEST(InnerProductTest, OtherProductsRunInIndexOrder) {
  const double d[4] = {1e17, 1, -1e17, 1};
  // In index order 1e17 + 1 rounds to 1e17, the -1e17 cancels it and the last 1 remains, giving
  // exactly 1.
  EXPECT_EQ(ebs_dotProduct(d, std::vector<double>(4, 1.0).data(), 4), 1.0);  // 1e17 + 1 loses the 1
  const ebs_Complex a[2] = {ebs_Complex(1, 2), ebs_Complex(0, 1)};
  const ebs_Complex b[2] = {ebs_Complex(3, 4), ebs_Complex(0, 1)};
  // (1+2i)(3+4i) = -5+10i and i times i = -1, summed without conjugate.
  EXPECT_EQ(ebs_dotProduct(a, b, 2), ebs_Complex(-5 - 1, 10));
  const ebs_AbsPhase p[2] = {ebs_AbsPhase(2, ebs_Phase(5)), ebs_AbsPhase(3, ebs_Phase(9))};
  // 4 + 9 from the magnitudes; the phases play no part.
  EXPECT_EQ(ebs_absCorrelation(p, p, 2), 13.0f);
  const float f[3] = {1e8f, 1, -1e8f};
  const float one[3] = {1, 1, 1};
  const float* rows[1] = {f};
  float out = 0;
  ebs_dotProduct(rows, one, 3, 1, &out);
  // 1e8 + 1 rounds to 1e8 in float, so index order ends at exactly 0.
  EXPECT_EQ(out, 0.0f);
}

TEST(InnerProductTest, VecAddUpdatesExactlyNElements) {
  std::vector<float> source(16, 2.0f);
  std::vector<float> target(16, 1.0f);
  ebs_vecAdd_uSSE(source.data(), 0.5f, target.data(), 13);
  // 1 + 0.5 * 2 = 2 for the first 13, one block of eight plus five tail elements; the last three
  // stay 1.
  for (int i = 0; i < 16; ++i) EXPECT_EQ(target[i], i < 13 ? 2.0f : 1.0f) << i;
}

TEST(SpecialFunctionsTest, LanczosSeriesAndIncompleteBeta) {
  // The expected values carry the series' small offset from the exact ln gamma values, 0 at 1 and
  // 2 and ln 9! at 10.
  EXPECT_NEAR(ebs_lngamma(1), -1.2e-5, 3e-6);
  EXPECT_NEAR(ebs_lngamma(2), -1.9e-5, 3e-6);
  EXPECT_NEAR(ebs_lngamma(10), std::log(362880.0) - 3e-5, 1e-5);
  EXPECT_EQ(ebs_ibeta(0, 2, 3), 0.0f);
  // At x = 0 the log form returns -1e10 rather than minus infinity.
  EXPECT_EQ(ebs_lnibeta(0, 2, 3), -1e10f);
  EXPECT_EQ(ebs_ibeta(1, 2, 3), 1.0f);
  // I_0.3(2, 3) = 6 (.09)(.49) + 4 (.027)(.7) + .0081 = .3483.
  EXPECT_NEAR(ebs_ibeta(0.3f, 2, 3), 0.3483f, 1e-5);
  // With a = b the function is symmetric, so I_0.5 = 0.5.
  EXPECT_NEAR(ebs_ibeta(0.5f, 2, 2), 0.5f, 1e-5);
  // Below the reflection threshold: I_0.1(2, 3) = 1 - .9^4 - 4 (.1)(.9)^3 = .0523.
  EXPECT_NEAR(ebs_ibeta(0.1f, 2, 3), 0.0523f, 1e-5);
}

TEST(SpecialFunctionsTest, SafeLog2AcceptsPowersOfTwoOnly) {
  EXPECT_EQ(ebs_safeLog2(1), 0);
  EXPECT_EQ(ebs_safeLog2(64), 6);
  EXPECT_EQ(ebs_safeLog2(1 << 30), 30);
  struct Case {
    int32 width;
    const char* message;
  };
  const Case cases[] = {
      {0, "ert_RangeError int32 ebs_safeLog2( int32 widthA ): widthA = 0 <= 0"},
      {-8, "ert_RangeError int32 ebs_safeLog2( int32 widthA ): widthA = -8 <= 0"},
      {48, "ert_RangeError int32 ebs_safeLog2( int32 widthA ): widthA = 48 is not power of 2"},
  };
  for (const Case& c : cases) {
    try {
      ebs_safeLog2(c.width);
      FAIL() << c.width;
    } catch (const ert_RangeError& error) {
      // The message starts with the error's class name, then the signature and the reason.
      EXPECT_STREQ(error.msg(), c.message);
    }
  }
}

}  // namespace
}  // namespace inner_product_test
