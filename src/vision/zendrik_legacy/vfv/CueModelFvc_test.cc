// The advanced and compact Gabor creators.
#include "vision/zendrik_legacy/vfv/CueModelFvc.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vfv/ClassRegistry.h"
#include "vision/zendrik_legacy/vfv/TestImages.h"

namespace vfv_fvc_test {

class VfvFvcTest : public testing::Test {
 protected:
  // Runs once for the whole suite, before its first test.
  static void SetUpTestSuite() { vfv_init(); }
};

// Error heads as ebs_errorOf renders them: "ert_Error ", the process signature the creator raises
// with, a colon and a newline.
const char* const kAdvancedError =
    "ert_Error float vfv_AdvancedFvc::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "graphA, ets_FloatVec& vecA ) const:\n";
const char* const kCompactError =
    "ert_Error float vfv_CompactFvc::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "graphA, ets_FloatVec& vecA ) const:\n";

// Eyes 40 apart; the mean of the nodes is (0, 5, 2.5).
egp_SpatialGraph referenceGraph() {
  return egp_testGraph({{0, -20, -10, 0}, {1, 20, -10, 0}, {2, 0, 10, 10}, {3, 0, 20, 0}});
}

// The reference seen frontally, scaled by scaleA about its mean, which
// lands at (xA, yA).
egp_SpatialGraph frontalFace(float scaleA, float xA, float yA) {
  egp_SpatialGraph graph = referenceGraph();
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    ets_Float3DVec& p = graph.position(i);
    // Depth is flattened to 0 and y is shifted by 5 before scaling; with scale 1.2 at (80, 78),
    // eye node 0 at (-20, -10) lands at (56, 60).
    p = ets_Float3DVec(xA + scaleA * p.xE, yA + scaleA * (p.yE - 5), 0);
  }
  return graph;
}

// Every test cue shares these Gabor settings, and the tests read each cue's block as 40 values.
vfv_CueInfo fvcCue(float xA, float yA, const ets_Float3DVec& surfaceA) {
  vfv_CueInfo cue;
  cue.positionE = ets_Float3DVec(xA, yA, 0);
  cue.surfaceE = surfaceA;
  cue.kE = 0.8f;
  cue.factorE = 0.7f;
  cue.sigmaE = 2.0f;
  cue.levelsE = 5;
  cue.spinE = 8;
  return cue;
}

// Three cues: one surface tilted off (0, 0, -1), one surface exactly (0, 0, -1), and one surface
// given as the zero vector.
vfv_CueInfoList fvcModel() {
  vfv_CueInfoList list;
  list.listE.add(ebs_ObjectRef(fvcCue(-10, -5, ets_Float3DVec(0.3f, 0.1f, -1))));
  list.listE.add(ebs_ObjectRef(fvcCue(5, 8, ets_Float3DVec(0, 0, -1))));
  list.listE.add(ebs_ObjectRef(fvcCue(0, 0, ets_Float3DVec())));
  return list;
}

// Euclidean norm of the blockA-th run of sizeA values.
double blockNorm(const ets_FloatVec& vecA, int32 blockA, int32 sizeA) {
  double sum = 0;
  for (int32 i = blockA * sizeA; i < (blockA + 1) * sizeA; ++i) sum += double(vecA[i]) * vecA[i];
  return std::sqrt(sum);
}

