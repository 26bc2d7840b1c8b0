#include "util/jpeg/adaptive_quantization.h"

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "gtest/gtest.h"

namespace jpeg_internal {
namespace {

TEST(EvaluateQuantizersTest, AllZeroCoefficients) {
  // 1000 coefficients of magnitude 0..3 (bin centre 2).
  int counts[kHistogramSize] = {1000};
  float distortion[kCandidates], rate[kCandidates];
  const int q = 13;
  EvaluateQuantizers(counts, q, distortion, rate);
  auto at = [&](int w) { return w - q + kMaxDelta; };
  // W = 1: level 2, exact. W = 2: level 1, exact. W = 3: level 1, error 1.
  // W = 4: level 1, error 2. W >= 5: quantised to zero, error 2.
  EXPECT_EQ(distortion[at(1)], 0);
  EXPECT_EQ(rate[at(1)], 2000);
  EXPECT_EQ(distortion[at(2)], 0);
  EXPECT_EQ(rate[at(2)], 1000);
  EXPECT_EQ(distortion[at(3)], 1000);
  EXPECT_EQ(rate[at(3)], 1000);
  EXPECT_EQ(distortion[at(4)], 4000);
  EXPECT_EQ(rate[at(4)], 1000);
  for (int w = 5; w <= 25; ++w) {
    EXPECT_EQ(distortion[at(w)], 4000) << w;
    EXPECT_EQ(rate[at(w)], 0) << w;
  }
  // Quantisers below 1 are impossible.
  EvaluateQuantizers(counts, 3, distortion, rate);
  for (int d = -12; d <= -3; ++d) {
    EXPECT_EQ(distortion[d + kMaxDelta], FLT_MAX);
    EXPECT_EQ(rate[d + kMaxDelta], 0);
  }
}

TEST(EvaluateQuantizersTest, OneBin) {
  // 10 coefficients in bin 30 (centre 122) with quantiser 40: 122 / 40 rounds
  // to level 3 (error 2, 2 bits); with 50, level 2 (error 22, 2 bits).
  int counts[kHistogramSize] = {};
  counts[30] = 10;
  float distortion[kCandidates], rate[kCandidates];
  EvaluateQuantizers(counts, 45, distortion, rate);
  EXPECT_FLOAT_EQ(distortion[40 - 45 + kMaxDelta], 10 * 4);
  EXPECT_FLOAT_EQ(rate[40 - 45 + kMaxDelta], 20);
  EXPECT_FLOAT_EQ(distortion[50 - 45 + kMaxDelta], 10 * 22 * 22);
  EXPECT_FLOAT_EQ(rate[50 - 45 + kMaxDelta], 20);
}

// A histogram of Laplacian magnitudes whose spread falls with frequency.
struct Histogram {
  int bins[64][kHistogramSize] = {};
};

Histogram Laplacian(int blocks, unsigned seed) {
  Histogram h;
  std::mt19937 rng(seed);
  for (int p = 0; p < 64; ++p) {
    std::exponential_distribution<double> magnitude(1.0 / (300.0 / (1 + p / 4)));
    for (int n = 0; n < blocks; ++n) {
      const int a = static_cast<int>(magnitude(rng));
      if (a <= 511) ++h.bins[p][a >> 2];
    }
  }
  return h;
}

std::vector<unsigned char> Retuned(const Histogram& h, unsigned char q,
                                   int limit) {
  std::vector<unsigned char> quant(64, q);
  RetuneQuantizers(h.bins, quant.data(), limit);
  return quant;
}

TEST(RetuneQuantizersTest, LimitsAndMask) {
  const Histogram h = Laplacian(20000, 1);
  for (unsigned char q : {1, 5, 16, 60, 250}) {
    for (int limit : {12, 1, 0, -13}) {
      SCOPED_TRACE(testing::Message() << "q " << int{q} << " limit " << limit);
      const std::vector<unsigned char> quant = Retuned(h, q, limit);
      bool changed = false;
      for (int i = 0; i < 64; ++i) {
        const int delta = quant[i] - q;
        changed |= delta != 0;
        EXPECT_GE(quant[i], 1);
        EXPECT_GE(delta, -12);
        EXPECT_LE(delta, std::max(limit, 0));
        if (q == 5) {
          EXPECT_GE(delta, -4);
        }
        if (limit < -12) {
          EXPECT_EQ(delta, 0);
        }
      }
      // DC and the two lowest AC positions are never changed.
      EXPECT_EQ(quant[0], q);
      EXPECT_EQ(quant[1], q);
      EXPECT_EQ(quant[8], q);
      // Where coefficients survive quantisation, some quantiser moves.
      if (limit >= 0 && q >= 16 && q <= 60) {
        EXPECT_TRUE(changed);
      }
    }
  }
}

TEST(RetuneQuantizersTest, LimitAboveTwelveActsAsTwelve) {
  const Histogram h = Laplacian(20000, 2);
  for (unsigned char q : {3, 30, 200}) {
    EXPECT_EQ(Retuned(h, q, 13), Retuned(h, q, 12));
    EXPECT_EQ(Retuned(h, q, 1000), Retuned(h, q, 12));
  }
}

TEST(RetuneQuantizersTest, MaskAndSparsePositions) {
  const Histogram h = Laplacian(20000, 3);
  const uint64_t saved = FLAGS_jpeg_omit;
  FLAGS_jpeg_omit = ~uint64_t{0};
  EXPECT_EQ(Retuned(h, 40, 12), std::vector<unsigned char>(64, 40));
  FLAGS_jpeg_omit = saved;

  // Positions with too little data keep their quantiser: one coefficient in
  // a high bin.
  Histogram sparse;
  for (int p = 0; p < 64; ++p) sparse.bins[p][100] = 1;
  EXPECT_EQ(Retuned(sparse, 40, 12), std::vector<unsigned char>(64, 40));
}

}  // namespace
}  // namespace jpeg_internal
