// The activation and fully connected layers: their element functions and
// int8 arithmetic, conversions to int8, areas, offsets and records.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vin/ActivationLayers.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/FullLayer.h"
#include "vision/zendrik_legacy/vin/NetStack.h"
#include "vision/zendrik_legacy/vin/TestMaps.h"

namespace layers_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// Quiet NaN, used to check that the clipping and rectifying activations pass NaN through and that
// conversion to int8 refuses it.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

class LayersTest : public testing::Test {
 protected:
  // vin_init runs once, before any test of the suite, because later tests create layers by class,
  // write records and convert layers.
  static void SetUpTestSuite() { vin_init(); }
};

// The layer's result on a one-row input of the layer's area.
std::vector<float> floatResult(const vin_Net& layerA, const vin_Image& inputA) {
  // The result map is sized to the layer's r area and zero-filled before fwdMap writes into it.
  vin_Image result(layerA.rArea(), 0.0f);
  layerA.fwdMap(inputA, result);
  return vin_valuesOf(result);
}

vin_Int8Image int8Result(const vin_Int8Net& layerA, const vin_Int8Image& inputA) {
  // A fresh ObjectStack on each call, so no stack contents carry over from one result to the next.
  vin_Int8Image result(layerA.rArea(), 0, 0);
  ebs_ObjectStack stack;
  layerA.fwdMap(inputA, result, stack);
  return result;
}

template <class Layer>
Layer layerOf(const vin_ImageSize& areaA) {
  // For the unbiased activations: init takes only the r area.
  Layer layer;
  layer.init(areaA);
  return layer;
}

template <class Layer, class Map>
Layer biasedLayer(const Map& biasA) {
  Layer layer;
  // The r area is taken from the bias map's own size, so the bias and the area agree, which init
  // requires (see the size error below).
  layer.init(vin_ImageSize(biasA.width(), biasA.height()), biasA);
  return layer;
}

// Deterministic values in [-scaleA, scaleA].
class Values {
 public:
  explicit Values(uint32 seedA) : stateE(seedA) {}
  // A linear congruential step that wraps mod 2^32. The top 24 bits divided by 2^23 lie in [0, 2),
  // and minus 1 in [-1, 1). For example, state >> 8 = 0 gives -scaleA, and 2^23 gives 0.
  float next(float scaleA) {
    stateE = stateE * 1664525u + 1013904223u;
    return scaleA * (static_cast<float>(stateE >> 8) / 8388608.0f - 1.0f);
  }
  // Fills in row-major order and takes one draw per element, so the results depend on the order of
  // the calls that share one Values object.
  vin_Image map(int32 wA, int32 hA, float scaleA) {
    vin_Image result(wA, hA);
    for (int32 i = 0; i < result.size(); ++i) result.pixels()[i] = next(scaleA);
    return result;
  }

 private:
  // The generator state; it advances on every next().
  uint32 stateE;
};

// Builds one weight map of the f area for each r element (w * h of them), drawn in order from
// valuesA, with r exp -6.
vin_FullLayer fullLayer(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA, Values& valuesA,
                        float scaleA) {
  vin_ImageArr weights;
  weights.size(rAreaA.wE * rAreaA.hE, false);
  for (int32 k = 0; k < weights.size(); ++k) weights[k] = valuesA.map(fAreaA.wE, fAreaA.hE, scaleA);
  vin_FullLayer layer;
  // r exp -6 puts the layer's int8 result in steps of 2^-6, which is why the network test divides
  // by 64.
  layer.init(fAreaA, rAreaA, weights, -6);
  return layer;
}

