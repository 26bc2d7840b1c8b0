#include "vision/human_sensing/tsn/gabor_features.h"

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/human_sensing/tsn/tsn_test_util.h"

namespace human_sensing {
namespace tsn {
namespace gabor_features_test {
namespace {

double Wrap(double v) { return std::remainder(v, 2 * MathUtil::kPi); }

// A smooth periodic texture of a 64-pixel period (so that it tiles the
// patch seamlessly), shifted by (sx, sy) whole pixels.
struct Texture {
  Texture(int sx, int sy);
  ResizableByteImage image;
};

Texture::Texture(int sx, int sy) {
  image.Resize(64, 64);
  const double w = 2 * MathUtil::kPi / 64;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      const double px = x - sx, py = y - sy;
      const double v = 128 + 40 * std::cos(w * (3 * px + 2 * py) + 0.3) +
                       30 * std::sin(w * (5 * px - 4 * py) + 1.1) +
                       25 * std::cos(w * (-2 * px + 7 * py) + 2.0) +
                       15 * std::sin(w * (9 * px + 6 * py));
      image.Data()[y * 64 + x] = static_cast<uint8_t>(std::lrint(v));
    }
  }
}

class GaborFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(extractor_.Initialize(GaborFeatureExtractorProto(), 64).ok());
  }

  std::vector<PolarComplexNumber> Jet(const Texture& texture, float x, float y) {
    return Jet(texture.image, x, y);
  }
  std::vector<PolarComplexNumber> Jet(const ByteImage& image, float x, float y) {
    ResizableByteImage patch(image.Width(), image.Height(), image.Data());
    EXPECT_TRUE(extractor_.CreateDupImagePyramid(&patch, &pyramid_));
    std::vector<PolarComplexNumber> jet(extractor_.kernel_count());
    extractor_.ExtractGaborJets(pyramid_, x, y, jet.data(), &scratch_);
    return jet;
  }

  GaborFeatureExtractor extractor_;
  DupImagePyramid pyramid_;
  GaborScratch scratch_;
};

TEST_F(GaborFeaturesTest, DefaultBank) {
  ASSERT_EQ(extractor_.kernel_count(), 24);
  EXPECT_EQ(extractor_.levels(), 3);
  EXPECT_EQ(extractor_.directions(), 8);
  EXPECT_EQ(extractor_.max_shrink(), 1);
  const int sizes[3] = {23, 45, 31}, shrinks[3] = {0, 0, 1};
  const float waves[3] = {2.0f, 1.0f, 0.5f};
  for (int i = 0; i < 24; ++i) {
    const GaborKernel& k = extractor_.kernel(i);
    const int level = i / 8, direction = i % 8;
    EXPECT_EQ(k.size(), sizes[level]) << i;
    EXPECT_EQ(k.shrink(), shrinks[level]) << i;
    EXPECT_NEAR(k.u(), waves[level] * std::cos(direction * MathUtil::kPi / 8), 1e-6);
    EXPECT_NEAR(k.v(), waves[level] * std::sin(direction * MathUtil::kPi / 8), 1e-6);
    // No response to a constant window.
    EXPECT_EQ(std::accumulate(k.real().begin(), k.real().end(), 0), 0) << i;
    EXPECT_EQ(std::accumulate(k.imaginary().begin(), k.imaginary().end(), 0), 0) << i;
  }
}

TEST_F(GaborFeaturesTest, KernelValuesFollowTheEnvelopeTimesTheWave) {
  // Wave vector (2, 0), sigma 4: centre value m = 2^23 / 23^2 = 15857.
  // Value at (x, y) before the mean is removed: (2h/g) exp(-(x^2+y^2) h/g)
  // cos(u x + v y) with h = 4, g = 32; column c holds x = 11 - c.
  const GaborKernel& k = extractor_.kernel(0);
  const int n = 23, half = 11;
  const std::vector<int16_t>& real = k.real();
  EXPECT_NEAR(real[half * n + half], 15857, 2);
  double mean = 0;
  for (int r = 0; r < n; ++r) {
    for (int c = 0; c < n; ++c) {
      const double x = half - c, y = r - half;
      mean += 0.25 * std::exp(-(x * x + y * y) / 8) * std::cos(2 * x) / (n * n);
    }
  }
  const double centre = 0.25 - mean;
  for (const int c : {half + 1, half + 3, half - 2}) {
    const double x = half - c;
    const double value = 0.25 * std::exp(-x * x / 8) * std::cos(2 * x) - mean;
    EXPECT_NEAR(real[half * n + c], value / centre * 15857, 1.5) << c;
    EXPECT_NEAR(k.scale() * real[half * n + c], value, 1e-4 * centre);
  }
  // The imaginary part is odd: sin(2x) changes sign with x.
  EXPECT_EQ(k.imaginary()[half * n + half + 2], -k.imaginary()[half * n + half - 2]);
  EXPECT_EQ(k.imaginary()[half * n + half], 0);
}

