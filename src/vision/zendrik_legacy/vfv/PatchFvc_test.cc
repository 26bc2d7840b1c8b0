// The pose-normalising patch creator.
#include "vision/zendrik_legacy/vfv/PatchFvc.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vfv/ClassRegistry.h"
#include "vision/zendrik_legacy/vfv/TestImages.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/FourierMap.h"
#include "vision/zendrik_legacy/vop/VecMap.h"

namespace vfv_patch_test {

// Class registries are set up once for the whole suite.
class VfvPatchTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vfv_init();
    vop_init();
  }
};

constexpr double kTestPi = 3.14159265358979323846;

// Eyes 40 apart; the mean of the nodes is (0, 5, 2.5).
egp_SpatialGraph patchRefGraph() {
  return egp_testGraph({{0, -20, -10, 0}, {1, 20, -10, 0}, {2, 0, 10, 10}, {3, 0, 20, 0}});
}

// The reference seen frontally, its mean at (xA, yA), turned in the image
// plane by rollA radians.
egp_SpatialGraph patchFace(float xA, float yA, double rollA) {
  egp_SpatialGraph graph = patchRefGraph();
  const double c = std::cos(rollA), s = std::sin(rollA);
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    ets_Float3DVec& p = graph.position(i);
    const double x = p.xE, y = p.yE - 5;
    // Each node is turned about the graph's centre by rollA, then moved to (xA, yA). z is set to
    // 0, which gives a frontal face in the image.
    p = ets_Float3DVec(static_cast<float>(xA + c * x - s * y),
                       static_cast<float>(yA + s * x + c * y), 0);
  }
  return graph;
}

// A surface turned by degreesA about the y axis away from the viewer.
vfv_CueInfo patchCue(float xA, float yA, float radiusA, double degreesA) {
  vfv_CueInfo cue;
  cue.positionE = ets_Float3DVec(xA, yA, 0);
  const double a = degreesA * kTestPi / 180.0;
  // At 0 degrees the normal is (0, 0, -1), so its facing z is -1 and its weight is exp(weight
  // exp).
  cue.surfaceE = ets_Float3DVec(static_cast<float>(std::sin(a)), 0, static_cast<float>(-std::cos(a)));
  cue.radiusE = radiusA;
  // A positive spin, so the cue's own patch is not mirrored.
  cue.spinE = 2;
  return cue;
}

vfv_CueInfoList patchList(std::initializer_list<vfv_CueInfo> cuesA) {
  vfv_CueInfoList list;
  for (const vfv_CueInfo& cue : cuesA) list.listE.add(ebs_ObjectRef(cue));
  return list;
}

vfv_PatchFvc patchCreator(std::initializer_list<vfv_CueInfo> cuesA) {
  vfv_PatchFvc creator;
  creator.refGraphE = patchRefGraph();
  // Eye distance 40 equals the reference's eye spacing, so normalisation scales by 1. With
  // equalization off, gray values pass through unchanged.
  creator.eyeDistanceE = 40.0f;
  creator.borderE = 6.0f;
  creator.histEqualizationE = false;
  creator.cueModelE = patchList(cuesA);
  return creator;
}

// Block blockA covers the entries from blockA * sizeA up to, but not including, (blockA + 1) *
// sizeA.
double blockNorm(const ets_FloatVec& vecA, int32 blockA, int32 sizeA) {
  double sum = 0;
  for (int32 i = blockA * sizeA; i < (blockA + 1) * sizeA; ++i) sum += double(vecA[i]) * vecA[i];
  return std::sqrt(sum);
}

