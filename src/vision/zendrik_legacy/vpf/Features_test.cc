// The integral-image module's registry, the weak-feature interface, patch
// samples and the roll estimator.
#include <cfloat>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vpf/RollEstimator.h"
#include "vision/zendrik_legacy/vpf/Sample.h"
#include "vision/zendrik_legacy/vpf/TestFeatures.h"

namespace features_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Step = std::pair<int32, int32>;

// The fixture runs vpe_init once for the whole suite and clears vpe_evaluations before each test,
// so the (feature, turn) steps one test records do not reach the next test's expectations.
class VpfFeaturesTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vpe_init(); }
  void SetUp() override { vpe_evaluations().clear(); }
};

TEST_F(VpfFeaturesTest, Registry) {
  EXPECT_EQ(vpf_numberOfClasses(), 23);
  // A registered but disabled id, an unregistered id and the id of a registered abstract class
  // each fail with their own message, which ebs_errorOf captures as a string.
  EXPECT_EQ(ebs_errorOf([] { vpf_create(0x41C001); }),
            "ert_Error ebs_Object* vpf_create( uint32 classIdA ): creation of class "
            "'vpf_Feature' is disabled or not implemented");
  EXPECT_EQ(ebs_errorOf([] { vpf_create(0x41C017); }),
            "ert_Error ebs_Object* vpf_create( uint32 classIdA ): cannot create class of type "
            "number '4309015' class is not registred");
  EXPECT_THAT(ebs_errorOf([] { vpf_create(0x416005); }), HasSubstr("class 'vpf_Scanner'"));
  // Each creatable id gives an object whose pid reports that same id.
  for (uint32 id : {0x41C004u, 0x41C00Du, 0x41C00Eu, 0x41C00Fu, 0x41C011u, 0x41C013u, 0x41C014u,
                    0x41C015u}) {
    ebs_ObjectPtr object;
    object.adopt(vpf_create(id));
    EXPECT_EQ(object->pid().id(), id);
  }
  vpf_init();  // a second call runs nothing
}

TEST_F(VpfFeaturesTest, InterfaceDefaults) {
  vpe_StepFeature feature(1, 1.0f, 2, 2);
  vpf_Sample sample;
  // This passes only if the feature compares unequal to a sample and equal to a default-built step
  // feature.
  EXPECT_TRUE(feature == sample ? false : feature == vpe_StepFeature());
  vpf_Feature& base = feature;
  // The base interface answers false for graph and roll support, and its graph() throws an error
  // that names the concrete class.
  EXPECT_FALSE(base.hasGraph());
  EXPECT_FALSE(base.supportsRoll());
  EXPECT_EQ(ebs_errorOf([&] { base.graph(); }),
            "ert_Error const egp_SpatialGraph& vpf_Feature::graph() const:\nfunction is not "
            "implemented in vpe_StepFeature");
  // Assigning through the base reference checks the dynamic types, so a sample is refused.
  EXPECT_THAT(ebs_errorOf([&] { base = sample; }),
              HasSubstr("cannot convert class 'vpf_Sample&' into 'vpe_StepFeature&'"));

  // Byte patches: the statistics computed for the feature.
  const uint8 flat[] = {9, 9, 0, 9, 9, 0};
  // With stride 3 the 2 x 2 window reads rows 9 9 and 9 9, because the zeros lie in the third
  // column. The deviation is therefore zero, and the activity comes out 0 rather than a division
  // by zero.
  EXPECT_EQ(feature.activity(flat, 3), 0.0f);  // inverse deviation 0
  const uint8 ramp[] = {1, 3, 7, 5, 7, 7};  // window 1 3 / 5 7: mean 4, sigma sqrt(5)
  // (-3 * 1 - 1 * 2 + 1 * 1 + 3 * 2) / sqrt(5)
  EXPECT_FLOAT_EQ(feature.activity(ramp, 3), 2.0f / std::sqrt(5.0f));
}