// The creator is taken by value, so its changes stay local. The checks follow process's order:
// image type, empty model reference, non-model reference, missing eye node 1.
template <class Creator>
void expectCommonErrors(Creator creatorA, const std::string& headA) {
  const eim_ByteImage image = vfv_noiseImage(128, 128, 987);
  const egp_SpatialGraph face = frontalFace(1, 64, 64);
  ets_FloatVec vec;
  vec.size(3, false);
  eim_RGBByteImage colour;
  colour.size(8, 8);
  EXPECT_EQ(ebs_errorOf([&] { creatorA.process(colour, face, vec); }),
            headA + "imageA must be eim_ByteImage");
  creatorA.cueModelE.free();
  EXPECT_EQ(ebs_errorOf([&] { creatorA.process(image, face, vec); }), headA + "cue model missing");
  creatorA.cueModelE = vfv_Gabor();
  EXPECT_EQ(ebs_errorOf([&] { creatorA.process(image, face, vec); }), headA + "invalid cue model");
  creatorA.cueModelE = fvcModel();
  creatorA.refGraphE = egp_testGraph({{0, 0, 0, 0}, {2, 5, 5, 0}, {3, 9, 1, 0}});
  EXPECT_EQ(ebs_errorOf([&] { creatorA.process(image, face, vec); }),
            headA + "reference graph has no eye nodes");
  EXPECT_EQ(vec.size(), 3);  // untouched

  // A model without cues gives an empty vector.
  creatorA.refGraphE = referenceGraph();
  creatorA.cueModelE = vfv_CueInfoList();
  EXPECT_EQ(creatorA.process(image, face, vec), 1.0f);
  EXPECT_EQ(vec.size(), 0);
}

TEST_F(VfvFvcTest, AdvancedCreatorWeighsMirrorPairs) {
  vfv_AdvancedFvc creator;
  creator.refGraphE = referenceGraph();
  creator.eyeDistanceE = 40.0f;
  creator.borderE = 4.0f;
  creator.cueModelE = fvcModel();
  const eim_ByteImage image = vfv_noiseImage(160, 160, 987);
  ets_FloatVec vec;
  // Three cues, each with its mirror, give six blocks of 40; on a frontal face both members of a
  // pair get weight 0.5, so each unit jet has norm 0.5.
  EXPECT_EQ(creator.process(image, frontalFace(1.2f, 80, 78), vec), 1.0f);
  ASSERT_EQ(vec.size(), 80 * 3);
  for (int32 b = 0; b < 6; ++b) EXPECT_NEAR(blockNorm(vec, b, 40), 0.5, 1e-4) << b;

  // Depth limit 0: a turned surface is sampled as if it faced the viewer.
  vfv_CueInfoList turnedModel, facingModel;
  turnedModel.listE.add(ebs_ObjectRef(fvcCue(-10, -5, ets_Float3DVec(0.3f, 0.1f, -1))));
  facingModel.listE.add(ebs_ObjectRef(fvcCue(-10, -5, ets_Float3DVec(0, 0, -1))));
  // The copy takes every setting, so only the cue model differs between the two runs.
  vfv_AdvancedFvc facing(creator);
  facing.cueModelE = facingModel;
  ets_FloatVec expected;
  facing.process(image, frontalFace(1.2f, 80, 78), expected);
  creator.cueModelE = turnedModel;
  creator.process(image, frontalFace(1.2f, 80, 78), vec);
  // Under the default 200-degree limit, the tilted surface changes the jet's direction against the
  // facing one.
  EXPECT_GT(std::fabs(vec[0] / blockNorm(vec, 0, 40) - expected[0] / blockNorm(expected, 0, 40)),
            1e-3);
  // With limit 0, the tilted cue's normalised jet matches the facing cue's.
  creator.maxGaborDepthAngleE = 0.0f;
  creator.process(image, frontalFace(1.2f, 80, 78), vec);
  const double turned = blockNorm(vec, 0, 40), straight = blockNorm(expected, 0, 40);
  for (int32 i = 0; i < 40; ++i) EXPECT_NEAR(vec[i] / turned, expected[i] / straight, 1e-4) << i;
  // The same for a surface facing straight away.
  vfv_CueInfoList awayModel;
  awayModel.listE.add(ebs_ObjectRef(fvcCue(-10, -5, ets_Float3DVec(0, 0, 1))));
  creator.cueModelE = awayModel;
  creator.process(image, frontalFace(1.2f, 80, 78), vec);
  const double away = blockNorm(vec, 0, 40);
  for (int32 i = 0; i < 40; ++i) EXPECT_NEAR(vec[i] / away, expected[i] / straight, 1e-4) << i;

  vfv_CueInfoList zeroSigma;
  vfv_CueInfo cue = fvcCue(0, 0, ets_Float3DVec());
  cue.sigmaE = 0.0f;
  zeroSigma.listE.add(ebs_ObjectRef(cue));
  creator.cueModelE = zeroSigma;
  // Sigma 0 is refused in getJet, whose short name labels the error.
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, frontalFace(1.2f, 80, 78), vec); }),
            "ert_Error void vfv_AdvancedFvc::getJet(....):\nsigma == 0");
  creator.cueModelE = fvcModel();
  expectCommonErrors(creator, kAdvancedError);
}