TEST_F(LayersTest, FloatActivationsMapEveryElement) {
  const vin_ImageSize five(5, 1);
  // Inputs of -800, 800 and 20 must come out as exactly -1, 1 and 1 in float.
  EXPECT_THAT(floatResult(layerOf<vin_TanhLayer>(five), vin_floatMap(5, 1, {0, 1, -800, 800, 20})),
              ElementsAre(0, testing::FloatEq(std::tanh(1.0f)), -1, 1, 1));
  // From |v| = 20 to the end of exp's range the formula itself is exactly
  // +-1, so the layer's shortcut changes no result.
  for (double v = 20.0; v <= 709.0; v += 0.25) {
    // exp(v) stays finite in double up to v = 709; exp(710) would overflow to infinity.
    const double e = std::exp(v);
    // The formula rounds to exactly 1 in double, so returning 1 directly gives the same result.
    ASSERT_EQ((e - 1.0 / e) / (1.0 / e + e), 1.0) << v;
    ASSERT_EQ((1.0 / e - e) / (e + 1.0 / e), -1.0) << v;
  }
  // The clipping layer bounds values to [-1, 1] and keeps NaN as NaN.
  std::vector<float> clipped =
      floatResult(layerOf<vin_ClinActLayer>(five), vin_floatMap(5, 1, {2.5, -7, 0.3f, kNan, 1}));
  // Only the first three elements go through ElementsAre, because NaN never compares equal;
  // element 3 is checked with isnan.
  EXPECT_THAT(std::vector<float>(clipped.begin(), clipped.begin() + 3), ElementsAre(1, -1, 0.3f));
  EXPECT_TRUE(std::isnan(clipped[3]));
  std::vector<float> rectified =
      floatResult(layerOf<vin_RlinActLayer>(five), vin_floatMap(5, 1, {-0.5, 0, 2, kNan, -1e30f}));
  // A negative input rectifies to 0, and positive values pass unchanged.
  EXPECT_EQ(rectified[0], 0);
  EXPECT_EQ(rectified[2], 2);
  EXPECT_TRUE(std::isnan(rectified[3]));
  // The bias is added in float; the Fermi layer is the piecewise logistic.
  EXPECT_THAT(floatResult(biasedLayer<vin_BiasedFermiLayer>(vin_floatMap(2, 1, {-0.25, 0})),
                          vin_floatMap(2, 1, {0.25, 30})),
              ElementsAre(0.5f, 0.99999f));
  // The bias is added before tanh: 0.5 + 0.5 = 1 and -0.5 - 0.5 = -1, so the results are tanh(1)
  // and -tanh(1).
  EXPECT_THAT(floatResult(biasedLayer<vin_BiasedTanhLayer>(vin_floatMap(2, 1, {0.5, -0.5})),
                          vin_floatMap(2, 1, {0.5, -0.5})),
              ElementsAre(testing::FloatEq(std::tanh(1.0f)), testing::FloatEq(-std::tanh(1.0f))));
}

TEST_F(LayersTest, Int8ActivationsRoundAndSetTheirExponents) {
  // Each case holds a name for failure messages, a result computed when the array is built, the
  // expected exponent and the stored values.
  struct Case {
    const char* name;
    vin_Int8Image result;
    int32 exp;
    std::vector<int> values;
  };
  const vin_ImageSize three(3, 1);
  // Bias at exponent -7: 64 stands for 0.5 and -64 for -0.5.
  vin_BiasedTanhInt8Layer biased = biasedLayer<vin_BiasedTanhInt8Layer>(vin_int8Map(3, 1, -7, {64, -64, 0}));
  // The int8 tanh results are at exponent -7 whatever the input exponent, so ±1 would be ±128 and
  // saturates at 127. Clipping keeps the input exponent: 100 at -6 is 1.5625, which clips to 1 =
  // 64, while 30 passes. At exponent 0, 5 clips to 1. Input 96 at -5 is 3.0, and 4 at -3 is 0.5.
  const Case cases[] = {
      // 128 tanh(3) = 127.36 saturates; -127.36 rounds to -127.
      {"tanh", int8Result(layerOf<vin_TanhInt8Layer>(three), vin_int8Map(3, 1, -5, {96, -96, 0})),
       -7, {127, -127, 0}},
      // 0.5 + 0.5: 128 tanh(1) = 97.48.
      {"biased tanh", int8Result(biased, vin_int8Map(3, 1, -3, {4, -4, 0})), -7, {97, -97, 0}},
      {"clipped at -6", int8Result(layerOf<vin_ClinActInt8Layer>(three), vin_int8Map(3, 1, -6, {100, -100, 30})),
       -6, {64, -64, 30}},
      {"clipped at -7", int8Result(layerOf<vin_ClinActInt8Layer>(three), vin_int8Map(3, 1, -7, {-128, 127, 5})),
       -7, {-128, 127, 5}},
      {"clipped at 0", int8Result(layerOf<vin_ClinActInt8Layer>(three), vin_int8Map(3, 1, 0, {5, -5, 0})),
       0, {1, -1, 0}},
      {"rectified", int8Result(layerOf<vin_RlinActInt8Layer>(three), vin_int8Map(3, 1, -3, {-1, 0, 5})),
       -3, {0, 0, 5}},
  };
  // All cases are built before the loop, and each failure is tagged with the case's name.
  for (const Case& c : cases) {
    EXPECT_EQ(c.result.expE, c.exp) << c.name;
    EXPECT_THAT(vin_valuesOf(c.result), ElementsAreArray(c.values)) << c.name;
  }

  // Exponents the layers cannot form 2^e of are refused before anything is
  // written.
  vin_Int8Image untouched = vin_int8Map(1, 1, 3, {9});
  // The exponents just above and just below the accepted range [-30, 0].
  for (int32 exp : {1, -31}) {
    EXPECT_EQ(ebs_errorOf([&] {
                ebs_ObjectStack stack;
                layerOf<vin_TanhInt8Layer>(vin_ImageSize(1, 1))
                    .fwdMap(vin_int8Map(1, 1, exp, {1}), untouched, stack);
              }),
              "ert_Error void vin_TanhInt8Layer::fwdMap( const vin_Offset& fOffA, const "
              "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
              "ebs_ObjectStack& stackA ) const:\ninput exponent " +
                  std::to_string(exp) + " lies outside [-30, 0]");
    // The exponent is still 3 after the refusal.
    EXPECT_EQ(untouched.expE, 3);
  }
  vin_BiasedTanhInt8Layer layer;
  // A bias exponent of -31 is refused by init, just as the input exponent is refused by fwdMap.
  EXPECT_EQ(ebs_errorOf([&] { layer.init(vin_ImageSize(1, 1), vin_int8Map(1, 1, -31, {1})); }),
            "ert_Error void vin_BiasedTanhInt8Layer::init( const vin_ImageSize& rAreaA, const "
            "vin_Int8Image& biasA ):\nbias exponent -31 lies outside [-30, 0]");
  // A 1x1 bias against a 2x1 r area is refused.
  EXPECT_THAT(ebs_errorOf([&] { layer.init(vin_ImageSize(2, 1), vin_int8Map(1, 1, -3, {1})); }),
              HasSubstr("bias size (1,1) differs from r area (2,1)"));
  // Each edit replaces a piece of the record text and expects the named error. An exponent of 1, a
  // width that no longer matches the bias, and a negative height are each refused on reading.
  ebs_expectEditsRefused(biased, {{"exp =    -7", "exp =    1", "bias exponent 1 lies outside"},
                                  {"w = 3", "w = 4", "bias size (3,1) differs from r area (4,1)"},
                                  {"h = 1", "h = -1", "r area (3,-1) is negative"}});
}

