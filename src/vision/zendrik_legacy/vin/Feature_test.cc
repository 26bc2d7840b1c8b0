// The network patch features: input maps (plain and normalised, float and
// int8), the cascade step, integrity checks and records.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/Feature.h"
#include "vision/zendrik_legacy/vin/TestNets.h"

namespace feature_test {
namespace {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::FloatNear;
using ::testing::HasSubstr;

class FeatureTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vin_init(); }
};

// A patch over the pixels (rows of wA) with its own tables.
struct PixelPatch {
  PixelPatch(int32 wA, int32 hA, std::vector<uint8> pixelsA) : pixelsE(std::move(pixelsA)) {
    patchE.create(pixelsE.data(), wA, hA, integralE, squaredE);
  }
  std::vector<uint8> pixelsE;
  ebs_IntArr integralE;
  ebs_IntArr squaredE;
  vlf_Patch patchE;
};

TEST_F(FeatureTest, InputMaps) {
  vin_Feature floatFeature;
  vin_Int8Feature int8Feature;
  PixelPatch uniform(2, 2, {200, 200, 200, 200});
  vin_Image floats;
  vin_Int8Image bytes;
  EXPECT_THAT(vin_valuesOf(floatFeature.createImage(uniform.patchE, floats)),
              Each(FloatNear(0.5616f, 1e-6f)));
  EXPECT_THAT(vin_valuesOf(int8Feature.createImage(uniform.patchE, bytes)),
              ElementsAre(72, 72, 72, 72));
  EXPECT_EQ(bytes.expE, -7);

  // Normalised: a uniform patch has no variance and gives zeros, also with
  // a min variance (every pixel is the mean) and in int8, where the scale
  // search must not run for ever.
  floatFeature.normalizeVarianceE = true;
  int8Feature.normalizeVarianceE = true;
  for (float minVariance : {0.0f, 4.0f}) {
    floatFeature.minVarianceE = minVariance;
    EXPECT_THAT(vin_valuesOf(floatFeature.createImage(uniform.patchE, floats)),
                ElementsAre(0, 0, 0, 0));
  }
  EXPECT_THAT(vin_valuesOf(int8Feature.createImage(uniform.patchE, bytes)),
              ElementsAre(0, 0, 0, 0));
  EXPECT_EQ(bytes.expE, -7);

  PixelPatch pair(2, 1, {0, 2});
  floatFeature.minVarianceE = 0.0f;
  EXPECT_THAT(vin_valuesOf(floatFeature.createImage(pair.patchE, floats)), ElementsAre(-1, 1));

  // c - mean = -25, 25 and v = 625 - 525 = 100: s = 0.1 becomes 0.4 at
  // exponent -2, so 25 is stored as 10 (2.5).
  PixelPatch wide(2, 1, {103, 153});
  int8Feature.groundVarianceE = -525.0f;
  int8Feature.createImage(wide.patchE, bytes);
  EXPECT_THAT(vin_valuesOf(bytes), ElementsAre(-10, 10));
  EXPECT_EQ(bytes.expE, -2);

  // v = 1 would need exponent 1, which the int8 layers refuse: the values
  // are taken at exponent 0.
  PixelPatch narrow(2, 1, {127, 129});
  int8Feature.groundVarianceE = 0.0f;
  int8Feature.createImage(narrow.patchE, bytes);
  EXPECT_THAT(vin_valuesOf(bytes), ElementsAre(-1, 1));
  EXPECT_EQ(bytes.expE, 0);
}

TEST_F(FeatureTest, CascadeStep) {
  // The int8 network answers exactly 64 * 2^-7 = 0.5 on any 2 x 2 patch.
  vin_Int8Feature feature;
  feature.patchWidthE = 2;
  feature.patchHeightE = 2;
  feature.factorE = 2.0f;
  PixelPatch patch(2, 2, {10, 20, 30, 40});

  vlf_Opinion opinion;
  opinion.activityE = 5.0f;
  EXPECT_EQ(feature.activity(patch.patchE), 0.0f);
  EXPECT_EQ(feature.evaluate(patch.patchE, opinion), 0);
  EXPECT_EQ(opinion.activityE, 5.0f);
  EXPECT_EQ(opinion.stagesE, 0u);

  feature.netE = *vin_constantNet(vin_ImageSize(2, 2), vin_ImageSize(1, 1), {0.5f})
                      .convertToInt8()
                      .ptr();
  EXPECT_EQ(feature.activity(patch.patchE), 1.0f);

  struct Case {
    float rejThrE;
    bool classicE;
    int32 statusE;
    float confidenceE;
  };
  for (const Case& c : std::vector<Case>{{2.0f, true, -1, 0.0f},
                                         {2.0f, false, -1, 1.0f},
                                         {1.5f, true, 0, 0.5f},
                                         {1.5f, false, 0, 1.5f}}) {
    feature.rejThrE = c.rejThrE;
    feature.classicConfidenceE = c.classicE;
    vlf_Opinion step;
    step.activityE = 1.0f;
    EXPECT_EQ(feature.evaluate(patch.patchE, step), c.statusE);
    EXPECT_EQ(step.statusE, c.statusE);
    EXPECT_EQ(step.activityE, 2.0f);
    EXPECT_EQ(step.stageE, 1u);
    EXPECT_EQ(step.stagesE, 1u);
    EXPECT_EQ(step.confidenceE, c.confidenceE) << c.rejThrE << " " << c.classicE;
  }

  PixelPatch small(1, 2, {1, 2});
  EXPECT_EQ(ebs_errorOf([&] { feature.activity(small.patchE); }),
            "ert_Error float vin_Int8Feature::activity( const vlf_Patch& patchA ) const:\npatch "
            "size mismatch");
  EXPECT_THAT(ebs_errorOf([&] { feature.roll(90.0f); }), HasSubstr("Function is not implemented"));
}