TEST_F(VpfFeaturesTest, SamplesFromImagesAndVectors) {
  const uint8 image[] = {10, 20, 99, 30, 40, 99};
  vpf_Sample sample;
  // This copies the 2 x 2 window at stride 3 and skips the 99 column. The mean is 25, and the
  // deviations 15, 5, 5, 15 give a variance of (225 + 25 + 25 + 225) / 4 = 125.
  sample.create(image, 3, 2, 2);
  EXPECT_THAT(std::vector<uint8>(sample.data().arrPtr(), sample.data().arrPtr() + 4),
              ElementsAre(10, 20, 30, 40));
  EXPECT_EQ(sample.avg(), 25.0f);
  EXPECT_FLOAT_EQ(sample.invDev(), 1.0f / std::sqrt(125.0f));
  vpe_StepFeature feature(1, 1.0f, 2, 2);
  // The sample form and the image form of activity agree, and a patch larger than the sample is
  // refused.
  EXPECT_EQ(feature.activity(sample), feature.activity(image, 3));
  vpe_StepFeature large(1, 1.0f, 3, 2);
  EXPECT_THAT(ebs_errorOf([&] { large.activity(sample); }),
              HasSubstr("sample of 4 pixels for a patch of 3 x 2"));

  ets_FloatVec vec;
  vec.size(5, false);
  const float values[] = {-1.0f, 2.0f, 0.5f, 0.49f, 0.0f};  // the last one is not used
  for (int32 i = 0; i < 5; ++i) vec[i] = values[i];
  // The values map linearly from their minimum to 0 and from their maximum to 255, then truncate.
  // The range is 3, so 0.5 gives 1.5 / 3 * 255 = 127.5, which becomes 127, and 0.49 gives 126.65,
  // which becomes 126.
  sample.create(vec, 2, 2);
  EXPECT_THAT(std::vector<uint8>(sample.data().arrPtr(), sample.data().arrPtr() + 4),
              ElementsAre(0, 255, 127, 126));
  // getVec returns values with zero mean and a sum of squares equal to the pixel count (4 here),
  // that is, unit variance.
  ets_FloatVec normalised;
  sample.getVec(normalised);
  float sum = 0.0f;
  float squares = 0.0f;
  for (int32 i = 0; i < 4; ++i) {
    sum += normalised[i];
    squares += normalised[i] * normalised[i];
  }
  EXPECT_NEAR(sum, 0.0f, 1e-5);
  EXPECT_NEAR(squares, 4.0f, 1e-4);

  // A constant vector has no range, so the bytes come out 0 and both avg and invDev are 0 instead
  // of dividing by zero.
  vec.init(3.0f);
  sample.create(vec, 2, 2);
  EXPECT_EQ(sample.data()[3], 0);
  EXPECT_EQ(sample.avg(), 0.0f);
  EXPECT_EQ(sample.invDev(), 0.0f);
  // A 3 x 2 sample needs 6 values, and the vector holds only 5.
  EXPECT_THAT(ebs_errorOf([&] { sample.create(vec, 3, 2); }),
              HasSubstr("vector of 5 values for a sample of 3 x 2"));

  sample.create(image, 3, 3, 2);
  // The text record starts with the class name and version, and a round trip through the record
  // keeps the mean.
  EXPECT_EQ(ebs_recordOf(sample, esm_IO_ASCII).substr(0, 20), "vpf_Sample 1.00\ndata");
  ebs_ObjectPtr back = ebs_expectRoundTrip(sample);
  EXPECT_EQ(static_cast<vpf_Sample&>(*back).avg(), sample.avg());
}