TEST_F(LayersTest, ActivationsWriteTheirAreaAtTheOffsets) {
  vin_Image input(6, 4);
  // Element i holds i - 12, so row 1 of the 6-wide input starts at -6 and row 2 at 0.
  for (int32 i = 0; i < input.size(); ++i) input.pixels()[i] = static_cast<float>(i) - 12.0f;
  vin_Image result(4, 3, 7.0f);
  // The 3x2 window at input (2,1) holds -4, -3, -2 / 2, 3, 4. Rectified, it is written at (1,1) of
  // the 4x3 result, and the other elements keep the fill value 7.
  layerOf<vin_RlinActLayer>(vin_ImageSize(3, 2)).fwdMap(vin_Offset(2, 1), vin_Offset(1, 1), input, result);
  EXPECT_THAT(vin_valuesOf(result), ElementsAre(7, 7, 7, 7, 7, 0, 0, 0, 7, 2, 3, 4));

  // An empty area writes nothing; the int8 forms still set the exponent.
  vin_Int8Image bytes = vin_int8Map(1, 1, 0, {5});
  ebs_ObjectStack stack;
  // A default-constructed layer has an empty area. It still sets the result's exponent to -7 but
  // leaves the value 5 as it was.
  vin_TanhInt8Layer().fwdMap(vin_int8Map(1, 1, -2, {1}), bytes, stack);
  EXPECT_EQ(bytes.expE, -7);
  EXPECT_THAT(vin_valuesOf(bytes), ElementsAre(5));
}

