// The slant detector.
#include <cmath>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/erf/ClassRegistry.h"
#include "vision/zendrik_legacy/erf/SlantDetector.h"
#include "vision/zendrik_legacy/erf/TestFeatures.h"

namespace slant_detector_test {
namespace {

using ::testing::HasSubstr;

// erf_init runs once for the whole suite, before any test builds or reads a detector.
class ErfSlantDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { erf_init(); }
};

// Large enough for the 4 x 3 features turned by any orientation.
const eim_IntImage& uniform() {
  // Built once and shared. Every pixel is 50, so every rectangle comparison ties and each feature
  // answers 0.
  static const eim_IntImage image =
      erf_testIntegral(erf_testImage(8, 8, [](int32, int32) { return uint8{50}; }));
  return image;
}

// Activity 0 on the columns.
erf_DbfSet even() { return erf_testPair(4, 3, {0, 0, 1, 2, 0, 0, 1, 1}); }

// A 3 x 2 detector of the features with the angles.
erf_SlantDetector detector(std::initializer_list<std::pair<erf_DbfSet, float>> featuresA) {
  // Each feature gets threshold 0 and an empty tag; slantAngle ignores both.
  erf_SlantDetector result;
  result.patchSize(3, 2);
  for (const auto& f : featuresA) result.add(f.first, 0.0f, f.second, "");
  return result;
}

// Each case is the first feature's angle, the orientation and the expected slant. For example,
// -2.0 with bit 2 gives pi / 2 + 2 - 2 pi = -2.7123890, and orientation 8 has no bit that turnBack
// reads.
TEST_F(ErfSlantDetectorTest, TurnsTheBestAngleBack) {
  // On a uniform image every feature answers 0: the first angle wins.
  const struct {
    float best;
    uint32 mirror;
    float angle;
  } cases[] = {{0.3f, 0, 0.3f},        {0.3f, 1, -0.3f},       {0.3f, 2, 2.8415926f},
               {0.3f, 3, -2.8415926f}, {0.3f, 4, 1.2707963f},  {-2.0f, 4, -2.7123890f},
               {0.3f, 8, 0.3f}};
  for (const auto& c : cases) {
    erf_SlantDetector slant = detector({{erf_testPositive(), c.best}, {erf_testNegative(), 1.0f}});
    // Preset to -1 so that the check proves slantAngle wrote 0.
    float confidence = -1.0f;
    EXPECT_NEAR(slant.slantAngle(uniform(), 0, 0, 1.0f, c.mirror, &confidence), c.angle, 1e-6)
        << c.best << " " << c.mirror;
    EXPECT_EQ(confidence, 0.0f);
  }
}

TEST_F(ErfSlantDetectorTest, Confidence) {
  float confidence = 0.0f;
  // On the columns the activities are -1, 1 and 0. The second feature wins with angle 0.2, and a
  // mean of 0 leaves a confidence of 1.
  erf_SlantDetector slant = detector({{erf_testNegative(), 0.1f}, {erf_testPositive(), 0.2f}, {even(), 0.3f}});
  EXPECT_FLOAT_EQ(slant.slantAngle(erf_testColumns(), 0, 0, 1.0f, 0, &confidence), 0.2f);
  EXPECT_FLOAT_EQ(confidence, 1.0f);
  // Activities 1, 0 and 0 give angle 0.1 and a mean of 1/3, hence a confidence of 1 - 1/3.
  slant = detector({{erf_testPositive(), 0.1f}, {even(), 0.2f}, {even(), 0.3f}});
  // A null pointer only skips the confidence output.
  EXPECT_FLOAT_EQ(slant.slantAngle(erf_testColumns(), 0, 0, 1.0f, 0, nullptr), 0.1f);
  slant.slantAngle(erf_testColumns(), 0, 0, 1.0f, 0, &confidence);
  EXPECT_FLOAT_EQ(confidence, 1.0f - 1.0f / 3);
  // The features see the window in the orientation asked for.
  EXPECT_FLOAT_EQ(slant.slantAngle(erf_testColumns(), 0, 0, 1.0f, 1, &confidence), -0.2f);

  // Windows that do not fit the image: 0, turned.
  const struct {
    int32 x;
    int32 y;
    float scale;
  } outside[] = {{-1, 0, 1.0f}, {0, -1, 1.0f}, {1, 0, 1.0f}, {0, 1, 1.0f}, {0, 0, 1.5f}};
  // Each window breaks one bound of the 4 x 3 image for the 3 x 2 patch: x or y below 0, a right
  // edge of 4, a bottom of 3, or scale 1.5 stretching the bottom to 3.
  for (const auto& w : outside) {
    // Preset to 5 so that a skipped write would show.
    confidence = 5.0f;
    EXPECT_EQ(slant.slantAngle(erf_testColumns(), w.x, w.y, w.scale, 0, &confidence), 0.0f) << w.x;
    EXPECT_EQ(confidence, 0.0f);
  }
  // Outside the image the slant is 0 before the turn-back, and bit 1 turns it into pi.
  EXPECT_FLOAT_EQ(slant.slantAngle(erf_testColumns(), -1, 0, 1.0f, 2, nullptr), static_cast<float>(M_PI));

  // The feature check comes first, so even a default detector fails with this message.
  EXPECT_THAT(ebs_errorOf([] { erf_SlantDetector().slantAngle(uniform(), 0, 0, 1.0f, 0, nullptr); }),
              HasSubstr("the detector has no features"));
  // The full text shows the error type prefix and the shared four-argument signature.
  EXPECT_EQ(ebs_errorOf([&] { slant.activity(erf_testColumns(), 0, 0, 1.0f); }),
            "ert_Error float erf_SlantDetector::activity( const eim_IntImage& imageA, int32 xA, "
            "int32 yA, float scaleA ) const:\nFunction is not supported");
  EXPECT_THAT(ebs_errorOf([&] { slant.activity(erf_testColumns(), 1.0f); }),
              HasSubstr("Function is not supported"));
  // The five-argument overload is erf_Feature's, brought in by the using-declaration, and its
  // message names this class.
  EXPECT_THAT(ebs_errorOf([&] { slant.activity(erf_testColumns(), 0, 0, 1.0f, 1); }),
              HasSubstr("float erf_Feature::activity( const eim_IntImage& imageA, int32 xA, int32 "
                        "yA, float scaleA, uint32 mirrorA ) const:\nFunction is not available in "
                        "erf_SlantDetector"));
}

TEST_F(ErfSlantDetectorTest, Records) {
  // An empty detector with a 4 x 5 patch pins the exact ASCII layout, label padding included.
  erf_SlantDetector empty;
  empty.patchSize(4, 5);
  EXPECT_EQ(ebs_recordOf(empty, esm_IO_ASCII),
            "erf_SlantDetector erf_SlantDetector version = 1.00\n"
            "feature arr =          ebs_ObjectArr size = 0\n\n"
            "thr arr =              ebs_FloatArr size = 0 (  )\n"
            "angle arr =            ebs_FloatArr size = 0 (  )\n"
            "tag arr = \nend_of_list\n"
            "ref cluster =          ege_Cluster2D 1.00\nsize = 0\n\n"
            "ref id arr =           ebs_IntArr size = 0 (  )\n"
            "patch width =          4\n"
            "patch height =         5\n"
            "preferred scan param = erf_ScanParam erf_ScanParam version = 1.00\n"
            "ref grid base =     0\nmin ref distance =  0\nmax ref distance =  0\n"
            "scale step factor = 0\n\n");
  erf_SlantDetector slant = detector({{erf_testPositive(), 0.5f}, {even(), -0.5f}});
  // A two-point cluster makes the round trip cover a non-empty reference cluster.
  slant.refCluster(erf_testCluster(2.0f));
  // The returned object is the one read back from the written record.
  ebs_ObjectPtr back = ebs_expectRoundTrip(slant);
  EXPECT_EQ(dynamic_cast<const erf_SlantDetector&>(*back).angleArr()[1], -0.5f);
  // Cutting the angle array down to one entry must make read fail with the count message.
  ebs_expectEditsRefused(slant, {
      {"angle arr =            ebs_FloatArr size = 2 ( 0.5, -0.5 )",
       "angle arr =            ebs_FloatArr size = 1 ( 0.5 )", "1 angles do not fit 2 features"},
  });
  EXPECT_FALSE(slant.pid().is(0x1F002));
}

}  // namespace
}  // namespace slant_detector_test