TEST_F(VfvPatchTest, PairsOfPatchesAreWeightedAndLimitedInDepth) {
  const eim_ByteImage image = vfv_noiseImage(120, 120, 91);
  const egp_SpatialGraph face = patchFace(60, 60, 0);
  vfv_PatchFvc creator = patchCreator({patchCue(-8, 4, 2, 20), patchCue(6, -3, 2, 0)});
  ets_FloatVec vec;
  EXPECT_EQ(creator.process(image, face, vec), 1.0f);
  // Radius 2 gives side 4 and 16 values; two cues, each with its mirror, give 4 blocks.
  ASSERT_EQ(vec.size(), 4 * 16);
  // Frontal surfaces: a pair's weights are e^(1) / (e + e), and turned
  // ones sum to 1 with the mirror's.
  EXPECT_NEAR(blockNorm(vec, 2, 16), 0.5, 1e-5);
  EXPECT_NEAR(blockNorm(vec, 3, 16), 0.5, 1e-5);
  // The cue at 20 degrees and its mirror face differently, so their weights differ but still sum
  // to 1.
  EXPECT_NEAR(blockNorm(vec, 0, 16) + blockNorm(vec, 1, 16), 1.0, 1e-5);
  // Blocks come cue, mirror: the mirrored cue's vector has them swapped.
  vfv_PatchFvc mirrored = patchCreator({patchCue(-8, 4, 2, 20).xMirrored()});
  vfv_PatchFvc single = patchCreator({patchCue(-8, 4, 2, 20)});
  ets_FloatVec a, b;
  single.process(image, face, a);
  mirrored.process(image, face, b);
  ASSERT_EQ(a.size(), 32);
  ASSERT_EQ(b.size(), 32);
  for (int32 i = 0; i < 16; ++i) {
    EXPECT_EQ(a[i], b[16 + i]) << i;
    EXPECT_EQ(a[16 + i], b[i]) << i;
  }

  // Weight exp 0: every block weighs 0.5. A depth limit of 60 samples a
  // surface at 75 degrees as one at 60, and leaves one at 45.
  auto sampled = [&](double degreesA, float limitA) {
    vfv_PatchFvc limited = patchCreator({patchCue(-8, 4, 2, degreesA)});
    // exp(0) is 1 for both, so each weight is 1 / 2.
    limited.weightExpE = 0.0f;
    limited.maxDepthAngleE = limitA;
    ets_FloatVec out;
    limited.process(image, face, out);
    return out;
  };
  const ets_FloatVec at75 = sampled(75, 60), at60 = sampled(60, 200), free75 = sampled(75, 200);
  ASSERT_EQ(at75.size(), 32);
  EXPECT_NEAR(blockNorm(at75, 0, 16), 0.5, 1e-5);
  EXPECT_NEAR(blockNorm(at75, 1, 16), 0.5, 1e-5);
  double farthest = 0;
  for (int32 i = 0; i < 32; ++i) {
    // Under the limit, 75 degrees samples within 0.01 of an unlimited 60. The later check of
    // farthest shows that an unlimited 75 differs.
    EXPECT_NEAR(at75[i], at60[i], 0.01) << i;
    farthest = std::fmax(farthest, std::fabs(free75[i] - at60[i]));
  }
  EXPECT_GT(farthest, 0.05);
  const ets_FloatVec at45 = sampled(45, 60), free45 = sampled(45, 200);
  // A surface already inside the limit is left exactly as it is.
  for (int32 i = 0; i < 32; ++i) EXPECT_EQ(at45[i], free45[i]) << i;

  // A cue's own map applies to its block.
  vfv_CueInfo withMap = patchCue(-8, 4, 2, 0);
  // The map scales the cue's unit vector before weighting, and the weights do not depend on it, so
  // every value is 3 times the unmapped one.
  withMap.mapE = vop_ScaleVecMap(3.0f);
  vfv_PatchFvc mapped = patchCreator({withMap});
  mapped.process(image, face, b);
  // Gives single the same frontal cue, so only the map differs.
  single.cueModelE = patchList({patchCue(-8, 4, 2, 0)});
  single.process(image, face, a);
  for (int32 i = 0; i < 32; ++i) EXPECT_NEAR(b[i], 3 * a[i], 1e-6) << i;
}

TEST_F(VfvPatchTest, RollIsTakenOutOfTheFaceImage) {
  // A smooth pattern, and the same pattern turned by 30 degrees about the
  // face's centre together with the face.
  const double roll = 30 * kTestPi / 180;
  auto pattern = [](double xA, double yA) {
    // A smooth pattern keeps bilinear resampling error small, so a roll-free comparison can be
    // close.
    return 128 + 60 * std::sin(0.21 * xA) * std::cos(0.17 * yA) + 0.4 * (xA - yA);
  };
  eim_ByteImage upright, turned;
  upright.size(120, 120);
  turned.size(120, 120);
  for (int32 y = 0; y < 120; ++y) {
    for (int32 x = 0; x < 120; ++x) {
      const double dx = x - 60.0, dy = y - 60.0;
      upright.pixels()[y * 120 + x] = static_cast<uint8>(std::lround(pattern(x, y)));
      // Each turned pixel takes the pattern at its point turned back about (60, 60), which turns
      // the pattern with the face.
      const double ux = 60 + std::cos(roll) * dx + std::sin(roll) * dy;
      const double uy = 60 - std::sin(roll) * dx + std::cos(roll) * dy;
      turned.pixels()[y * 120 + x] = static_cast<uint8>(std::lround(pattern(ux, uy)));
    }
  }
  vfv_PatchFvc creator = patchCreator({patchCue(-8, 4, 2, 0), patchCue(0, 14, 2, 0)});
  ets_FloatVec vec;
  creator.process(upright, patchFace(60, 60, 0), vec);
  const eim_ByteImage plain = creator.faceImage();
  creator.process(turned, patchFace(60, 60, roll), vec);
  const eim_ByteImage& normalised = creator.faceImage();
  ASSERT_EQ(normalised.width(), plain.width());
  ASSERT_EQ(normalised.height(), plain.height());
  double difference = 0;
  const int32 n = plain.width() * plain.height();
  for (int32 i = 0; i < n; ++i) difference += std::abs(normalised.pixels()[i] - plain.pixels()[i]);
  // After roll is removed, the two face images agree to under 2 gray levels on average.
  EXPECT_LT(difference / n, 2.0);
}

