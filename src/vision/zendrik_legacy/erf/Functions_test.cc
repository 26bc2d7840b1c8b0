// The rectangle-feature module's registry, scan parameters and free
// functions.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/erf/ClassRegistry.h"
#include "vision/zendrik_legacy/erf/Functions.h"
#include "vision/zendrik_legacy/erf/TestFeatures.h"

namespace functions_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::HasSubstr;

// Registers the module's classes once for the whole suite.
class ErfFunctionsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { erf_init(); }
};

template <class Image>
std::vector<int32> pixelsOf(const Image& imageA) {
  // imageA.size() is used as the pixel count; each pixel is widened to int32 for the matchers.
  return std::vector<int32>(imageA.pixels(), imageA.pixels() + imageA.size());
}

ebs_FloatArr floats(std::initializer_list<float> valuesA) {
  ebs_FloatArr arr;
  for (float v : valuesA) arr.add(v);
  return arr;
}

TEST_F(ErfFunctionsTest, Registry) {
  // Fourteen classes are expected in the registry; the loop checks that each listed id creates an
  // object reporting that same id.
  EXPECT_EQ(erf_numberOfClasses(), 14);
  const uint32 creatable[] = {0x1F003, 0x1F004, 0x1F005, 0x1F007, 0x1F008,
                              0x1F009, 0x1F00A, 0x1F00B, 0x1F00C, 0x1F00D};
  for (uint32 id : creatable) {
    ebs_ObjectPtr object;
    object.adopt(erf_create(id));
    EXPECT_EQ(object->pid().id(), id);
    // Reading a class by its name creates it through the registered table.
    EXPECT_EQ(ebs_classId(object->pid().name()).id(), id);
  }
  // erf_Feature is registered but not creatable, so creation reports it as disabled.
  EXPECT_EQ(ebs_errorOf([] { erf_create(0x1F001); }),
            "ert_Error ebs_Object* erf_create( uint32 classIdA ): creation of class "
            "'erf_Feature' is disabled or not implemented");
  EXPECT_THAT(ebs_errorOf([] { erf_create(0x1F006); }), HasSubstr("class 'erf_NoClass'"));
  // 0x1F00E is 126990 in decimal, the number the message shows for an unregistered id.
  EXPECT_EQ(ebs_errorOf([] { erf_create(0x1F00E); }),
            "ert_Error ebs_Object* erf_create( uint32 classIdA ): cannot create class of type "
            "number '126990' class is not registred");
  // The slant detector's row names erf_Feature as its base.
  EXPECT_FALSE(ebs_classId(0x1F008).is(0x1F002));
  EXPECT_TRUE(ebs_classId(0x1F00C).is(0x1F002));
  erf_init();  // a second call registers nothing
}

TEST_F(ErfFunctionsTest, ScanParamRecord) {
  erf_ScanParam param(0.125f, 20.0f, 40.0f, 1.25f);
  const std::string text =
      "erf_ScanParam erf_ScanParam version = 1.00\n"
      "ref grid base =     0.125\n"
      "min ref distance =  20\n"
      "max ref distance =  40\n"
      "scale step factor = 1.25\n";
  // The ASCII record aligns each value after its field name; the binary one is the class header
  // followed by the four raw floats.
  EXPECT_EQ(ebs_recordOf(param, esm_IO_ASCII), text);
  const std::string binary = ebs_binaryHeader(0x1F004) + ebs_rawBytes(0.125f) +
                             ebs_rawBytes(20.0f) + ebs_rawBytes(40.0f) + ebs_rawBytes(1.25f);
  EXPECT_EQ(ebs_recordOf(param, esm_IO_BINARY), binary);
  erf_ScanParam back;
  // Reading the binary form back restores the fields.
  ebs_readRecord(back, binary, esm_IO_BINARY);
  EXPECT_EQ(back.maxRefDistanceE, 40.0f);
  EXPECT_EQ(back.scaleStepFactorE, 1.25f);
  ebs_expectRoundTrip(param);
  EXPECT_TRUE(param == erf_ScanParam());
  EXPECT_THAT(ebs_errorOf([&] { param = ebs_IntArr(); }),
              HasSubstr("erf_ScanParam::operator=( const ebs_Object& objectA ) : cannot convert "
                        "class 'ebs_IntArr&' into 'erf_ScanParam&'"));
  // A header carrying version 101 is refused as newer than the reader.
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readRecord(back, ebs_binaryHeader(0x1F004, 101), esm_IO_BINARY);
              }),
              HasSubstr("version number '101' of stream data is newer"));
}