TEST_F(LayersTest, ActivationsConvertToTheirTwins) {
  // The Fermi layer has no int8 twin; the refusal comes from vin_Net's convertToInt8.
  vin_BiasedFermiLayer fermi = biasedLayer<vin_BiasedFermiLayer>(vin_floatMap(1, 1, {1}));
  EXPECT_EQ(ebs_errorOf([&] { fermi.convertToInt8(); }),
            "ert_Error ebs_ObjectRef vin_Net::convertToInt8() const:\nfunction is not available "
            "in vin_BiasedFermiLayer");
  const vin_ImageSize area(2, 3);
  struct Case {
    ebs_ObjectRef twin;
    uint32 id;
  };
  // Each unbiased float activation converts to an int8 twin with the listed class id and the same
  // r area.
  for (const Case& c : {Case{layerOf<vin_TanhLayer>(area).convertToInt8(), 0x43201Fu},
                        Case{layerOf<vin_ClinActLayer>(area).convertToInt8(), 0x43201Bu},
                        Case{layerOf<vin_RlinActLayer>(area).convertToInt8(), 0x43201Eu}}) {
    // A dynamic_cast to a reference throws std::bad_cast if the twin is not a vin_Int8Net.
    const vin_Int8Net& twin = dynamic_cast<const vin_Int8Net&>(*c.twin.ptr());
    EXPECT_EQ(twin.pid().id(), c.id);
    EXPECT_TRUE(twin.rArea().sameSize(area));
  }
  ebs_ObjectRef twin =
      biasedLayer<vin_BiasedTanhLayer>(vin_floatMap(2, 1, {0.5, -0.25})).convertToInt8();
  const vin_BiasedTanhInt8Layer& biased = dynamic_cast<const vin_BiasedTanhInt8Layer&>(*twin.ptr());
  EXPECT_EQ(biased.bias().expE, -7);
  EXPECT_THAT(vin_valuesOf(biased.bias()), ElementsAre(64, -32));
  // A bias whose exponent falls outside [-30, 0] has no twin.
  EXPECT_EQ(ebs_errorOf([] {
              // 1e-12 * 2^46 ≈ 70.4, which needs exponent -46, far outside [-30, 0].
              biasedLayer<vin_BiasedTanhLayer>(vin_floatMap(1, 1, {1e-12f})).convertToInt8();
            }),
            "ert_Error ebs_ObjectRef vin_BiasedTanhLayer::convertToInt8() const:\nbias exponent "
            "-46 lies outside [-30, 0]");
  EXPECT_THAT(ebs_errorOf([] {
                // A NaN bias gives no exponent, so the conversion fails.
                biasedLayer<vin_BiasedTanhLayer>(vin_floatMap(1, 1, {kNan})).convertToInt8();
              }),
              HasSubstr("infinite or not a number"));
}

