// Spatial Gabor kernels and jets computed at single points of a pyramid.
#include "vision/zendrik_legacy/egc/SpcTrafo.h"

#include <cmath>
#include <functional>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egc/ClassRegistry.h"
#include "vision/zendrik_legacy/egc/Disp.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"

namespace spc_trafo_test {
namespace {

using ::testing::HasSubstr;

class SpcTrafoTest : public testing::Test {
 protected:
  // egc_init runs once before any test of the suite, so the classes that the records and
  // assignments below name are known when the tests run.
  static void SetUpTestSuite() { egc_init(); }
};

// A pyramid of the given depth over a byte image with pixel (x, y) =
// valueA(x, y).
eim_PyramidalImage pyramidOf(int32 widthA, int32 heightA, int32 depthA,
                             const std::function<int32(int32, int32)>& valueA) {
  eim_ByteImage image(widthA, heightA, true);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      // Pixels are stored row by row, and the offset is computed in 64 bits so that wide images
      // index without int32 overflow.
      image.pixels()[static_cast<int64>(y) * widthA + x] = static_cast<uint8>(valueA(x, y));
    }
  }
  eim_PyramidalImage pyramid;
  pyramid.depth(depthA);
  pyramid.baseImage(image);
  return pyramid;
}

// One Gabor kernel of wave vector kA.
egc_GaborParam oneKernel(const ets_Float2DVec& kA, float sigmaA = 4.63f, float precisionA = 6) {
  egc_GaborParam param;
  param.kernels(1);
  param.kernel(0, kA, sigmaA, precisionA);
  return param;
}

// The angle from phase a to phase b, in radians within (-pi, pi].
double phaseGap(const ebs_Phase& aA, double radiansA) {
  // egc_PHASE_TO_RADIAN turns the jet's phase units into radians; std::remainder then removes
  // whole turns, so a raw gap of 2 pi - 0.01 becomes -0.01 and can be compared with 0.
  double gap = aA.phaseE * egc_PHASE_TO_RADIAN - radiansA;
  gap = std::remainder(gap, 2 * M_PI);
  return gap;
}

TEST_F(SpcTrafoTest, KernelsMoveToTheCoarsestWellSampledLevel) {
  struct {
    float length;
    int32 level;
  } const cases[] = {{1.4f, 0}, {0.5f, 1}, {0.05f, 3}};
  for (const auto& c : cases) {
    egc_SpcKernel kernel;
    kernel.create(ets_Float2DVec(c.length, 0), 4.63f, 6, 256, 3);
    EXPECT_EQ(kernel.level(), c.level) << c.length;
    EXPECT_EQ(kernel.side() % 2, 1) << c.length;
    // There is one phase entry per level-0 offset inside a coarse pixel, so a kernel at level 3
    // has 8 entries.
    EXPECT_EQ(kernel.xPhaseArr().size(), 1 << c.level);
  }
  egc_SpcKernel kernel;
  kernel.create(ets_Float2DVec(1.4f, 0), 4.63f, 6, 64, 3);
  EXPECT_EQ(kernel.side(), 23);
  kernel.create(ets_Float2DVec(0.05f, 0), 4.63f, 6, 64, 3);
  EXPECT_EQ(kernel.level(), 3);
  EXPECT_EQ(kernel.side(), 7);  // capped below the 8-pixel level width
  kernel.create(ets_Float2DVec(1.4f, 0), 4.63f, 0.2f, 64, 3);
  // A precision of 0.2 shrinks the window to its single centre coefficient.
  EXPECT_EQ(kernel.side(), 1);

  kernel.create(ets_Float2DVec(0.3f, 0.4f), 4.63f, 6, 64, 0);
  for (const eim_ShortImage* part : {&kernel.real(), &kernel.imaginary()}) {
    int64 sum = 0;
    for (int32 p = 0; p < part->size(); ++p) sum += part->pixels()[p];
    EXPECT_LT(std::abs(sum), part->size());  // zero mean up to truncation
  }
  const int32 side = kernel.side();
  const int32 centre = kernel.real().pixels()[(side / 2) * side + side / 2];
  const int32 quantum = std::min(8388608 / (side * side), 32767);
  EXPECT_NEAR(centre, quantum, 1);

  // A window far smaller than the wavelength and the envelope: after the
  // mean is removed the centre is small and the imaginary parts saturate.
  kernel.create(ets_Float2DVec(0.1f, 0), 10, 0.02f, 64, 0);
  ASSERT_EQ(kernel.side(), 3);
  // In the 3 x 3 window, index 3 is offset (u, v) = (-1, 0) and index 5 is (+1, 0). With theta =
  // -k.x u = +0.1 and -0.1, the imaginary parts have opposite signs and clip at the two ends of
  // the int16 range.
  const int16* imaginary = kernel.imaginary().pixels();
  EXPECT_EQ(imaginary[3], 32767);
  EXPECT_EQ(imaginary[5], -32768);
}