TEST_F(GaborFeaturesTest, ConstantPatchGivesZeroJets) {
  ResizableByteImage flat;
  flat.Resize(64, 64);
  std::fill(flat.Data(), flat.Data() + 64 * 64, 200);
  for (const auto& jet : {Jet(flat, 10, 20), Jet(flat, 63.4f, 0.2f)}) {
    for (const PolarComplexNumber& c : jet) EXPECT_EQ(c.magnitude, 0.0f);
  }
}

TEST_F(GaborFeaturesTest, JetsAreUnitAndIdenticalJetsAgree) {
  const std::vector<PolarComplexNumber> jet = Jet(Texture(0, 0), 30, 17);
  double sum = 0;
  for (const PolarComplexNumber& c : jet) sum += c.magnitude * c.magnitude;
  EXPECT_NEAR(sum, 1, 1e-5);
  float dx = 1, dy = 1;
  EXPECT_NEAR(extractor_.ComputeDisparity(jet.data(), jet.data(), &dx, &dy), 1, 1e-5);
  EXPECT_EQ(dx, 0);
  EXPECT_EQ(dy, 0);
}

TEST_F(GaborFeaturesTest, PointsAreTakenAtTheNearestWrappedPixelWithPhaseCorrection) {
  const std::vector<PolarComplexNumber> at0 = Jet(Texture(0, 0), 0, 5);
  struct Case {
    float x;
    double dx;  // the offset from pixel 0 that the phase corrects for
  };
  for (const Case c : {Case{-0.4f, -0.4}, Case{64.2f, 64.2}, Case{0.3f, 0.3}}) {
    const std::vector<PolarComplexNumber> jet = Jet(Texture(0, 0), c.x, 5);
    for (int i = 0; i < 24; ++i) {
      EXPECT_NEAR(jet[i].magnitude, at0[i].magnitude, 1e-6) << c.x;
      const double expected = at0[i].phase + c.dx * extractor_.kernel(i).u();
      EXPECT_NEAR(Wrap(jet[i].phase - expected), 0, 2e-3) << c.x << " kernel " << i;
    }
  }
  // On the halved patch, pixels 0 and 1 share a window; the phase tables
  // put them half a pixel either side of its centre. (The magnitudes agree
  // up to the normalisation of the whole jet.)
  const std::vector<PolarComplexNumber> at1 = Jet(Texture(0, 0), 1, 5);
  const float ratio = at1[16].magnitude / at0[16].magnitude;
  for (int i = 16; i < 24; ++i) {
    EXPECT_NEAR(at1[i].magnitude, ratio * at0[i].magnitude, 1e-6);
    EXPECT_NEAR(Wrap(at1[i].phase - at0[i].phase - extractor_.kernel(i).u()), 0, 2e-3) << i;
  }
}

TEST_F(GaborFeaturesTest, DisparityFindsTheShiftOfATexture) {
  // The texture moved by (2, -1): the feature under point p of the first
  // patch lies at p + (2, -1) in the second. Each estimate moves the point
  // part of the way (the texture's frequencies are not the kernels'); a few
  // rounds, as the flow runs them, find it.
  const std::vector<PolarComplexNumber> a = Jet(Texture(0, 0), 30, 30);
  float x = 30, y = 30, similarity = 0;
  for (int round = 0; round < 4; ++round) {
    const std::vector<PolarComplexNumber> b = Jet(Texture(2, -1), x, y);
    float dx, dy;
    similarity = extractor_.ComputeDisparity(a.data(), b.data(), &dx, &dy);
    if (round == 0) {
      EXPECT_GT(dx, 1);
      EXPECT_LT(dy, -0.5);
    }
    x += dx;
    y += dy;
  }
  EXPECT_NEAR(x, 32, 0.1);
  EXPECT_NEAR(y, 29, 0.1);
  EXPECT_GT(similarity, 0.95f);
}