TEST_F(LayersTest, ActivationRecordsRoundTripAndCompareByClass) {
  vin_BiasedTanhLayer biased = biasedLayer<vin_BiasedTanhLayer>(vin_floatMap(2, 1, {0.5, -1}));
  // The text record nests the r area's ImageSize record and writes the bias in the float map's own
  // format, without braces.
  EXPECT_EQ(ebs_recordOf(biased, esm_IO_ASCII),
            "vin_BiasedTanhLayer 1.00\n{\n\tr area = vin_ImageSize 1.00\n\t{\n\t\tw = 2\n\t\th = "
            "1\n\t}\n\n\tbias =   vin_Image 1.00 width = 2\n\theight = 1\n\t0.5, -1\n\n}\n");
  // The binary record is the layer's header, then the nested ImageSize header and its w and h as
  // int32.
  EXPECT_EQ(ebs_recordOf(layerOf<vin_TanhLayer>(vin_ImageSize(2, 1)), esm_IO_BINARY),
            ebs_binaryHeader(0x432010) + ebs_binaryHeader(0x432001) + ebs_rawBytes<int32>(2) +
                ebs_rawBytes<int32>(1));
  // biased lives on the stack; the others are heap copies that the loop deletes.
  const ebs_Object* layers[] = {
      &biased,
      new vin_BiasedFermiLayer(biasedLayer<vin_BiasedFermiLayer>(vin_floatMap(1, 2, {3, -3}))),
      new vin_ClinActLayer(layerOf<vin_ClinActLayer>(vin_ImageSize(4, 1))),
      new vin_RlinActLayer(layerOf<vin_RlinActLayer>(vin_ImageSize(1, 4))),
      new vin_BiasedTanhInt8Layer(biasedLayer<vin_BiasedTanhInt8Layer>(vin_int8Map(1, 1, -3, {5}))),
      new vin_TanhInt8Layer(layerOf<vin_TanhInt8Layer>(vin_ImageSize(2, 2))),
      new vin_ClinActInt8Layer(layerOf<vin_ClinActInt8Layer>(vin_ImageSize(3, 3))),
      new vin_RlinActInt8Layer(layerOf<vin_RlinActInt8Layer>(vin_ImageSize(5, 1)))};
  for (const ebs_Object* layer : layers) {
    ebs_ObjectPtr back = ebs_expectRoundTrip(*layer);
    // As the class checks below show, == compares by class, so this confirms that the right class
    // was read back.
    EXPECT_TRUE(*back == *layer);
    // The loop deletes every heap entry but skips biased, which lives on the stack.
    if (layer != &biased) delete layer;
  }
  // The keys in any order, each optional.
  vin_BiasedFermiLayer read;
  // The bias key comes before r area, the reverse of the written order.
  ebs_readText(read, "vin_BiasedFermiLayer 1.00 { bias = " +
                         ebs_recordOf(vin_floatMap(1, 1, {2}), esm_IO_ASCII) +
                         " r area = vin_ImageSize 1.00 { w = 1 h = 1 } }");
  // The only weight is the bias value 2, so it is both the minimum and the maximum.
  EXPECT_EQ(read.maxWeight(), 2);
  EXPECT_EQ(read.minWeight(), 2);
  // Changing w to 3 breaks the bias and area match. Renaming the key r area to r size leaves a key
  // the reader does not take, which ends the block with '}' expected.
  ebs_expectEditsRefused(biased, {{"w = 2", "w = 3", "bias size (2,1) differs from r area (3,1)"},
                                  {"r area", "r size", "'}' expected"}});

  // Equality is by class; assignment takes only the own class.
  EXPECT_TRUE(layerOf<vin_TanhLayer>(vin_ImageSize(1, 1)) == vin_ClinActLayer());
  vin_TanhInt8Layer tanh;
  EXPECT_TRUE(tanh == vin_RlinActInt8Layer());
  EXPECT_FALSE(tanh == vin_TanhLayer());
  // Assignment goes through operator=(const ebs_Object&) and refuses an object of another class.
  EXPECT_EQ(ebs_errorOf([&] { tanh = vin_ClinActInt8Layer(); }),
            "ert_Error ebs_Object& vin_TanhInt8Layer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_ClinActInt8Layer&' into 'vin_TanhInt8Layer&'");
  vin_Net& net = biased;
  // Through a vin_Net reference, the refusal still names vin_BiasedTanhLayer, the class of the
  // object assigned to.
  EXPECT_THAT(ebs_errorOf([&] { net = vin_BiasedFermiLayer(); }),
              HasSubstr("cannot convert class 'vin_BiasedFermiLayer&' into 'vin_BiasedTanhLayer&'"));
  // Construction from a generic ebs_Object copies the bias.
  vin_BiasedTanhLayer copy(static_cast<const ebs_Object&>(biased));
  EXPECT_THAT(vin_valuesOf(copy.bias()), ElementsAre(0.5, -1));
  // free() empties the bias map.
  copy.free();
  EXPECT_EQ(copy.bias().size(), 0);
}