TEST_F(VfvFvcTest, CompactCreatorWeightsAndShrinks) {
  vfv_CompactFvc creator;
  creator.refGraphE = referenceGraph();
  creator.eyeDistanceE = 40.0f;
  creator.cueModelE = fvcModel();
  const eim_ByteImage image = vfv_noiseImage(400, 400, 987);
  ets_FloatVec vec;
  // Defaults: no cue turns less than 0 degrees, so every factor is 0.
  EXPECT_EQ(creator.process(image, frontalFace(1, 200, 200), vec), 1.0f);
  // Three cues of 40 values each.
  ASSERT_EQ(vec.size(), 120);
  for (int32 i = 0; i < vec.size(); ++i) ASSERT_EQ(vec[i], 0.0f) << i;
  // Influence 0 makes every weight 1, so each unit jet keeps norm 1; symmetric doubles each block
  // to 80 and the vector to 240.
  creator.weightInfluenceE = 0.0f;
  creator.symmetricE = true;
  EXPECT_EQ(creator.vecSize(1), 80);
  creator.process(image, frontalFace(1, 200, 200), vec);
  ASSERT_EQ(vec.size(), 240);
  for (int32 b = 0; b < 6; ++b) EXPECT_NEAR(blockNorm(vec, b, 40), 1.0, 1e-4) << b;
  // Full weighting at 60 degrees: a facing surface gets 1 - cos 60.
  creator.weightInfluenceE = 1.0f;
  creator.maxDepthAngleE = 60.0f;
  creator.process(image, frontalFace(1, 200, 200), vec);
  // Block 2 is cue 1 with surface (0, 0, -1), so its weight is 1 - 0.5.
  EXPECT_NEAR(blockNorm(vec, 2, 40), 0.5, 1e-4);
  // Block 0 is cue 0 with surface (0.3, 0.1, -1); its facing term 1/sqrt(1.1), about 0.953, less
  // 0.5 gives about 0.453.
  EXPECT_NEAR(blockNorm(vec, 0, 40), std::fmax(0.0, 1 / std::sqrt(1.1) - 0.5), 1e-4);

  // Scale 2.6 shrinks by 3, with margin 1 by 2; a margin beyond it never.
  creator.symmetricE = false;
  int32 widths[3];
  const float margins[3] = {5.0f, 0.0f, 1.0f};
  // The region lies inside the 400-pixel image, so each shrunk width is the unshrunk width divided
  // by f: 3 for margin 0 and 2 for margin 1.
  for (int32 i = 0; i < 3; ++i) {
    vfv_CueInfoList one;
    one.listE.add(ebs_ObjectRef(fvcCue(0, 0, ets_Float3DVec(0, 0, -1))));
    creator.cueModelE = one;
    creator.scaleMarginE = margins[i];
    creator.process(image, frontalFace(2.6f, 200, 200), vec);
    widths[i] = creator.sampledImage().width();
  }
  EXPECT_EQ(widths[1], widths[0] / 3);
  EXPECT_EQ(widths[2], widths[0] / 2);

  // Unshrunk region pixels beyond the image are 0.
  eim_ByteImage white;
  white.size(60, 60);
  for (int32 i = 0; i < 3600; ++i) white.pixels()[i] = 255;
  creator.scaleMarginE = 0.0f;
  creator.cueModelE = fvcModel();
  // The face at (10, 10) pushes the region past the top-left edge, so the first pixel is zero fill
  // while the last is image content.
  creator.process(white, frontalFace(1, 10, 10), vec);
  const eim_ByteImage& sampled = creator.sampledImage();
  ASSERT_GT(sampled.width(), 60);
  EXPECT_EQ(sampled.pixels()[0], 0);
  EXPECT_EQ(sampled.pixels()[sampled.width() * sampled.height() - 1], 255);

  // A cue with k 0 has no finite window.
  vfv_CueInfoList flat;
  vfv_CueInfo cue = fvcCue(0, 0, ets_Float3DVec());
  cue.kE = 0.0f;
  flat.listE.add(ebs_ObjectRef(cue));
  creator.cueModelE = flat;
  // The window bound is not finite, so corner raises before any pixel is read.
  EXPECT_EQ(ebs_errorOf([&] { creator.process(image, frontalFace(1, 200, 200), vec); }),
            std::string(kCompactError) + "sampled region of the cues is too large");
  creator.cueModelE = fvcModel();
  expectCommonErrors(creator, kCompactError);
}

