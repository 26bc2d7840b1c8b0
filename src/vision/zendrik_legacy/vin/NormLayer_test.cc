// The bundled normalisation layers: float and int8 results against values
// worked out by hand, the zero and saturation cases, map checks and records.
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/NormLayer.h"
#include "vision/zendrik_legacy/vin/TestMaps.h"

namespace norm_layer_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::FloatEq;
using ::testing::HasSubstr;

class NormLayerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vin_init(); }
};

vin_NormShape normShape(int32 fBundleA, int32 xBundlesA, int32 rowsA, float groundA) {
  vin_NormShape shape;
  shape.rAreaE = vin_ImageSize(fBundleA * xBundlesA, rowsA);
  shape.fBundleE = fBundleA;
  shape.groundE = groundA;
  shape.xBundlesE = xBundlesA;
  return shape;
}

TEST_F(NormLayerTest, FloatBundlesAreDividedByTheirLength) {
  struct Case {
    std::vector<float> in;
    float ground;
    std::vector<float> out;
  };
  // v / sqrt(|v|^2 + ground): 0.5 / sqrt(0.26), 3 / sqrt(25.01), 4 / sqrt(25.01).
  const Case cases[] = {
      {{0.5f, 0.0f}, 0.01f, {0.98058069f, 0.0f}},
      {{3.0f, 4.0f}, 0.01f, {0.59988004f, 0.79984003f}},
      {{0.0f, 0.0f}, 0.01f, {0.0f, 0.0f}},
      // A zero bundle without ground would divide by zero: zeros.
      {{0.0f, 0.0f}, 0.0f, {0.0f, 0.0f}},
      {{-3.0f, 4.0f}, 0.0f, {-0.6f, 0.8f}},
  };
  for (const Case& c : cases) {
    vin_BundledNormLayer layer;
    layer.init(normShape(2, 1, 1, c.ground));
    vin_Image in(2, 1, 0.0f);
    std::copy(c.in.begin(), c.in.end(), in.pixels());
    vin_Image out(2, 1, 7.0f);
    layer.fwdMap(in, out);
    std::vector<testing::Matcher<float>> expected;
    for (float v : c.out) expected.push_back(FloatEq(v));
    EXPECT_THAT(vin_valuesOf(out), ElementsAreArray(expected)) << c.in[0] << ", " << c.in[1];
  }

  // Two bundles in each of two rows, read and written at offsets; the rest
  // of the result map stays.
  vin_BundledNormLayer layer;
  layer.init(normShape(2, 2, 2, 0.0f));
  const vin_Image in = vin_floatMap(5, 3,
                                    {9, 9, 9, 9, 9,  //
                                     9, 3, 4, 0, 2,  //
                                     9, 0, -5, 6, 8});
  vin_Image out(4, 3, 1.0f);
  layer.fwdMap(vin_Offset(1, 1), vin_Offset(0, 0), in, out);
  EXPECT_THAT(vin_valuesOf(out), ElementsAre(FloatEq(0.6f), FloatEq(0.8f), 0.0f, 1.0f,   //
                                             0.0f, -1.0f, FloatEq(0.6f), FloatEq(0.8f),  //
                                             1.0f, 1.0f, 1.0f, 1.0f));
  // Rows or bundles beyond a map are refused before anything is written.
  vin_Image small(3, 2, 1.0f);
  EXPECT_THAT(ebs_errorOf([&] { layer.fwdMap(vin_Offset(1, 1), vin_Offset(0, 0), in, small); }),
              HasSubstr("vin_BundledNormLayer::fwdMap"));
  EXPECT_THAT(vin_valuesOf(small), ElementsAre(1, 1, 1, 1, 1, 1));
  // No bundles, or no rows: nothing is written (and nothing checked).
  for (const vin_NormShape& empty : {normShape(2, 0, 2, 0.01f), normShape(2, 2, 0, 0.01f)}) {
    vin_BundledNormLayer none;
    none.init(empty);
    none.fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), in, small);
    EXPECT_THAT(vin_valuesOf(small), ElementsAre(1, 1, 1, 1, 1, 1));
  }
}

