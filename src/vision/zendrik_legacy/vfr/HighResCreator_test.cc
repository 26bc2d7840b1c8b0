// The high-resolution feature-vector creator.
#include "vision/zendrik_legacy/vfr/HighResCreator.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"

namespace vfr_high_res_test {

class VfrHighResTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfr_init(); }
};

// The reference graph where the RBF warp leaves the image as it is: every
// node is a patch node, the box is 100 x 30, the work image 132 x 62 and
// the graph's centre moves to (66, 31).
egp_SpatialGraph inputGraph() {
  egp_SpatialGraph graph = vfr_testRefGraph();
  graph.move(ets_Float3DVec(2, -33, 0), ebs_BitField(0xFFFFFFFFu));
  return graph;
}

vfr_HighResFeatureVectorCreator allNodes() {
  vfr_HighResFeatureVectorCreator creator;
  creator.refGraphE = vfr_testRefGraph();
  creator.patchBitE = -1;
  creator.normalizeVectorE = false;
  return creator;
}

TEST_F(VfrHighResTest, RingCellsPerPatch) {
  vfr_HighResFeatureVectorCreator creator;
  EXPECT_EQ(creator.patchVecSize(), 77);
  creator.patchWidthE = 1;
  EXPECT_EQ(creator.patchVecSize(), 0);
}

TEST_F(VfrHighResTest, SpectrumPeakOfAWaveAcrossThePatch) {
  // Six periods a patch along y: frequency (0, 6 x 2 pi / 32), spectrum
  // cell (row 16 - 6, column 16), radius 6, inside the ring.
  const eim_ByteImage wave = vfr_testImage(140, 70, [](int32, int32 y) {
    return static_cast<uint8>(std::lround(128 + 100 * std::cos(2 * M_PI * 6 / 32 * y)));
  });
  vfr_HighResFeatureVectorCreator creator = allNodes();
  ets_FloatVec vec;
  EXPECT_EQ(creator.process(wave, inputGraph(), vec), 1.0f);
  ASSERT_EQ(vec.size(), 3 * 77);
  // The index of the cell among the ring cells, rows then columns.
  const float lo = static_cast<float>(0.5 / M_PI * 16);
  const float hi = static_cast<float>(1.5 / M_PI * 16);
  int32 peak = -1;
  for (int32 i = 0, k = 0; i < 16; ++i) {
    for (int32 j = 0; j < 32; ++j) {
      const float r = std::sqrt(static_cast<float>((16 - j) * (16 - j) + (16 - i) * (16 - i)));
      if (lo <= r && r < hi) {
        if (i == 10 && j == 16) peak = k;
        ++k;
      }
    }
  }
  ASSERT_GE(peak, 0);
  for (int32 node = 0; node < 3; ++node) {
    double sq = 0;
    int32 best = 0;
    for (int32 k = 0; k < 77; ++k) {
      sq += static_cast<double>(vec[node * 77 + k]) * vec[node * 77 + k];
      if (vec[node * 77 + k] > vec[node * 77 + best]) best = k;
    }
    EXPECT_NEAR(sq, 1, 1e-5) << node;
    EXPECT_EQ(best, peak) << node;
  }

  // A stored profile: the confidence is a logistic of the positive
  // correlation, below 0.5 with a negative slope.
  creator.frqProfileVecE.size(8, false);
  creator.frqProfileVecE.init(1);
  const float confidence = creator.process(wave, inputGraph(), vec);
  EXPECT_GT(confidence, 0.5f);
  EXPECT_LT(confidence, 1 / (1 + std::exp(-1.0f)) + 1e-6f);
  creator.confFermiFactorE = -1;
  EXPECT_NEAR(creator.process(wave, inputGraph(), vec), 1 - confidence, 1e-6);
}

