// The binary patch classifier and its patch transform: window averaging
// with attenuation of rejected windows, the logistic output, refusals of
// unusable configurations, and their records.
#include "vision/zendrik_legacy/vlf/BinClassifier.h"

#include <array>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/vcl/BinClassifierModule.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vlf/PatchImageTrafo.h"
#include "vision/zendrik_legacy/vlf/TestPatchClassifiers.h"
#include "vision/zendrik_legacy/vop/SclOp.h"

namespace {

using ::testing::HasSubstr;

// A five-stage 4 x 4 rectangle cascade: stage s adds addsA[s] / 16 to the
// activity whatever the window, and rejects below 0.
vlf_CompactRectFeature cascade(const std::vector<int32>& addsA, float groundVarianceA) {
  vlf_CompactRectFeature f;
  f.dataE.patchWidthE = 4;
  f.dataE.patchHeightE = 4;
  f.invAreaE = 1.0f / 16.0f;
  f.groundVarianceE = groundVarianceA;
  const int32 n = static_cast<int32>(addsA.size());
  f.dataE.stageSizeArrE.size(n, false);
  f.dataE.rejThrArrE.size(n, false);
  f.dataE.itemsE.size(n, false);
  for (int32 s = 0; s < n; ++s) {
    f.dataE.stageSizeArrE[s] = 1;
    f.dataE.rejThrArrE[s] = 0;
    vlf_CompactRectData& item = f.dataE.itemsE[s];
    EXPECT_TRUE(item.create(4, 4, 0, 0, 1, 1, 18));
    for (int8& act : item.actArrE) act = static_cast<int8>(addsA[static_cast<size_t>(s)]);
    item.actShiftE = 12;
  }
  f.resetActiveStages();
  return f;
}

// Activities 1, 2, 3, then -1: rejected at stage 3 of 5 with confidence
// 1 + 2 + 3 = 6.
const std::vector<int32> kRejectedAtThree = {16, 16, 16, -64, 16};

// 8 x 8 pixels: a flat 4 x 4 block at the top left, a checkerboard
// elsewhere. Of the 25 windows of a 4 x 4 patch with border 2, only the one
// at (0, 0) sees no variance.
eim_ByteImage blockAndCheckers() {
  std::vector<uint8> pixels(64);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      pixels[static_cast<size_t>(y * 8 + x)] =
          (x < 4 && y < 4) ? 50 : static_cast<uint8>((x + y) % 2 * 200);
    }
  }
  return eim_testGray(8, 8, pixels);
}

vlf_BinClassifier classifier(float stageBaseA, float groundVarianceA) {
  vlf_BinClassifier result;
  result.tagE = "joy";
  result.patchSizeE = vlf_PatchSize(4, 4);
  result.borderE = 2;
  result.patchTrafoE = vlf_testIdentityTrafo();
  result.featureE = cascade(kRejectedAtThree, groundVarianceA);
  result.stageBaseE = stageBaseA;
  result.confOperatorE = vop_LogitSclOp(1, 0, 0, 1);
  return result;
}

class BinClassifierTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlf_init(); }
};

TEST_F(BinClassifierTest, TheIdentityTrafoCutsTheFaceUnchanged) {
  const eim_ByteImage image = blockAndCheckers();
  eim_ByteImage patch(8, 8, false);
  egp_SpatialGraph mapped;
  vlf_testIdentityTrafo().process(image, vlf_testDiamond(4, 4), patch, mapped);
  EXPECT_EQ(eim_pixelsOf(patch), eim_pixelsOf(image));
  EXPECT_NEAR(mapped.position(1).xE, 5, 1e-4);
  EXPECT_NEAR(mapped.position(2).yE, 5, 1e-4);
  // A face twice as large and shifted lands on the same patch positions.
  vlf_testIdentityTrafo().process(eim_testGray(40, 40, std::vector<uint8>(1600, 9)),
                                  vlf_testDiamond(20, 10), patch, mapped);
  EXPECT_NEAR(mapped.position(0).xE, 3, 1e-4);
  EXPECT_NEAR(mapped.position(0).yE, 4, 1e-4);
}

TEST_F(BinClassifierTest, WindowsAreAveragedWithRejectedOnesAttenuated) {
  // 24 windows rejected at stage 3 of 5 contribute 6 x base^2 each; the
  // flat window at (0, 0) is refused by the normaliser and contributes 0.
  // With a ground variance no window is flat.
  struct Case {
    float stageBase, groundVariance, average;
  };
  const Case cases[] = {{0.5f, 0, 24 * 1.5f / 25}, {1, 0, 24 * 6.0f / 25}, {0.5f, 1, 1.5f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.average);
    vlf_BinClassifier raw = classifier(c.stageBase, c.groundVariance);
    raw.confOperatorE.free();
    EXPECT_NEAR(raw.process(blockAndCheckers(), vlf_testDiamond(4, 4)), c.average, 1e-5);
  }
  // 1 / (1 + e^-1.44), worked out by hand.
  EXPECT_NEAR(classifier(0.5f, 0).process(blockAndCheckers(), vlf_testDiamond(4, 4)), 0.8084547f,
              1e-6);
  EXPECT_STREQ(classifier(0.5f, 0).classTag(), "joy");
  // Border 0: one window, at (0, 0).
  vlf_BinClassifier single = classifier(0.5f, 1);
  single.borderE = 0;
  single.confOperatorE.free();
  EXPECT_NEAR(single.process(blockAndCheckers(), vlf_testDiamond(2, 2)), 1.5f, 1e-6);
}