TEST_F(VfvPatchTest, RefusesWhatItCannotSample) {
  const eim_ByteImage image = vfv_noiseImage(120, 120, 92);
  const egp_SpatialGraph face = patchFace(60, 60, 0);
  const std::string head =
      "ert_Error float vfv_PatchFvc::process( const eim_Image& imageA, const egp_SpatialGraph& "
      "graphA, ets_FloatVec& vecA ) const:\n";
  ets_FloatVec vec;
  // A marker size that shows vec is left untouched when an error is raised.
  vec.size(5, false);
  vfv_PatchFvc creator = patchCreator({patchCue(0, 0, 2, 0), patchCue(4, 4, 2.5f, 0)});
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, face, vec); }), head + "radius mismatch");
  // The radius check fires in getData, so the message has getData's prefix.
  creator.cueModelE = patchList({patchCue(0, 0, 0.5f, 0)});
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, face, vec); }),
            "ert_Error void vfv_PatchFvc::getData(....):\nradius < 1");
  creator.refGraphE = egp_testGraph({{0, 0, 0, 0}, {2, 5, 5, 0}, {3, 9, 1, 0}});
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, face, vec); }),
            head + "reference graph has no eye nodes");
  creator.refGraphE.free();
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, face, vec); }), head + "no reference graph");
  // vfv_modelOf runs before the reference is checked, so with no reference the cue model error
  // comes first.
  creator.cueModelE = vfv_Gabor();
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, face, vec); }), head + "invalid cue model");
  EXPECT_EQ(vec.size(), 5);  // untouched
  // A model without cues gives an empty vector.
  creator.refGraphE = patchRefGraph();
  creator.cueModelE = vfv_CueInfoList();
  // An empty model returns after the reference is normalised but before the face image is built.
  EXPECT_EQ(creator.process(image, face, vec), 1.0f);
  EXPECT_EQ(vec.size(), 0);
}

TEST_F(VfvPatchTest, RecordHasEveryKeyInOrder) {
  vfv_PatchFvc creator = patchCreator({patchCue(1, 2, 3, 10)});
  creator.vectorMapE = vop_ScaleVecMap(0.5f);
  const std::string text = ebs_recordOf(creator, esm_IO_ASCII);
  // The record opens with the class name and version, then the first padded key.
  EXPECT_EQ(text.find("vfv_PatchFvc 1.00\nref graph =         ebs_ObjectRef to egp_SpatialGraph"),
            0u)
      << text;
  EXPECT_NE(text.find("\neye distance =      40\nborder =            6\ncue model =         "
                      "ebs_ObjectRef to vfv_CueInfoList"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nhist equalization = false\nmax depth angle =   200\nweight exp =        1\n"
                      "vector map =        ebs_ObjectRef to vop_ScaleVecMap"),
            std::string::npos)
      << text;
  ebs_expectRoundTrip(creator);
  // A misspelled key, and a vector map of another kind, are both refused on read.
  ebs_expectEditsRefused(
      creator, {{"border =", "bordr =", "expected 'border ='"},
                // Listed as a vector map in its table, but an image-to-vector map.
                {"vector map =        ebs_ObjectRef to vop_ScaleVecMap",
                 "vector map = " +
                     ebs_textOf(ebs_ObjectRef(vop_Fourier32ImgVecMap(0.1f, 2.0f, true))) + "\n",
                 "vector map holds 'vop_Fourier32ImgVecMap', not 'ets_VectorMap'"}});
}

}  // namespace vfv_patch_test