TEST_F(SpcTrafoTest, KernelArgumentsAreChecked) {
  egc_SpcKernel kernel;
  EXPECT_EQ(ebs_errorOf([&] { kernel.create(ets_Float2DVec(1, 0), 0, 6, 64, 0); }),
            "ert_RangeError void egc_SpcKernel::create( const ets_Float2DVec&, float sigmaA, "
            "float, int32, int32 ): sigma^2 = 0 (approx)");
  EXPECT_THAT(ebs_errorOf([&] { kernel.create(ets_Float2DVec(0, 0), 4.63f, 6, 64, 3); }),
              HasSubstr("k^2 = 0 (approx)"));
  EXPECT_THAT(ebs_errorOf([&] { kernel.create(ets_Float2DVec(1, 0), 4.63f, 6, 0, 0); }),
              HasSubstr("improper value of imageWidthA: 0"));
  // A 4-pixel image has no pixel at level 3.
  EXPECT_THAT(ebs_errorOf([&] { kernel.create(ets_Float2DVec(0.05f, 0), 4.63f, 6, 4, 3); }),
              HasSubstr("imageWidthA 4 has no pixel at level 3"));
  // The failed build keeps the requested level 3, and the side stays 0 because no build of this
  // kernel has succeeded yet.
  EXPECT_EQ(kernel.level(), 3);
  EXPECT_EQ(kernel.side(), 0);
  // 1e-30 squared underflows to 0, so the wave-vector check raises before the huge maxLevel
  // matters.
  EXPECT_THAT(ebs_errorOf([&] { kernel.create(ets_Float2DVec(1e-30f, 0), 4.63f, 6, 64, 1 << 30); }),
              HasSubstr("k^2 = 0"));

  EXPECT_THAT(ebs_errorOf([&] { ebs_recordOf(kernel, esm_IO_ASCII); }),
              HasSubstr("egc_SpcKernel::write( esm_OutStream& ) const: function is not available"));
  egc_SpcTrafo trafo;
  // The record header is read first; read itself then raises.
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(trafo, "egc_SpcTrafo ", esm_IO_ASCII); }),
            "ert_NotImplementedError esm_InStream& egc_SpcTrafo::read( esm_InStream& ): function "
            "is not available");
  // The ebs_Object assignment accepts only egc_SpcTrafo and its derived classes, so a kernel is
  // refused.
  EXPECT_EQ(ebs_errorOf([&] { trafo = static_cast<const ebs_Object&>(kernel); }),
            "ert_Error ebs_Object& egc_SpcTrafo::operator=( const ebs_Object& objectA ): cannot "
            "convert class 'egc_SpcKernel&' into 'egc_SpcTrafo&'");
}

// On a plane wave 128 + 100 cos(k.x x - k.y y) the response of kernel k at
// a point p has the phase k.x p.x - k.y p.y.
TEST_F(SpcTrafoTest, PhasesFollowAPlaneWave) {
  // Every wave has a whole number of periods across the 64-pixel image, so the periodic wrap
  // continues the wave without a seam.
  const double step = 2 * M_PI / 64;
  // The lengths are about 1.374, 0.491, 0.555 and 0.931, which puts the kernels at levels 0, 1, 1
  // and 0. Both the level-0 path and the coarse-level path with phase tables are therefore
  // checked.
  const ets_Float2DVec waves[] = {{static_cast<float>(14 * step), 0},
                                  {static_cast<float>(5 * step), 0},
                                  {static_cast<float>(4 * step), static_cast<float>(-4 * step)},
                                  {static_cast<float>(3 * step), static_cast<float>(9 * step)}};
  for (const ets_Float2DVec& k : waves) {
    const eim_PyramidalImage pyramid = pyramidOf(64, 64, 4, [&](int32 x, int32 y) {
      // The image has y pointing down and the wave vectors have y pointing up, which is why the
      // phase is k.x x - k.y y.
      return static_cast<int32>(std::lround(128 + 100 * std::cos(k.xE * x - k.yE * y)));
    });
    egc_SpcTrafo trafo;
    trafo.create(oneKernel(k), 64, 3);
    // (1, 62) puts windows across the bottom and left edges, and the fractional points check the
    // sub-pixel phase shift.
    for (const ets_Float2DVec& p :
         {ets_Float2DVec(20, 30), ets_Float2DVec(1, 62), ets_Float2DVec(33, 7),
          ets_Float2DVec(20.25f, 30.5f), ets_Float2DVec(10.75f, 40.375f)}) {
      const egc_APhCue& jet = trafo.cue(p.xE, p.yE, pyramid, -1);
      EXPECT_NEAR(phaseGap(jet[0].phaseE, k.xE * p.xE - k.yE * p.yE), 0, 0.05)
          << k.xE << "," << k.yE << " at " << p.xE << "," << p.yE << " level "
          << trafo.kernel(0).level();
      // With a single kernel, the normalised jet always has magnitude 1.
      EXPECT_NEAR(jet[0].absE, 1.0f, 1e-6f);
    }
  }
}