TEST_F(BinClassifierTest, UnusableConfigurationsAreRefused) {
  const eim_ByteImage image = blockAndCheckers();
  const egp_SpatialGraph face = vlf_testDiamond(4, 4);
  struct Case {
    const char* message;
    void (*spoil)(vlf_BinClassifier&);
  };
  const Case cases[] = {
      {"patch trafo missing", [](vlf_BinClassifier& c) { c.patchTrafoE.free(); }},
      {"invalid patch trafo", [](vlf_BinClassifier& c) { c.patchTrafoE = ebs_IntObj(1); }},
      {"feature missing", [](vlf_BinClassifier& c) { c.featureE.free(); }},
      {"invalid feature", [](vlf_BinClassifier& c) { c.featureE = ebs_IntObj(1); }},
      {"conf operator is a 'ebs_IntObj', not a ets_ScalarOperator",
       [](vlf_BinClassifier& c) { c.confOperatorE = ebs_IntObj(1); }},
      {"the cascade's 4 x 4 window is larger than the 3 x 4 patch",
       [](vlf_BinClassifier& c) { c.patchSizeE = vlf_PatchSize(3, 4); }},
      {"invalid switch ebs_IntObj", [](vlf_BinClassifier& c) { c.switchE = ebs_IntObj(1); }},
      {"invalid feature (ebs_ObjectCollection required when switchE is defined)",
       [](vlf_BinClassifier& c) { c.switchE = vcl_BinSwitch(); }},
      {"border 128 exceeds 127", [](vlf_BinClassifier& c) { c.borderE = 128; }},
      {"patch size 4 x 259 with border 127 exceeds 512 pixels a side",
       [](vlf_BinClassifier& c) {
         c.patchSizeE = vlf_PatchSize(4, 259);
         c.borderE = 127;
       }},
      {"patch trafo size 513 x -1 exceeds 512 pixels a side",
       [](vlf_BinClassifier& c) {
         vlf_PatchImageTrafo trafo = vlf_testIdentityTrafo();
         trafo.widthE = 513;
         c.patchTrafoE = trafo;
       }},
  };
  for (const Case& c : cases) {
    vlf_BinClassifier spoilt = classifier(0.5f, 0);
    c.spoil(spoilt);
    EXPECT_THAT(ebs_errorOf([&] { spoilt.process(image, face); }),
                HasSubstr(std::string("float vlf_BinClassifier::process( eim_Image& imageA, const "
                                      "egp_SpatialGraph& graphA ) const:\n") +
                          c.message));
  }
  EXPECT_THAT(ebs_errorOf([&] {
                classifier(0.5f, 0).process(eim_UVByteImage(8, 8, false), face);
              }),
              HasSubstr("imageA must be eim_ByteImage"));

  // A switch index outside the collection.
  vlf_BinClassifier switched = classifier(0.5f, 0);
  vcl_BinSwitch chooser;
  chooser.processorE = vcl_BinSwitch();
  switched.switchE = chooser;
  switched.featureE = ebs_ObjectArr();
  EXPECT_THAT(ebs_errorOf([&] { switched.process(image, face); }), HasSubstr("processor"));

  // The transform's own refusals: no reference graph, reference nodes at
  // one place, a patch size out of range.
  eim_ByteImage patch(8, 8, false);
  vlf_PatchImageTrafo noGraph = vlf_testIdentityTrafo();
  noGraph.refGraphE.free();
  EXPECT_THAT(ebs_errorOf([&] { noGraph.process(image, face, patch); }),
              HasSubstr("ref graph missing or not a egp_SpatialGraph"));
  vlf_PatchImageTrafo coinciding = vlf_testIdentityTrafo();
  coinciding.refDistanceE = vde_RefDistance(0, 0, 2);
  EXPECT_THAT(ebs_errorOf([&] { coinciding.process(image, face, patch); }),
              HasSubstr("reference nodes 0 and 0 are missing from the ref graph or at one place"));
  vlf_PatchImageTrafo missing = vlf_testIdentityTrafo();
  missing.refDistanceE = vde_RefDistance(0, 7, 2);
  EXPECT_THAT(ebs_errorOf([&] { missing.process(image, face, patch); }),
              HasSubstr("reference nodes 0 and 7"));
  vlf_PatchImageTrafo huge = vlf_testIdentityTrafo();
  huge.widthE = 4097;
  EXPECT_THAT(ebs_errorOf([&] { huge.process(image, face, patch); }),
              HasSubstr("patch size 4097 x 8 is outside 1 to 4096 pixels a side"));
}

