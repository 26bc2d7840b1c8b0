// The gradient-phase feature-vector creator.
#include "vision/zendrik_legacy/vfr/GradPhaseCreator.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vfr/ClassRegistry.h"
#include "vision/zendrik_legacy/vfr/TestFaces.h"

namespace vfr_grad_phase_test {

class VfrGradPhaseTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vfr_init(); }
};

// A compact kernel set with levelsA levels and 8 directions on a 10-node reference grid, with the
// ring radius set to one wavelength.
vfr_GradPhaseFeatureVectorCreator gradCreator(int32 levelsA, int32 displacementsA,
                                              bool trianglesA) {
  vfr_GradPhaseFeatureVectorCreator creator;
  creator.gaborParamE.create(levelsA, 8, M_PI / 2, M_SQRT1_2, 2 * M_PI, 1);
  creator.refGraphE = vfr_testGridGraph(10);
  creator.displacementsE = displacementsA;
  creator.trianglesE = trianglesA;
  creator.radiusE = 1.0f;
  return creator;
}

TEST_F(VfrGradPhaseTest, VectorSizeAndRingLayout) {
  const eim_ByteImage face = vfr_testFace(128);
  const egp_SpatialGraph graph = vfr_testGridGraph(10);
  ets_FloatVec vec;
  // With no displacements the size is 0, and process still returns confidence 1.
  EXPECT_EQ(gradCreator(5, 0, true).process(face, graph, vec), 1.0f);
  EXPECT_EQ(vec.size(), 0);
  vfr_GradPhaseFeatureVectorCreator creator = gradCreator(5, 4, true);
  EXPECT_EQ(creator.blockSize(), 40);
  creator.process(face, graph, vec);
  // 10 nodes x 40 kernels x 4 ring points x 2 pairs = 3200.
  ASSERT_EQ(vec.size(), 3200);
  // The ring pair of j = 1 with M = 1 is (p1, p1): residual 0.
  creator = gradCreator(2, 1, true);
  creator.process(face, graph, vec);
  ASSERT_EQ(vec.size(), 10 * 16 * 2);
  // The 20 blocks are 10 nodes x 2 levels of 16 floats each: 8 node-to-point residuals, then 8 for
  // the self-paired triangle, which sit at offset 8.
  for (int32 block = 0; block < 20; ++block) {
    for (int32 d = 0; d < 8; ++d) EXPECT_EQ(vec[block * 16 + 8 + d], 0.0f) << block;
  }
  // Values outside -32768 .. 32767 are shifted by 65536, and 32768 wraps to -32768.
  EXPECT_EQ(vfr_wrapPhase(40000), -25536);
  EXPECT_EQ(vfr_wrapPhase(-40000), 25536);
  EXPECT_EQ(vfr_wrapPhase(32767), 32767);
  EXPECT_EQ(vfr_wrapPhase(32768), -32768);
}

TEST_F(VfrGradPhaseTest, PlaneWavePhasesFollowTheWaveVector) {
  // A wave along x of the level-0 frequency (wavelength 4): the phase shift
  // of direction 0 towards the ring points is the predicted one (+-3/4 pi
  // across, 0 along the wave fronts), residual near 0;
  // the mirrored ring of a mirrored node gives the same (negated) values.
  const eim_ByteImage wave = vfr_testImage(128, 128, [](int32 x, int32) {
    // A cosine with a period of 4 pixels along x, matching level 0's wave number pi / 2.
    return static_cast<uint8>(std::lround(128 + 100 * std::cos(M_PI / 2 * x)));
  });
  egp_SpatialGraph graph = vfr_testGridGraph(10);
  vfr_GradPhaseFeatureVectorCreator creator = gradCreator(1, 4, false);
  creator.radiusE = 0.375f;  // ring points 1.5 pixels away: shifts of 3/4 pi
  creator.filterBitE = 4;
  creator.mirrorBitE = 7;
  egp_SpatialGraph marked = graph;
  // Only the reference graph's bits choose nodes: node 5 is selected, and node 6 is selected and
  // mirrored. The face graph passed to process stays unmarked.
  marked.groupBF(5, ebs_BitField(1u << 4));
  marked.groupBF(6, ebs_BitField((1u << 4) | (1u << 7)));
  creator.refGraphE = marked;
  ets_FloatVec vec;
  creator.process(wave, graph, vec);
  // 2 selected nodes x 8 directions x 4 ring points, with no triangles.
  ASSERT_EQ(vec.size(), 2 * 8 * 4);
  for (int32 node = 0; node < 2; ++node) {
    for (int32 j = 0; j < 4; ++j) {
      // Only direction 0 is checked, which is the first value of each ring point's 8-direction
      // block.
      EXPECT_NEAR(vec[node * 32 + j * 8], 0.0f, 0.15) << node << " ring point " << j + 1;
    }
  }
}