TEST_F(LayersTest, FullInt8LayerRequantisesByFloorShift) {
  // Input and weights at exponent -7, result at -6: s = 8.
  struct Case {
    std::vector<int> input;
    std::vector<int> weights;
    int expected;
  };
  vin_FullInt8Layer layer;
  // The products sum to 384, 383, -384 and -385. (sum + 128) >> 8 with an arithmetic floor shift
  // gives 2, 1, -1 and -2, so halves round toward +infinity. 4 * 10000 = 40000, which shifts to
  // 156 and saturates at 127; -40000 goes to -128.
  for (const Case& c : std::vector<Case>{{{96, 0, 0, 0}, {4, 0, 0, 0}, 2},           // 384
                                         {{127, 2, 0, 0}, {3, 1, 0, 0}, 1},          // 383
                                         {{-96, 0, 0, 0}, {4, 0, 0, 0}, -1},         // -384
                                         {{-127, -4, 0, 0}, {3, 1, 0, 0}, -2},       // -385
                                         {{100, 100, 100, 100}, {100, 100, 100, 100}, 127},
                                         {{-100, -100, -100, -100}, {100, 100, 100, 100}, -128}}) {
    vin_Int8ImageArr weights;
    weights.size(1, false);
    weights[0] = vin_int8Map(4, 1, -7, {c.weights[0], c.weights[1], c.weights[2], c.weights[3]});
    // Each case calls init on the same layer again with one 4x1 weight map, so no earlier case's
    // weights remain.
    layer.init(vin_ImageSize(4, 1), vin_ImageSize(1, 1), weights, -6);
    vin_Int8Image result = int8Result(
        layer, vin_int8Map(4, 1, -7, {c.input[0], c.input[1], c.input[2], c.input[3]}));
    // The result's exponent is always the layer's r exp, -6 here.
    EXPECT_EQ(result.expE, -6);
    EXPECT_THAT(vin_valuesOf(result), ElementsAre(c.expected)) << c.input[0];
  }

  // Two rows of two: the input run must not cross rows.
  vin_Int8ImageArr weights;
  weights.size(2, false);
  weights[0] = vin_int8Map(2, 2, -7, {1, 2, 3, 4});
  // Each weight map keeps its own exponent, so each r element gets its own shift.
  weights[1] = vin_int8Map(2, 2, -5, {-1, 0, 0, 0});
  layer.init(vin_ImageSize(2, 2), vin_ImageSize(2, 1), weights, -4);
  // Input at exponent -4: with weights at -7 the products are at -11 and shift by 7 to -4; with
  // weights at -5 they are at -9 and shift by 5.
  vin_Int8Image input = vin_int8Map(2, 2, -4, {8, 16, 24, 32});
  // s = 7 for map 0 ((8 + 32 + 72 + 128 + 64) >> 7 = 2), s = 5 for map 1
  // ((-8 + 16) >> 5 = 0); the result exponent is r exp.
  vin_Int8Image result = int8Result(layer, input);
  EXPECT_EQ(result.expE, -4);
  EXPECT_THAT(vin_valuesOf(result), ElementsAre(2, 0));

  vin_Int8Image untouched = vin_int8Map(2, 1, 3, {9, 9});
  ebs_ObjectStack stack;
  EXPECT_THAT(ebs_errorOf([&] {
                // A 3-wide input with a 2x2 f area would make the flat run of four elements cross
                // rows, so it is refused.
                layer.fwdMap(vin_Offset(0, 0), vin_Offset(0, 0), vin_int8Map(3, 2, -4, {}),
                             untouched, stack);
              }),
              HasSubstr("the input (3,2) at offset (0,0) is not as wide as the f area (2,2), so "
                        "its run of elements would cross rows"));
  EXPECT_THAT(ebs_errorOf([&] {
                // Offset (0,1) needs rows 1 and 2 of a 2-row input.
                layer.fwdMap(vin_Offset(0, 1), vin_Offset(0, 0), input, untouched, stack);
              }),
              HasSubstr("offset (0,1) and area (2,2) does not fit into image (2,2)"));
  // Exponents that leave no fraction to round (s < 1).
  EXPECT_EQ(ebs_errorOf([&] { layer.fwdMap(vin_int8Map(2, 2, 3, {}), untouched, stack); }),
            "ert_Error void vin_FullInt8Layer::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
            "rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& stackA ) "
            "const:\nshift 0 of weight map 0 is below 1 (r exp -4, input exp 3, weight exp -7)");
  // shift = r exp - input exp - weight exp = -4 - 3 + 7 = 0 for map 0, so fwdMap fails before
  // writing, and the values and exponent stay as they were.
  EXPECT_THAT(vin_valuesOf(untouched), ElementsAre(9, 9));
  EXPECT_EQ(untouched.expE, 3);
  // A one-row field area may start anywhere in its row.
  vin_Int8ImageArr row;
  row.size(1, false);
  row[0] = vin_int8Map(2, 1, 0, {1, 1});
  // Weights at exponent 0 and r exp 1 give shift 1.
  layer.init(vin_ImageSize(2, 1), vin_ImageSize(1, 1), row, 1);
  vin_Int8Image sum(vin_ImageSize(1, 1), 0, 0);
  // Row 1 of the 3-wide input from x = 1 is 7, 9. (7 + 9 + 1) >> 1 = 8. A 2-wide run inside one
  // row is allowed even though the input is wider.
  layer.fwdMap(vin_Offset(1, 1), vin_Offset(0, 0), vin_int8Map(3, 2, 0, {0, 0, 0, 0, 7, 9}), sum, stack);
  EXPECT_THAT(vin_valuesOf(sum), ElementsAre(8));
}