TEST_F(BinClassifierTest, ModuleFilesWithOversizedWindowsAreRefusedWhenRead) {
  // Module records written by the library's own writers. Every window of the
  // classifier's 4 x 4 cascade is rejected at stage 3 of 5 with confidence
  // 6 and none is flat, so a 4 x 4 patch sets the confidence 6 x 0.5^2 =
  // 1.5 whatever the number of windows; a negative border has no window.
  struct Case {
    int32 width, height, border, trafoWidth;
    const char* refusal;  // null: the record is read
    bool run;             // the module read is run
    float confidence;
  };
  const Case cases[] = {
      {4, 4, 127, -1, nullptr, true, 1.5f},
      {4, 4, 127, 512, nullptr, true, 1.5f},
      {4, 258, 127, -1, nullptr, false, 0},
      {600, 600, -3, -1, nullptr, true, 0},
      {4, 4, 128, -1, "border 128 exceeds 127", false, 0},
      {4, 4, 746, -1, "border 746 exceeds 127", false, 0},
      {4, 259, 127, -1, "patch size 4 x 259 with border 127 exceeds 512 pixels a side", false, 0},
      {509, 4, 2, -1, "patch size 509 x 4 with border 2 exceeds 512 pixels a side", false, 0},
      {4, 4, 0, 513, "patch trafo size 513 x -1 exceeds 512 pixels a side", false, 0},
  };
  for (const Case& c : cases) {
    vlf_BinClassifier written = classifier(0.5f, 1);
    written.confOperatorE.free();
    written.patchSizeE = vlf_PatchSize(c.width, c.height);
    written.borderE = c.border;
    vlf_PatchImageTrafo trafo = vlf_testIdentityTrafo();
    trafo.widthE = c.trafoWidth;
    written.patchTrafoE = trafo;
    vcl_BinClassifierModule module;
    module.classifierE = written;
    module.processApprovedOnly(false);
    for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
      SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " border " +
                   std::to_string(c.border) + " trafo " + std::to_string(c.trafoWidth) +
                   (type == esm_IO_ASCII ? " text" : " binary"));
      vcl_BinClassifierModule read;
      const std::string error =
          ebs_errorOf([&] { ebs_readRecord(read, ebs_recordOf(module, type), type); });
      if (c.refusal != nullptr) {
        EXPECT_THAT(error, HasSubstr(std::string("esm_InStream& vlf_BinClassifier::read( "
                                                 "esm_InStream& inA ):\n") +
                                     c.refusal));
        continue;
      }
      ASSERT_EQ(error, "no error");
      if (!c.run) continue;
      epi_CommonDCR dcr;
      dcr.set(epi_MAIN_BYTE_IMAGE, blockAndCheckers());
      dcr.set(epi_MAIN_SPATIAL_GRAPH, vlf_testDiamond(4, 4));
      read.in(dcr);
      EXPECT_FLOAT_EQ(dcr.confidence(), c.confidence);
    }
  }
}

TEST_F(BinClassifierTest, RecordsRoundTripAndOlderFormsConvert) {
  ebs_expectRoundTrip(classifier(0.5f, 0));
  ebs_expectRoundTrip(vlf_testIdentityTrafo());
  EXPECT_THAT(ebs_recordOf(classifier(0.5f, 0), esm_IO_ASCII),
              HasSubstr("vlf_BinClassifier 1.02\ntag =            "));

  // 1.00: a reference graph and distance in place of the transform, conf
  // factor 2 and offset 1 in place of the operator.
  vlf_BinClassifier old;
  ebs_readText(old,
               "vlf_BinClassifier 1.00 tag = \"joy\" patch size = vlf_PatchSize 1.00 width = 4 "
               "height = 4 border = 1 ref graph = NULL ref distance = 42 feature = NULL stage "
               "base = 0.5 conf factor = 2 conf offset = 1");
  const auto& logistic = dynamic_cast<const vop_LogitSclOp&>(*old.confOperatorE.ptr());
  // Factor 2, offset 0: 1 / (1 + e^0) at 0 and 1 / (1 + e^-2) at 1.
  EXPECT_FLOAT_EQ(logistic.map(0), 0.5f);
  EXPECT_NEAR(logistic.map(1), 0.8807971, 1e-6);
  const auto& trafo = dynamic_cast<const vlf_PatchImageTrafo&>(*old.patchTrafoE.ptr());
  EXPECT_EQ(trafo.refDistanceE.valueE, 42);
  EXPECT_EQ(trafo.widthE, -1);

  // A node id map of odd length is refused when read.
  vlf_PatchImageTrafo odd = vlf_testIdentityTrafo();
  odd.nodeIdMapE = ebs_IntArr().add(3).add(4).add(5);
  vlf_PatchImageTrafo read;
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(read, ebs_recordOf(odd, esm_IO_ASCII), esm_IO_ASCII);
              }),
              HasSubstr("'node id map' holds an odd number of ids"));
}

}  // namespace