TEST_F(ErfFunctionsTest, AppendsDoubleTheStorage) {
  ebs_FloatArr arr;
  erf_add(arr, 1.0f);
  // Capacity grows 1, 2, 4, then 8 on the fifth element, doubling only when the array is full.
  EXPECT_EQ(arr.allocatedSize(), 1);
  for (float v : {2.0f, 3.0f, 4.0f}) erf_add(arr, v);
  EXPECT_EQ(arr.allocatedSize(), 4);
  erf_add(arr, 5.0f);
  EXPECT_EQ(arr.allocatedSize(), 8);
  // Appending an array to itself doubles its content: five elements become ten, in order.
  erf_add(arr, arr);
  EXPECT_THAT(std::vector<float>(arr.arrPtr(), arr.arrPtr() + arr.size()),
              ElementsAre(1, 2, 3, 4, 5, 1, 2, 3, 4, 5));

  ebs_ObjectArr objects;
  erf_ScanParam param(1.0f, 2.0f, 3.0f, 4.0f);
  erf_add(objects, param);
  // Self-append of an object array yields a second, distinct clone, checked by comparing pointers
  // and reading the copied field.
  erf_add(objects, objects);
  ASSERT_EQ(objects.size(), 2);
  EXPECT_NE(objects[0].ptr(), objects[1].ptr());
  EXPECT_EQ(dynamic_cast<const erf_ScanParam&>(objects.object(1)).scaleStepFactorE, 4.0f);
}

TEST_F(ErfFunctionsTest, Integrals) {
  eim_IntImage integral;
  // The padded 3x3 image is all sevens, so its inclusive integral is 7 (x + 1)(y + 1).
  erf_integrate(erf_testImage(1, 1, [](int32, int32) { return uint8{7}; }), integral, 1, 1);
  EXPECT_EQ(integral.width(), 3);
  EXPECT_THAT(pixelsOf(integral), ElementsAre(7, 14, 21, 14, 28, 42, 21, 42, 63));

  const uint8 pixels[] = {1, 2, 3, 4, 5, 6};
  eim_ByteImage small = erf_testImage(3, 2, [&](int32 x, int32 y) { return pixels[3 * y + x]; });
  erf_integrate(small, integral);
  // Rows 1, 3, 6 and then 5, 12, 21, each adding the row above.
  EXPECT_THAT(pixelsOf(integral), ElementsAre(1, 3, 6, 5, 12, 21));

  eim_IntImage squares;
  const uint8 grey[] = {4, 3, 2, 10};
  erf_integrate(erf_testImage(4, 1, [&](int32 x, int32) { return grey[x]; }), integral, squares);
  // The scaled squares of 4, 3, 2, 10 are 1, 1, 0, 6, which accumulate to 1, 2, 2, 8.
  EXPECT_THAT(pixelsOf(squares), ElementsAre(1, 2, 2, 8));

  // Every image comes back from its integral, wrapped sums included.
  eim_ByteImage noise = erf_testImage(40, 33, [](int32 x, int32 y) {
    return static_cast<uint8>((x * 7919 + y * 104729) >> 3);
  });
  eim_ByteImage back;
  // erf_difference must reproduce every pixel exactly.
  erf_difference(erf_testIntegral(noise), back);
  EXPECT_TRUE(back == noise);
  eim_ByteImage empty;
  // An empty image with borders 2 and 1 gives a 4x2 integral of zeros.
  erf_integrate(empty, integral, 2, 1);
  EXPECT_EQ(integral.width(), 4);
  EXPECT_EQ(integral.height(), 2);
  EXPECT_THAT(pixelsOf(integral), ElementsAre(0, 0, 0, 0, 0, 0, 0, 0));
  EXPECT_THAT(ebs_errorOf([&] { erf_integrate(small, integral, -1, 0); }),
              HasSubstr("borders (-1, 0) are negative"));
}