TEST_F(SpcTrafoTest, PositionsWrapAndIntegerPositionsKeepTheirPhases) {
  egc_GaborParam param;
  // The set has 3 x 4 = 12 kernels.
  param.create(3, 4, 1.4, 0.5, 4.63, 6);
  const eim_PyramidalImage pyramid =
      pyramidOf(64, 64, 3, [](int32 x, int32 y) { return (x * 37 + y * 11 + x * y) % 251; });
  egc_SpcTrafo trafo;
  trafo.create(param, 64, 2);
  const egc_APhCue atEdge = trafo.cue(63, 5, pyramid, 0, 12, -1);
  // x = -1 wraps to column 63, so every response matches the edge pixel exactly.
  const egc_APhCue wrapped = trafo.cue(-1, 5, pyramid, 0, 12, -1);
  for (int32 j = 0; j < 12; ++j) {
    EXPECT_EQ(wrapped[j].absE, atEdge[j].absE) << j;
    EXPECT_EQ(wrapped[j].phaseE, atEdge[j].phaseE) << j;
  }
  const egc_APhCue whole = trafo.cue(10, 12, pyramid, 0, 12, -1);
  // At a whole-pixel position no phase shift is applied, so the phases equal the integer cue's.
  // The magnitudes are scaled so that their squares sum to 1.
  const egc_APhCue normalised = trafo.cue(10.0f, 12.0f, pyramid, -1);
  float norm = 0;
  for (int32 j = 0; j < 12; ++j) {
    EXPECT_EQ(normalised[j].phaseE, whole[j].phaseE) << j;
    norm += normalised[j].absE * normalised[j].absE;
  }
  EXPECT_NEAR(norm, 1.0f, 1e-5f);

  // Only kernels 4 to 7 are filled; kernels 3 and 8, just outside the range, stay 0.
  const egc_APhCue range = trafo.cue(10, 12, pyramid, 4, 4, -1);
  EXPECT_EQ(range[3].absE, 0.0f);
  EXPECT_EQ(range[8].absE, 0.0f);
  EXPECT_EQ(range[5].absE, whole[5].absE);
  float magnitudes[4];
  // (10.2, 11.8) rounds to the pixel (10, 12), so the magnitudes equal those of the whole jet
  // there.
  trafo.getAbsValues(magnitudes, pyramid, 10.2f, 11.8f, 4, 4);
  for (int32 j = 0; j < 4; ++j) EXPECT_FLOAT_EQ(magnitudes[j], whole[4 + j].absE) << j;

  // 10 + 4 = 14 runs past the 12 kernels.
  EXPECT_THROW(trafo.cue(10, 12, pyramid, 10, 4, -1), ert_RangeError);
  EXPECT_THROW(trafo.cue(10, 12, pyramid, 0, 12, 0), ert_RangeError);  // no cache row
  egc_SpcTrafo copy;
  // The copy compares equal because class and width match. It has no jet, however, so computing a
  // jet raises until create() is called.
  copy = trafo;
  EXPECT_TRUE(copy == trafo);
  EXPECT_EQ(copy.kernel(11).level(), trafo.kernel(11).level());
  EXPECT_THAT(ebs_errorOf([&] { copy.cue(10, 12, pyramid, 0, 12, -1); }),
              HasSubstr("the transform has not been created"));
  // The kernel windows do not fit an 8 x 8 image, so copying the section raises.
  const eim_PyramidalImage small = pyramidOf(8, 8, 3, [](int32, int32) { return 1; });
  EXPECT_THAT(ebs_errorOf([&] { trafo.cue(1, 1, small, 0, 12, -1); }),
              HasSubstr("dstImage must not be larger than srcImage"));
}