TEST_F(LayersTest, FullFloatLayerAndItsTwin) {
  vin_ImageArr weights;
  weights.size(2, false);
  // Map 0 sums a window times 0.25; map 1 mixes signs and magnitudes.
  weights[0] = vin_Image(2, 2, 0.25f);
  weights[1] = vin_floatMap(2, 2, {1, -1, 0.5, 2});
  vin_FullLayer layer;
  layer.init(vin_ImageSize(2, 2), vin_ImageSize(1, 2), weights, -6);
  vin_Image result(2, 3, 5.0f);
  vin_Image input = vin_floatMap(3, 3, {9, 9, 9, 9, 1, 1, 9, 1, 1});
  // The 2x2 window at (1,1) is all ones, so map 0 gives 4 * 0.25 = 1 and map 1 gives 1 - 1 + 0.5 +
  // 2 = 2.5. These go to (1,1) and (1,2) of the result, and the rest stays 5.
  layer.fwdMap(vin_Offset(1, 1), vin_Offset(1, 1), input, result);
  EXPECT_THAT(vin_valuesOf(result), ElementsAre(5, 5, 5, 1.0, 5, 2.5));
  // The minimum and maximum are taken over every weight map: -1 and 2 from map 1.
  EXPECT_EQ(layer.minWeight(), -1);
  EXPECT_EQ(layer.maxWeight(), 2);

  // The twin keeps the areas and r exp, converts every map with its own
  // exponent and drops the gradients; free() drops them from the float
  // layer and the weights from the twin.
  layer.gradArr(weights);
  ebs_ObjectRef twinRef = layer.convertToInt8();
  vin_FullInt8Layer& twin = dynamic_cast<vin_FullInt8Layer&>(*twinRef.ptr());
  EXPECT_EQ(twin.rExp(), -6);
  EXPECT_TRUE(twin.fArea().sameSize(vin_ImageSize(2, 2)));
  EXPECT_TRUE(twin.rArea().sameSize(vin_ImageSize(1, 2)));
  // Map 0's largest magnitude is 0.25, and 0.25 * 2^8 = 64, so the exponent is -8. Map 1's is 2,
  // and 2 * 2^5 = 64, giving -5, with 1 -> 32 and 0.5 -> 16.
  EXPECT_EQ(twin.weightArr()[0].expE, -8);
  EXPECT_THAT(vin_valuesOf(twin.weightArr()[0]), ElementsAre(64, 64, 64, 64));
  EXPECT_EQ(twin.weightArr()[1].expE, -5);
  EXPECT_THAT(vin_valuesOf(twin.weightArr()[1]), ElementsAre(32, -32, 16, 64));
  // free() on the float layer drops the gradients but keeps the two weight maps.
  layer.free();
  EXPECT_EQ(layer.gradArr().size(), 0);
  EXPECT_EQ(layer.weightArr().size(), 2);
  twin.free();
  EXPECT_EQ(twin.weightArr().size(), 0);

  // Gradients are set again so that the round trip includes a non-empty grad array.
  layer.gradArr(weights);
  ebs_expectRoundTrip(layer);
  layer.rawInit();
  // rExp is -6 after rawInit.
  EXPECT_EQ(layer.rExp(), -6);
  ebs_expectRoundTrip(*layer.convertToInt8().ptr());
  // Each edit changes the first match in the record. w = 1 only occurs in the r area, which then
  // needs 4 maps. h = 2 and w = 2 first occur in the f area, which comes before the r area, so the
  // 2x2 maps no longer match it.
  ebs_expectEditsRefused(layer, {{"w = 1", "w = 2", "2 weight maps for the r area (2,2)"},
                                 {"h = 2", "h = 3", "weight map 0 is (2,2), the f area (2,3)"},
                                 {"w = 2", "w = 1", "weight map 0 is (2,2), the f area (1,2)"},
                                 {"r exp", "r ex", "'}' expected"}});
  // The float layer refuses its int8 twin in assignment.
  EXPECT_EQ(ebs_errorOf([&] { layer = vin_FullInt8Layer(); }),
            "ert_Error ebs_Object& vin_FullLayer::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vin_FullInt8Layer&' into 'vin_FullLayer&'");
  // The text keys in any order.
  vin_FullInt8Layer read;
  // r area comes before r exp here, the reverse of the int8 record's order.
  ebs_readText(read, "vin_FullInt8Layer 1.00 { r area = vin_ImageSize 1.00 { w = 0 h = 0 } r exp = -3 }");
  EXPECT_EQ(read.rExp(), -3);
}