TEST_F(VfrHighResTest, WithoutPatchNodes) {
  vfr_HighResFeatureVectorCreator creator;
  creator.refGraphE = vfr_testRefGraph();  // no node carries bit 12
  const eim_ByteImage face = vfr_testFace(128);
  ets_FloatVec vec;
  EXPECT_EQ(creator.process(face, vfr_testRefGraph(), vec), 1.0f);
  EXPECT_EQ(vec.size(), 0);
  creator.frqProfileVecE.size(4, false);
  creator.frqProfileVecE.init(0.5f);
  EXPECT_EQ(creator.process(face, vfr_testRefGraph(), vec), 0.5f);
  // An all-zero stored profile scores 0.5 too, not 0 / 0.
  const int32 patchBit = creator.patchBitE;
  creator.patchBitE = -1;
  creator.frqProfileVecE.init(0.0f);
  EXPECT_EQ(creator.process(face, vfr_testRefGraph(), vec), 0.5f);
  creator.frqProfileVecE.size(0, false);
  creator.patchBitE = patchBit;
  // Rigid warp: a square work image of side (int)(box width) + 1.5 P.
  creator.warpImageE = false;
  creator.patchBitE = -1;
  EXPECT_EQ(ebs_errorOf([&] { creator.process(face, vfr_testRefGraph(), vec); }), "no error");
  EXPECT_EQ(vec.size(), 3 * 77);

  const std::string prefix =
      "ert_Error void vfr_HighResFeatureVectorCreator::process( const eim_Image& imageA, const "
      "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const:\n";
  EXPECT_EQ(ebs_errorOf([&] { creator.process(eim_RGBByteImage(), vfr_testRefGraph(), vec); }),
            prefix + "imageA must be eim_ByteImage");
  EXPECT_EQ(ebs_errorOf([&] {
              vfr_HighResFeatureVectorCreator().process(face, vfr_testRefGraph(), vec);
            }),
            prefix + "no reference graph");
}

TEST_F(VfrHighResTest, Record) {
  vfr_HighResFeatureVectorCreator creator = allNodes();
  creator.patchWidthE = 16;
  creator.fMinE = 0.25f;
  creator.frqProfileVecE.size(2, false);
  creator.frqProfileVecE[0] = 1;
  creator.frqProfileVecE[1] = 2;
  creator.confFermiFactorE = 3;
  ebs_expectRoundTrip(creator);
  const std::string text = ebs_recordOf(creator, esm_IO_ASCII);
  EXPECT_EQ(text.find("vfr_HighResFeatureVectorCreator 1.02\nref graph =    ebs_ObjectRef to "), 0u)
      << text;
  const std::string tail =
      "\neye distance = 100\npatch width =  16\npatch bit =    -1\nwarp image =   true\n"
      "f min =        0.25\nf max =        1.5\nnormalize vector = false\n"
      "vector map =       ebs_ObjectRef to NULL \nfrq profile vec =   ets_FloatVec ";
  EXPECT_NE(text.find(tail), std::string::npos) << text;
  EXPECT_NE(text.find("\nconf fermi factor = 3\n"), std::string::npos) << text;

  // 1.01 has no warp flag; 1.00 ends after the vector map.
  std::string old = text;
  old.replace(old.find("1.02"), 4, "1.01");
  old.erase(old.find("warp image ="), std::string("warp image =   true\n").size());
  vfr_HighResFeatureVectorCreator back;
  back.warpImageE = false;
  ebs_readRecord(back, old, esm_IO_ASCII);
  EXPECT_FALSE(back.warpImageE);
  EXPECT_EQ(back.confFermiFactorE, 3.0f);
  old.replace(old.find("1.01"), 4, "1.00");
  old.erase(old.find("\nfrq profile vec ="));
  vfr_HighResFeatureVectorCreator oldest;
  ebs_readRecord(oldest, old + "\n", esm_IO_ASCII);
  EXPECT_EQ(oldest.frqProfileVecE.size(), 0);
  EXPECT_EQ(oldest.confFermiFactorE, 1.0f);
  EXPECT_EQ(oldest.fMinE, 0.25f);
  ebs_expectEditsRefused(creator, {{"1.02", "1.03", "version"}, {"f max =", "f mix =", "f max ="}});
}

}  // namespace vfr_high_res_test