TEST_F(VfrGradPhaseTest, RefusesExplicitKernelsAfterSizing) {
  const eim_ByteImage face = vfr_testFace(128);
  vfr_GradPhaseFeatureVectorCreator creator = gradCreator(1, 2, false);
  // No node carries bit 9, so the size is 0 and the refusal leaves the vector empty.
  creator.filterBitE = 9;  // no node selected
  creator.gaborParamE.kernels(2);
  creator.gaborParamE.kernel(0, ets_Float2DVec(1, 0), 4.63f, 1);
  creator.gaborParamE.kernel(1, ets_Float2DVec(0, 1), 4.63f, 1);
  ets_FloatVec vec;
  EXPECT_EQ(ebs_errorOf([&] { creator.process(face, vfr_testGridGraph(10), vec); }),
            "ert_Error void vfr_GradPhaseFeatureVectorCreator::process( const eim_Image& imageA, "
            "const egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const:\ngabor parameters must "
            "be specified in compact form (levels, directions, ...)");
  EXPECT_EQ(vec.size(), 0);
  creator.filterBitE = -1;
  EXPECT_NE(ebs_errorOf([&] { creator.process(face, vfr_testGridGraph(10), vec); }).find("compact"),
            std::string::npos);
  // With every node selected: 10 nodes x 2 kernels x 2 ring points = 40, zeroed before the compact
  // check fails.
  ASSERT_EQ(vec.size(), 10 * 2 * 2);
  EXPECT_EQ(vec[0], 0.0f);
  // 10 x 2 x (-3) = -60, a negative size that is refused before any sampling.
  creator.displacementsE = -3;
  EXPECT_NE(ebs_errorOf([&] { creator.process(face, vfr_testGridGraph(10), vec); })
                .find("vector size -60 is out of range (displacements -3)"),
            std::string::npos);
  // A default creator has no reference graph and fails during normalisation, before any sizing.
  vfr_GradPhaseFeatureVectorCreator empty;
  EXPECT_NE(ebs_errorOf([&] { empty.process(face, vfr_testGridGraph(10), vec); })
                .find("no reference graph"),
            std::string::npos);
}

TEST_F(VfrGradPhaseTest, Record) {
  vfr_GradPhaseFeatureVectorCreator creator = gradCreator(2, 6, true);
  creator.radiusE = 0.5f;
  creator.histEqualizationE = true;
  ebs_expectRoundTrip(creator);
  const std::string text = ebs_recordOf(creator, esm_IO_ASCII);
  // Keys are padded to 25 characters, one more than the Gabor creator uses.
  EXPECT_EQ(text.find("vfr_GradPhaseFeatureVectorCreator 1.02\ngabor param =            "
                      "egc_GaborParam"),
            0u)
      << text;
  EXPECT_NE(text.find("\nfilter bit =             -1\nmirror bit =             -1\n"
                      "eye distance =           100\nwork width =             128\n"
                      "background suppression = false\nhist equalization =      true\n"
                      "radius =                 0.5\ndisplacements =          6\n"
                      "triangles =              true\nvector map =             "),
            std::string::npos)
      << text;
  // Version 1.00: no background suppression and no triangles.
  std::string old = text;
  // A 1.00 record lacks background suppression and triangles, so trianglesE keeps its default
  // false, while displacements and histogram equalisation are still read.
  old.replace(old.find("1.02"), 4, "1.00");
  old.erase(old.find("background suppression ="),
            std::string("background suppression = false\n").size());
  old.erase(old.find("triangles ="), std::string("triangles =              true\n").size());
  vfr_GradPhaseFeatureVectorCreator back;
  ebs_readRecord(back, old, esm_IO_ASCII);
  EXPECT_FALSE(back.trianglesE);
  EXPECT_EQ(back.displacementsE, 6);
  EXPECT_TRUE(back.histEqualizationE);
  // Version 1.03 is newer than the writer's 1.02 and is refused.
  ebs_expectEditsRefused(creator, {{"1.02", "1.03", "version"}});
}

}  // namespace vfr_grad_phase_test