TEST_F(LayersTest, FullLayerRecordsKeepTheirFieldOrder) {
  // The text of an empty nested ImageSize, as it appears inside both layers' records.
  const std::string noArea = "vin_ImageSize 1.00\n\t{\n\t\tw = 0\n\t\th = 0\n\t}\n\n";
  // The int8 record starts with r exp, whose default is -6.
  EXPECT_EQ(ebs_recordOf(vin_FullInt8Layer(), esm_IO_ASCII),
            "vin_FullInt8Layer 1.00\n{\n\tr exp =            -6\n\tf area =           " + noArea +
                "\tr area =           " + noArea +
                "\tweight image arr = vin_Int8ImageArr 1.00\n\t{\n\t}\n\n}\n");
  // The float record adds the grad array and puts r exp last.
  EXPECT_EQ(ebs_recordOf(vin_FullLayer(), esm_IO_ASCII),
            "vin_FullLayer 1.00\n{\n\tf area =           " + noArea + "\tr area =           " +
                noArea + "\tweight image arr = vin_ImageArr 1.00\n\t{\n\t}\n\n" +
                "\tgrad image arr =   vin_ImageArr 1.00\n\t{\n\t}\n\n\tr exp =            -6\n}\n");

  // Binary: the int8 layer starts with r exp, the float layer ends with it.
  vin_Int8ImageArr bytes;
  bytes.size(1, false);
  bytes[0] = vin_int8Map(1, 1, -7, {5});
  vin_FullInt8Layer twin;
  twin.init(vin_ImageSize(1, 1), vin_ImageSize(1, 1), bytes, -4);
  // A nested 1x1 ImageSize in binary: its header, then w and h as int32.
  const std::string oneByOne =
      ebs_binaryHeader(0x432001) + ebs_rawBytes<int32>(1) + ebs_rawBytes<int32>(1);
  // The record runs: header, r exp -4, f area, r area, then the Int8ImageArr header with an int64
  // count of 1, then the Int8Image header, w, h, exponent -7 and the single byte 5.
  EXPECT_EQ(ebs_recordOf(twin, esm_IO_BINARY),
            ebs_binaryHeader(0x43201C) + ebs_rawBytes<int32>(-4) + oneByOne + oneByOne +
                ebs_binaryHeader(0x432013) + ebs_rawBytes<int64>(1) + ebs_binaryHeader(0x432012) +
                ebs_rawBytes<int32>(1) + ebs_rawBytes<int32>(1) + ebs_rawBytes<int32>(-7) + "\x05");
  vin_FullLayer layer;
  layer.init(vin_ImageSize(1, 1), vin_ImageSize(0, 0), vin_ImageArr(), 2);
  // An empty vin_ImageArr: its header and an int64 count of 0. The float layer writes this twice,
  // once for the weights and once for the gradients.
  const std::string noMaps = ebs_binaryHeader(0x432004) + ebs_rawBytes<int64>(0);
  // r exp 2 comes last, after both arrays.
  EXPECT_EQ(ebs_recordOf(layer, esm_IO_BINARY),
            ebs_binaryHeader(0x43200E) + oneByOne + ebs_binaryHeader(0x432001) +
                ebs_rawBytes<int32>(0) + ebs_rawBytes<int32>(0) + noMaps + noMaps +
                ebs_rawBytes<int32>(2));
}

TEST_F(LayersTest, FloatAndInt8NetworksAgreeWithinQuantisation) {
  Values values(77);
  vin_NetStack net;
  // Full 4x4 -> 8, then tanh, then full 8 -> 2, with weights drawn in [-0.25, 0.25] from one
  // shared generator.
  net.addLayer(fullLayer(vin_ImageSize(4, 4), vin_ImageSize(8, 1), values, 0.25f));
  net.addLayer(layerOf<vin_TanhLayer>(vin_ImageSize(8, 1)));
  net.addLayer(fullLayer(vin_ImageSize(8, 1), vin_ImageSize(2, 1), values, 0.25f));
  ebs_ObjectRef twinRef = net.convertToInt8();
  const vin_Int8NetStack& twin = dynamic_cast<const vin_Int8NetStack&>(*twinRef.ptr());
  float worst = 0.0f;
  for (int32 trial = 0; trial < 50; ++trial) {
    // Inputs stay within ±0.99, so at exponent -7 the largest, 0.99 * 128 ≈ 126.7, still fits in
    // int8.
    vin_Image input = values.map(4, 4, 0.99f);
    vin_Int8Image bytes;
    bytes.create(input, -7);
    vin_Image expected(2, 1, 0.0f);
    net.fwdMap(input, expected);
    vin_Int8Image result(vin_ImageSize(2, 1), 0, 0);
    ebs_ObjectStack stack;
    twin.fwdMap(bytes, result, stack);
    // The last full layer's r exp of -6 sets the exponent of the network's result.
    ASSERT_EQ(result.expE, -6);
    for (int32 i = 0; i < 2; ++i) {
      // Stored values at exponent -6 are multiples of 1/64.
      worst = std::max(worst, std::fabs(result.pixels()[i] / 64.0f - expected.pixels()[i]));
    }
  }
  // Within two steps of the result's exponent.
  EXPECT_LT(worst, 2.0f / 64.0f);
}

}  // namespace
}  // namespace layers_test