TEST(PolarComplexNumberTest, FromCartesian) {
  PolarComplexNumber c;
  EXPECT_FLOAT_EQ(c.FromCartesian(3, -4), 25);
  EXPECT_FLOAT_EQ(c.magnitude, 5);
  EXPECT_NEAR(c.phase, std::atan2(-4.0, 3.0), 2e-4);
  for (const double angle : {0.0, 0.5, 1.5, 2.5, 3.1, -0.2, -1.7, -3.0}) {
    c.FromCartesian(static_cast<float>(2 * std::cos(angle)), static_cast<float>(2 * std::sin(angle)));
    EXPECT_NEAR(c.phase, angle, 2e-4) << angle;
  }
  EXPECT_EQ(c.FromCartesian(0, 0), 0);
  EXPECT_EQ(c.magnitude, 0);
}

TEST(GaborFeatureExtractorTest, RefusesMalformedBanks) {
  struct Case {
    int levels, directions;
    float wave, factor, sigma, extent;
    int max_size;
  };
  const Case cases[] = {
      {0, 8, 2, 0.5f, 4, 10, 64},     {3, 0, 2, 0.5f, 4, 10, 64},    {3, -1, 2, 0.5f, 4, 10, 64},
      {100, 100, 2, 0.5f, 4, 10, 64}, {3, 8, 0, 0.5f, 4, 10, 64},    {3, 8, 2, -0.5f, 4, 10, 64},
      {3, 8, 2, 0.5f, 0, 10, 64},     {3, 8, 2, 0.5f, NAN, 10, 64},  {3, 8, 2, 0.5f, 4, 0, 64},
      {3, 8, INFINITY, 0.5f, 4, 10, 64}, {3, 8, 2, 0.5f, 4, 10, 4},  {3, 8, 2, 0.5f, 4, 10, 5000},
      {200, 1, 2, 1e-30f, 4, 10, 64},  // the wave number vanishes at low levels
      {32, 32, 0.01f, 1, 4, 10, 1024},  // 1024 kernels of side 1023
  };
  for (const Case& c : cases) {
    GaborFeatureExtractorProto config;
    config.set_levels(c.levels);
    config.set_directions(c.directions);
    config.set_base_wave_number(c.wave);
    config.set_wave_number_factor(c.factor);
    config.set_sigma(c.sigma);
    config.set_kernel_size_factor(c.extent);
    GaborFeatureExtractor extractor;
    EXPECT_TRUE(util::IsInvalidArgument(extractor.Initialize(config, c.max_size)))
        << c.levels << " " << c.directions << " " << c.wave << " " << c.max_size;
    EXPECT_EQ(extractor.kernel_count(), 0);
  }
  GaborFeatureExtractor twice;
  ASSERT_TRUE(twice.Initialize(GaborFeatureExtractorProto(), 64).ok());
  EXPECT_TRUE(util::IsFailedPrecondition(twice.Initialize(GaborFeatureExtractorProto(), 64)));
}

TEST(GaborFeatureExtractorTest, PyramidsThatDoNotFitGiveZeroJets) {
  GaborFeatureExtractor extractor;
  ASSERT_TRUE(extractor.Initialize(GaborFeatureExtractorProto(), 64).ok());
  GaborScratch scratch;
  std::vector<PolarComplexNumber> jet(24);
  DupImagePyramid empty;
  extractor.ExtractGaborJets(empty, 3, 3, jet.data(), &scratch);
  for (const PolarComplexNumber& c : jet) EXPECT_EQ(c.magnitude, 0.0f);

  // A pyramid of a patch much smaller than the kernels.
  ResizableByteImage small(8, 8, Texture(0, 0).image.Data());
  DupImagePyramid pyramid;
  ASSERT_TRUE(extractor.CreateDupImagePyramid(&small, &pyramid));
  extractor.ExtractGaborJets(pyramid, NAN, 1e30f, jet.data(), &scratch);
  for (const PolarComplexNumber& c : jet) EXPECT_EQ(c.magnitude, 0.0f);

  ResizableByteImage none;
  EXPECT_FALSE(extractor.CreateDupImagePyramid(&none, &pyramid));
}

}  // namespace
}  // namespace gabor_features_test
}  // namespace tsn
}  // namespace human_sensing