TEST_F(FeatureTest, IntegrityChecks) {
  vin_Feature feature;
  feature.patchWidthE = 24;
  feature.patchHeightE = 24;
  const std::string prefix = "ert_Error void vin_Feature::checkIntegrity() const:\n";
  EXPECT_EQ(ebs_errorOf([&] { feature.checkIntegrity(); }), prefix + "network is missing");
  feature.netE = vin_ImageSize(1, 1);
  EXPECT_EQ(ebs_errorOf([&] { feature.checkIntegrity(); }),
            prefix + "incorrect network (vin_ImageSize); vin_Net expected.");
  feature.netE = vin_constantNet(vin_ImageSize(20, 24), vin_ImageSize(1, 1), {0.0f});
  EXPECT_EQ(ebs_errorOf([&] { feature.checkIntegrity(); }),
            prefix + "network front area (20x24) differs from patch size (24x24).");
  feature.netE = vin_constantNet(vin_ImageSize(24, 24), vin_ImageSize(1, 1), {0.0f});
  feature.checkIntegrity();
}

TEST_F(FeatureTest, Records) {
  vin_Feature feature;
  feature.patchWidthE = 2;
  feature.patchHeightE = 1;
  feature.factorE = 1.5f;
  feature.normalizeVarianceE = true;
  feature.netE = vin_constantNet(vin_ImageSize(2, 1), vin_ImageSize(1, 1), {0.25f});
  ebs_expectRoundTrip(feature);
  const std::string text = ebs_recordOf(feature, esm_IO_ASCII);
  EXPECT_THAT(text, HasSubstr("vin_Feature 1.00\n{\n\tpatch width =        2\n\tpatch height =  "
                              "     1\n\tground variance =    0\n"));
  EXPECT_THAT(text, HasSubstr("\tnormalize variance = true\n\tnet =                "));
  EXPECT_THAT(text, HasSubstr("\tclassic confidence = true\n}"));

  // An int8 feature reads a float network as its int8 twin; a record whose
  // net is no network is refused and changes nothing.
  std::string asInt8 = text;
  asInt8.replace(0, std::string("vin_Feature").size(), "vin_Int8Feature");
  vin_Int8Feature int8Feature;
  ebs_readRecord(int8Feature, asInt8, esm_IO_ASCII);
  ASSERT_NE(int8Feature.netE.ptr(), nullptr);
  EXPECT_STREQ(int8Feature.netE.ptr()->pid().name(), "vin_Int8NetStack");
  EXPECT_EQ(int8Feature.factorE, 1.5f);
  ebs_expectRoundTrip(int8Feature);

  const size_t net = asInt8.find("\tnet =");
  std::string wrongNet = asInt8.substr(0, net) + "\tnet = ebs_ObjectRef to vin_ImageSize 1.00\n" +
                         "{\n\tw = 1\n\th = 1\n}\n}\n";
  vin_Int8Feature untouched;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(untouched, wrongNet, esm_IO_ASCII); }),
            "ert_Error esm_InStream& vin_Int8Feature::read( esm_InStream& inA ):\ninvalid network "
            "(vin_ImageSize)");
  EXPECT_TRUE(untouched.netE.empty());

  // Keys in any order and left out; binary fields in the fixed order.
  vin_Feature sparse;
  ebs_readRecord(sparse, "vin_Feature 1.00\n{\n rej thr = 0.5\n patch width = 3\n}\n",
                 esm_IO_ASCII);
  EXPECT_EQ(sparse.rejThrE, 0.5f);
  EXPECT_EQ(sparse.patchWidthE, 3);
  EXPECT_EQ(sparse.factorE, 1.0f);
  EXPECT_TRUE(sparse.classicConfidenceE);
}

}  // namespace
}  // namespace feature_test