TEST_F(NormLayerTest, Int8BundlesTakeOneFactorPerBundle) {
  struct Case {
    std::vector<int> in;
    int exp;
    float ground;
    std::vector<int> out;
  };
  // By hand, e.g. (64, 0) at -7: d = sqrt(4096 / 2^14 + 0.01) = 0.50990195,
  // c = 2^16 / d = 128525, (128525 * 64 + 2^15) >> 16 = 126.
  const Case cases[] = {
      {{64, 0}, -7, 0.01f, {126, 0}},
      {{127, 127}, -7, 0.01f, {90, 90}},
      {{-128, 0, 0, 0}, -7, 0.01f, {-127, 0, 0, 0}},
      {{0, 0}, -7, 0.01f, {0, 0}},
      {{100, -50, 20}, -6, 0.01f, {113, -56, 23}},
      {{100, -50, 20}, -7, 0.01f, {112, -56, 22}},
      // A zero bundle without ground gives zeros; with a ground so small that
      // the factor leaves the int32 range, the factor saturates.
      {{0, 0}, -7, 0.0f, {0, 0}},
      {{0, 0}, 0, 1e-30f, {0, 0}},
      // (1) at exponent 0 without ground: 2^23 * 1 + 2^15 >> 16 = 128, saturated.
      {{1}, 0, 0.0f, {127}},
      {{-1}, 0, 0.0f, {-128}},
      // The 16-value step and the rest give the same per-value results.
      {std::vector<int>(18, 16), -7, 0.0f, std::vector<int>(18, 30)},
  };
  for (const Case& c : cases) {
    const int32 n = static_cast<int32>(c.in.size());
    vin_BundledNormInt8Layer layer;
    layer.init(normShape(n, 1, 1, c.ground));
    vin_Int8Image in(vin_ImageSize(n, 1), 0, c.exp);
    for (int32 i = 0; i < n; ++i) in.pixels()[i] = static_cast<int8>(c.in[i]);
    vin_Int8Image out(vin_ImageSize(n, 1), 5, 3);
    ebs_ObjectStack stack;
    layer.fwdMap(in, out, stack);
    EXPECT_THAT(vin_valuesOf(out), ElementsAreArray(c.out)) << c.in[0] << " at " << c.exp;
    EXPECT_EQ(out.expE, -7);
  }

  // Exponents outside [-30, 0] are refused.
  vin_BundledNormInt8Layer layer;
  layer.init(normShape(2, 1, 1, 0.01f));
  for (int32 exp : {-31, 1}) {
    vin_Int8Image in(vin_ImageSize(2, 1), 1, exp);
    vin_Int8Image out(vin_ImageSize(2, 1), 0, 0);
    ebs_ObjectStack stack;
    EXPECT_THAT(ebs_errorOf([&] { layer.fwdMap(in, out, stack); }),
                HasSubstr("input exponent " + std::to_string(exp) + " lies outside [-30, 0]"));
  }
}