TEST_F(VfvFvcTest, RecordsKeepTheirKeysAndRefuseWrongReferences) {
  vfv_AdvancedFvc advanced;
  advanced.refGraphE = referenceGraph();
  advanced.cueModelE = fvcModel();
  advanced.borderE = 2.5f;
  const std::string text = ebs_recordOf(advanced, esm_IO_ASCII);
  // The record opens with class name and version, and every key is padded to 26 characters.
  EXPECT_EQ(text.find("vfv_AdvancedFvc 1.00\nref graph =               ebs_ObjectRef"), 0u) << text;
  EXPECT_NE(text.find("\nborder =                  2.5\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nhist equalization =       true\nmax gabor depth angle =   200\n"
                      "weight exp =              1\nvector map =              ebs_ObjectRef to NULL"),
            std::string::npos)
      << text;
  ebs_expectRoundTrip(advanced);

  vfv_CompactFvc compact;
  compact.refGraphE = referenceGraph();
  compact.symmetricE = true;
  compact.weightInfluenceE = 0.25f;
  const std::string compactText = ebs_recordOf(compact, esm_IO_ASCII);
  // Compact keys are padded to 20 characters.
  EXPECT_NE(compactText.find("\nsymmetric =         true\nhist equalization = false\n"
                             "max depth angle =   0\nweight influence =  0.25\n"),
            std::string::npos)
      << compactText;
  ebs_expectRoundTrip(compact);

  // Version 1.00 has no weight influence.
  std::string old = compactText;
  // The version is turned into 1.00 and the field removed; read starts from a copy of the target,
  // so the preset 0.5 survives.
  old.replace(old.find("1.01"), 4, "1.00");
  old.erase(old.find("weight influence"), std::string("weight influence =  0.25\n").size());
  vfv_CompactFvc back;
  back.weightInfluenceE = 0.5f;
  ebs_readRecord(back, old, esm_IO_ASCII);
  EXPECT_TRUE(back.symmetricE);
  EXPECT_EQ(back.weightInfluenceE, 0.5f);

  // A cue model reference holding a graph is refused; nothing changes.
  std::string wrong = compactText;
  const std::string empty = "cue model =         ebs_ObjectRef to NULL";
  ASSERT_NE(wrong.find(empty), std::string::npos) << wrong;
  // The cue model reference now holds a graph; read raises after parsing into a temporary, so kept
  // keeps its defaults.
  wrong.replace(wrong.find(empty), empty.size(),
                "cue model =         " + ebs_textOf(ebs_ObjectRef(referenceGraph())));
  vfv_CompactFvc kept;
  EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(kept, wrong, esm_IO_ASCII); })
                .find("cue model holds 'egp_SpatialGraph'"),
            std::string::npos);
  EXPECT_FALSE(kept.symmetricE);
  EXPECT_TRUE(kept.refGraphE.empty());
}

}  // namespace vfv_fvc_test