// This reads a whole file as bytes; a file that cannot be opened gives an empty string.
std::string fileBytes(const std::string& pathA) {
  std::ifstream in(pathA, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(VpfFeaturesTest, SampleImagesAreGrayBitmaps) {
  const uint8 image[] = {10, 20, 30, 40, 50, 60};
  vpf_Sample sample;
  sample.create(image, 3, 3, 2);
  const std::string raw = testing::TempDir() + "/raw.bmp";
  sample.writeRawImage(raw.c_str(), 3, 2);
  std::string bytes = fileBytes(raw);
  // 14 + 40 header bytes, 256 palette entries, two rows of 3 + 1 pad bytes.
  ASSERT_EQ(bytes.size(), 14u + 40u + 1024u + 8u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("BM\x3E\x04\0\0", 6));
  EXPECT_EQ(bytes.substr(10, 4), std::string("\x36\x04\0\0", 4));  // pixel offset 1078
  EXPECT_EQ(bytes.substr(18, 12), std::string("\3\0\0\0\2\0\0\0\1\0\x08\0", 12));
  EXPECT_EQ(bytes.substr(54 + 4 * 200, 4), std::string("\xC8\xC8\xC8\0", 4));
  EXPECT_EQ(bytes.substr(1078), std::string("\x28\x32\x3C\0\x0A\x14\x1E\0", 8));  // bottom-up

  // Normalised values -1.46, -0.88, -0.29, 0.29, 0.88, 1.46 (sigma 17.08)
  // become 30 v + 128 truncated: 84, 101, 119, 136, 154, 171.
  const std::string vec = testing::TempDir() + "/vec.bmp";
  sample.writeVecImage(vec.c_str(), 2, 3);
  bytes = fileBytes(vec);
  // The image has three rows of 2 pixels, and each row is padded to 4 bytes, which gives 12 pixel
  // bytes.
  ASSERT_EQ(bytes.size(), 14u + 40u + 1024u + 12u);
  EXPECT_EQ(bytes.substr(1078), std::string("\x9A\xAB\0\0\x77\x88\0\0\x54\x65\0\0", 12));

  // A size that does not match the pixels is refused before any file is
  // touched.
  EXPECT_THAT(ebs_errorOf([&] { sample.writeRawImage(raw.c_str(), 4, 2); }),
              HasSubstr("an image of 4 x 2 does not hold the 6 pixels"));
  // The raw file keeps its earlier 1086 bytes (14 + 40 + 1024 + 8), which shows that the refused
  // call did not rewrite it.
  EXPECT_EQ(fileBytes(raw).size(), 1086u);
}

// This builds an estimator from step features numbered 0 .. featuresA - 1, each 2 x 2 with weight
// 1.
vpf_RollEstimator estimator(int32 featuresA) {
  vpf_RollEstimator result;
  for (int32 i = 0; i < featuresA; ++i) result.addFeature(vpe_StepFeature(i, 1.0f, 2, 2));
  return result;
}

TEST_F(VpfFeaturesTest, RollEstimatorSteps) {
  uint32 table[16] = {};  // a 3 x 3 table of zeros: every window sums 0
  vpf_RollEstimator three = estimator(3);
  float best = 0.0f;
  // Steps 0, 30, 60, 90, 120, 150, -180, -150, ...: 150 is step 5 (feature 2
  // turned once), -180 step 6 (feature 0 turned twice).
  EXPECT_EQ(three.angleDeg(table, 4, 1.0f, 170.0f, 50.0f, &best), -180.0f);
  // The best score is reported through the pointer. Narrowing the window around 170 from 50 to 40
  // degrees drops the step at 150 and leaves only -180.
  EXPECT_EQ(best, 200.0f);
  EXPECT_THAT(vpe_evaluations(), ElementsAre(Step(2, 1), Step(0, 2)));
  vpe_evaluations().clear();
  three.angleDeg(table, 4, 1.0f, 170.0f, 40.0f, &best);
  EXPECT_THAT(vpe_evaluations(), ElementsAre(Step(0, 2)));
  vpe_evaluations().clear();
  // The full circle evaluates every step but the one 180 degrees away.
  // The strongest steps are those turned three times, -90 first.
  EXPECT_EQ(three.angleDeg(table, 4, 1.0f, 0.0f, 360.0f, &best), -90.0f);
  // There are 12 steps of 30 degrees; leaving out the one opposite the centre gives 11
  // evaluations.
  EXPECT_EQ(vpe_evaluations().size(), 11u);
  // Step indices outside 0 .. 11 give an activity of 0.
  EXPECT_EQ(three.activity(12, table, 4, 1.0f), 0.0f);
  EXPECT_EQ(three.activity(-1, table, 4, 1.0f), 0.0f);

  vpf_RollEstimator empty;
  // An estimator without features scores no step, so the angle is 0 and best stays at -FLT_MAX.
  EXPECT_EQ(empty.angleDeg(table, 4, 1.0f, 0.0f, 360.0f, &best), 0.0f);
  EXPECT_EQ(best, -3.4028235e38f);
  // A zero-width window returns 0, and the call accepts a null best pointer.
  EXPECT_EQ(three.angleDeg(table, 4, 1.0f, 0.0f, 0.0f, nullptr), 0.0f);
}

TEST_F(VpfFeaturesTest, RollEstimatorRecords) {
  vpf_RollEstimator two = estimator(2);
  // The round trip keeps both features.
  ebs_ObjectPtr back = ebs_expectRoundTrip(two, false);
  EXPECT_EQ(static_cast<vpf_RollEstimator&>(*back).size(), 2);
  std::string record = ebs_recordOf(two, esm_IO_ASCII);
  std::string bad = record;
  size_t at = bad.find("vpe_StepFeature");
  // This replaces the first feature's record, from its class name through its "height = 2" field,
  // with a sample record. The feature array then holds an object that is not a feature.
  bad.replace(at, bad.find("height = 2", at) + 10 - at,
              "vpf_Sample 1.00\ndata = ebs_ByteArr size = 0 ( )\navg = 0\ninv dev = 0");
  vpf_RollEstimator target;
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(target, bad); }),
              HasSubstr("element 0 of the feature array is a 'vpf_Sample', not a vpf_Feature"));
  // The failed read leaves the target without features.
  EXPECT_EQ(target.size(), 0);
}

}  // namespace
}  // namespace features_test