TEST_F(SpcTrafoTest, AFortyThousandPixelWideImageIndexesCorrectly) {
  auto pattern = [](int32 dxA, int32 yA) {
    // The pattern is nonzero only within 20 columns of the chosen centre. The two images therefore
    // look alike around the point, and any difference could only come from indexing far to the
    // right.
    return std::abs(dxA) <= 20 ? 60 + ((dxA + 20) * 7 + yA * 13) % 150 : 0;
  };
  const eim_PyramidalImage wide =
      pyramidOf(40000, 16, 1, [&](int32 x, int32 y) { return pattern(x - 35000, y); });
  const eim_PyramidalImage narrow =
      pyramidOf(64, 16, 1, [&](int32 x, int32 y) { return pattern(x - 32, y); });
  egc_GaborParam param;
  param.create(1, 4, 1.4, 0.5, 4.63, 2);
  egc_SpcTrafo wideTrafo;
  // maxLevel 0 keeps every kernel at level 0 of the one-level pyramids.
  wideTrafo.create(param, 40000, 0);
  egc_SpcTrafo narrowTrafo;
  narrowTrafo.create(param, 64, 0);
  const egc_APhCue expected = narrowTrafo.cue(32.25f, 8.0f, narrow, -1);
  const egc_APhCue& got = wideTrafo.cue(35000.25f, 8.0f, wide, -1);
  ASSERT_GT(expected[0].absE, 0.1f);
  for (int32 j = 0; j < 4; ++j) {
    EXPECT_EQ(got[j].absE, expected[j].absE) << j;
    EXPECT_EQ(got[j].phaseE, expected[j].phaseE) << j;
  }
}

TEST_F(SpcTrafoTest, CacheRowsKeepResponsesWithinACoarsePixel) {
  egc_GaborParam param;
  param.create(2, 2, 0.5, 0.5, 4.63, 6);  // levels 1 and 2
  auto texture = [](int32 shiftA) {
    return pyramidOf(64, 64, 3,
                     [=](int32 x, int32 y) { return (x * 29 + y * 17 + shiftA + x * y) % 253; });
  };
  const eim_PyramidalImage first = texture(0);
  const eim_PyramidalImage second = texture(90);
  egc_SpcTrafo trafo;
  trafo.create(param, 64, 2);
  ASSERT_EQ(trafo.kernel(0).level(), 1);
  trafo.numberOfCachedCues(2);
  EXPECT_EQ(trafo.numberOfCachedCues(), 2);
  // At level 1, pixels 20 and 21 both map to coarse pixel 10; at level 2 both map to 5. All window
  // positions in row 1 therefore stay the same for (21, 21).
  trafo.cue(20, 20, first, 0, 4, 1);
  // (21, 21) lies in the same coarse pixels: the cached responses of the
  // first image come back, with the phase correction of the new position.
  const egc_APhCue cached = trafo.cue(21, 21, second, 0, 4, 1);
  // Row -1 bypasses the cache, so this is a true computation on the first image for comparison.
  const egc_APhCue fresh = trafo.cue(21, 21, first, 0, 4, -1);
  for (int32 j = 0; j < 4; ++j) {
    EXPECT_EQ(cached[j].absE, fresh[j].absE) << j;
    EXPECT_EQ(cached[j].phaseE, fresh[j].phaseE) << j;
  }
  // After the reset, row 1 evaluates again, this time on the second image.
  trafo.resetCache(1);
  const egc_APhCue recomputed = trafo.cue(21, 21, second, 0, 4, 1);
  EXPECT_NE(recomputed[0].absE, cached[0].absE);
  // Row 0 has not been used, so (3, 3) differs from what it holds and is stored; the same position
  // asked again then matches.
  EXPECT_TRUE(trafo.evaluateCache(0, ets_Int2DVec(3, 3), 0));
  EXPECT_FALSE(trafo.evaluateCache(0, ets_Int2DVec(3, 3), 0));
  // Only rows 0 and 1 exist.
  EXPECT_THROW(trafo.evaluateCache(0, ets_Int2DVec(3, 3), 2), ert_RangeError);
  EXPECT_THROW(trafo.numberOfCachedCues(-1), ert_RangeError);
}

TEST_F(SpcTrafoTest, SectionsWrapPastTheRightAndBottomEdges) {
  const eim_PyramidalImage pyramid =
      pyramidOf(4, 3, 1, [](int32 x, int32 y) { return 10 * y + x; });
  egc_SpcTrafo trafo;
  trafo.copyImageSection(pyramid.image(0), 3, 2, 3, 2);
  const int16* s = trafo.section().pixels();
  // The 3 x 2 window from (3, 2) reads row 2 at columns 3, 0, 1 (23, 20, 21). It then wraps to row
  // 0 at the same columns (3, 0, 1).
  EXPECT_EQ(std::vector<int16>(s, s + 6), (std::vector<int16>{23, 20, 21, 3, 0, 1}));
  EXPECT_EQ(ebs_errorOf([&] { trafo.copyImageSection(pyramid.image(0), 0, 0, 5, 1); }),
            "ert_Error egc_SpcTrafo::copyImageSection(): dstImage must not be larger than "
            "srcImage");
  // The refused copy leaves the previous 3-wide section in place.
  EXPECT_EQ(trafo.section().width(), 3);
}

}  // namespace
}  // namespace spc_trafo_test