TEST_F(NormLayerTest, RecordsAndConversion) {
  // Written text and binary, typed from the record's description.
  const std::string none = "vin_ImageSize 1.00\n\t{\n\t\tw = 0\n\t\th = 0\n\t}\n\n";
  EXPECT_EQ(ebs_recordOf(vin_BundledNormLayer(), esm_IO_ASCII),
            "vin_BundledNormLayer 1.00\n{\n\tr area =    " + none +
                "\tf bundle =  0\n\tground =    0.01\n\tx bundles = 0\n}\n");
  vin_BundledNormInt8Layer int8Layer;
  int8Layer.init(normShape(4, 3, 2, 0.5f));
  EXPECT_EQ(ebs_recordOf(int8Layer, esm_IO_BINARY),
            ebs_binaryHeader(0x43201A) + ebs_binaryHeader(0x432001) + ebs_rawBytes<int32>(12) +
                ebs_rawBytes<int32>(2) + ebs_rawBytes<int32>(4) + ebs_rawBytes<float>(0.5f) +
                ebs_rawBytes<int32>(3));
  for (uint32 id : {0x43200Cu, 0x43201Au}) {
    ebs_ObjectPtr layer;
    layer.adopt(vin_create(id));
    ASSERT_EQ(layer->pid().id(), id);
    ebs_readText(*layer, std::string(layer->pid().name()) +
                             " 1.00 { r area = vin_ImageSize 1.00 { w = 6 h = 1 } f bundle = 3 "
                             "ground = 0.25 x bundles = 2 }");
    const ebs_ObjectPtr back = ebs_expectRoundTrip(*layer);
    EXPECT_EQ(ebs_recordOf(*back, esm_IO_ASCII), ebs_recordOf(*layer, esm_IO_ASCII));
  }

  // Only "ground": the other fields keep their defaults.
  vin_BundledNormLayer layer;
  ebs_readText(layer, "vin_BundledNormLayer 1.00 { ground = 0.5 }");
  EXPECT_EQ(layer.shape().groundE, 0.5f);
  EXPECT_EQ(layer.shape().fBundleE, 0);
  EXPECT_EQ(layer.shape().xBundlesE, 0);
  EXPECT_EQ(layer.rArea().hE, 0);
  layer.init(normShape(2, 3, 4, 0.25f));
  layer.rawInit();
  EXPECT_EQ(layer.shape().groundE, 0.01f);
  EXPECT_EQ(layer.shape().xBundlesE, 0);
  EXPECT_EQ(layer.rArea().wE, 6);

  // A negative or NaN ground and negative counts are refused, the layer
  // unchanged.
  layer.init(normShape(2, 3, 4, 0.25f));
  ebs_expectEditsRefused(layer, {{"ground =    0.25", "ground = -0.5", "is negative"},
                                 {"f bundle =  2", "f bundle = -2", "f bundle -2 is negative"},
                                 {"x bundles = 3", "x bundles = -1", "x bundles -1 is negative"}});

  const std::string nanRecord =
      ebs_binaryHeader(0x43200C) + ebs_binaryHeader(0x432001) + ebs_rawBytes<int32>(2) +
      ebs_rawBytes<int32>(1) + ebs_rawBytes<int32>(2) +
      ebs_rawBytes<float>(std::numeric_limits<float>::quiet_NaN()) + ebs_rawBytes<int32>(1);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(layer, nanRecord, esm_IO_BINARY); }),
              HasSubstr("not a number"));
  EXPECT_EQ(layer.shape().groundE, 0.25f);

  // The int8 twin copies the four fields.
  const ebs_ObjectRef twin = layer.convertToInt8();
  const auto& converted = dynamic_cast<const vin_BundledNormInt8Layer&>(*twin.ptr());
  EXPECT_EQ(converted.rArea().wE, 6);
  EXPECT_EQ(converted.rArea().hE, 4);
  EXPECT_EQ(converted.shape().fBundleE, 2);
  EXPECT_EQ(converted.shape().groundE, 0.25f);
  EXPECT_EQ(converted.shape().xBundlesE, 3);
  EXPECT_EQ(layer.minWeight(), 0.0f);
  EXPECT_FALSE(layer.hasNan());

  // Assignment takes the own class only.
  EXPECT_EQ(ebs_errorOf([&] { layer = vin_BundledNormInt8Layer(); }),
            "ert_Error ebs_Object& vin_BundledNormLayer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_BundledNormInt8Layer&' into 'vin_BundledNormLayer&'");
  vin_BundledNormLayer copy(static_cast<const ebs_Object&>(layer));
  EXPECT_EQ(copy.shape().xBundlesE, 3);
}

}  // namespace
}  // namespace norm_layer_test