TEST_F(ErfFunctionsTest, Contrast) {
  const struct {
    uint8 inside;
    uint8 other;
    float contrast;
  } cases[] = {{4, 4, 0.001f}, {1, 1, 0.001f}, {0, 8, 4.001f}};
  // For {0, 8} the rectangle holds 0, 8, 0, 8: variance 16, contrast 4.001; for {1, 1} the scaled
  // squares round to 0, the variance comes out -1 and is clamped, giving 0.001.
  for (const auto& c : cases) {
    // The rectangle (0, 0) - (2, 2) covers pixels 1 and 2 of rows 1 and 2.
    eim_ByteImage image =
        erf_testImage(3, 3, [&](int32 x, int32) { return x == 2 ? c.other : c.inside; });
    eim_IntImage integral;
    eim_IntImage squares;
    erf_integrate(image, integral, squares);
    EXPECT_FLOAT_EQ(erf_contrast(integral, squares, 0, 0, 2, 2), c.contrast) << int{c.inside};
    // Swapped x corners give a negative area, hence exactly 0.
    EXPECT_EQ(erf_contrast(integral, squares, 2, 0, 0, 2), 0.0f);
  }
}

TEST_F(ErfFunctionsTest, WeightedErrors) {
  ebs_FloatArr weights;
  // The two positives get 0.25 each, the one negative 0.5.
  erf_createWeights(floats({1, 1, -1}), weights);
  EXPECT_THAT(std::vector<float>(weights.arrPtr(), weights.arrPtr() + 3), ElementsAre(0.25f, 0.25f, 0.5f));
  // With sign 1 and threshold 0 the calls are positive, negative, positive; the second and third
  // are wrong, 0.25 + 0.5 = 0.75.
  EXPECT_FLOAT_EQ(erf_err(floats({1, 1, -1}), floats({0.5f, -0.2f, 0.1f}), weights, erf_SgnThr{1, 0}),
                  0.75f);
  // All values equal: only the larger class can be right.
  EXPECT_FLOAT_EQ(erf_err(floats({1, -1, -1}), floats({0, 0, 0}), weights, nullptr), 0.25f);

  // The best decision calls a value positive above the bin of its
  // threshold (sign 1) or at and below it (sign -1).
  const struct {
    std::vector<float> labels;
    std::vector<float> values;
    float error;
    float sign;
    float thr;
  } cases[] = {
      {{1, 1, -1, -1}, {0.5f, 0.6f, -0.5f, -0.4f}, 0.0f, 1.0f, -0.4f},
      {{1, 1, -1, -1}, {-0.5f, -0.6f, 0.5f, 0.4f}, 0.0f, -1.0f, 0.5f},
      {{1, 1, -1, -1}, {0.5f, -0.6f, -0.5f, 0.4f}, 0.25f, -1.0f, 0.6f},
      // Beyond [-1, 1] a value falls into an end bin, not a wrapped one.
      {{1, -1, 1}, {7.0f, 0.0f, 0.5f}, 0.0f, 1.0f, 0.0f},
      {{-1, 1}, {std::numeric_limits<float>::quiet_NaN(), 0.5f}, 0.0f, 1.0f, -1.0f},
  };
  // In the last two cases, 7 lands in bin 9999 and NaN in bin 0, so the sweep peaks at bin 5000
  // (threshold 0) and bin 0 (threshold -1).
  for (const auto& c : cases) {
    ebs_FloatArr labels;
    ebs_FloatArr values;
    for (size_t i = 0; i < c.labels.size(); ++i) {
      labels.add(c.labels[i]);
      values.add(c.values[i]);
    }
    // Weights are rebuilt for each case's labels so they sum to 1, as the sweep requires.
    erf_createWeights(labels, weights);
    // Starts away from every expected decision so both fields must really be written.
    erf_SgnThr best{0, 0};
    // values[1] is streamed to tell failing cases apart.
    EXPECT_NEAR(erf_err(labels, values, weights, &best), c.error, 1e-6) << c.values[1];
    EXPECT_EQ(best.signE, c.sign) << c.values[1];
    EXPECT_NEAR(best.thrE, c.thr, 1e-6) << c.values[1];
  }
}

TEST_F(ErfFunctionsTest, Patches) {
  eim_ByteImage image = erf_testImage(4, 4, [](int32 x, int32 y) { return static_cast<uint8>(10 * x + y); });
  // Pixel values are 10 x + y; at scale 1 the patch is the 2x2 block starting at (1, 1).
  EXPECT_THAT(pixelsOf(erf_extractPatch(image, ets_Float3DVec(1, 1, 1), 2, 2)),
              ElementsAre(11, 21, 12, 22));
  eim_ByteImage patch;
  erf_extractPatch(image, ets_Float3DVec(1, 1, 2), 2, 2, patch);
  EXPECT_THAT(pixelsOf(patch), ElementsAre(11, 31, 13, 33));
}

}  // namespace
}  // namespace functions_test
