// The bundled convolution, convolution-with-pooling and max-pooling layers:
// their int8 arithmetic on every forward path against sums worked out here,
// their geometry, the checks of records and maps, and their records.
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vin/ActivationLayers.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/ConvPoolLayer.h"
#include "vision/zendrik_legacy/vin/MapOps.h"
#include "vision/zendrik_legacy/vin/MaxPoolLayer.h"
#include "vision/zendrik_legacy/vin/NetStack.h"
#include "vision/zendrik_legacy/vin/TestMaps.h"

namespace bundled_layers_test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

// A quiet NaN for the pooling cases where a NaN sum or a NaN element must be replaced or passed
// over.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

class BundledLayersTest : public testing::Test {
 protected:
  // Runs once, before the first test of the suite.
  static void SetUpTestSuite() { vin_init(); }
};

// Deterministic pseudo-random values.
class Draws {
 public:
  explicit Draws(uint32 seedA) : stateE(seedA) {}
  // The top 8 bits of the next state, shifted to [-128, 127].
  int byte() { return static_cast<int>(next() >> 24) - 128; }
  // The top 24 bits divided by 2^23 lie in [0, 2), so the result lies in [-1, 1).
  float real() { return static_cast<float>(next() >> 8) / 8388608.0f - 1.0f; }

 private:
  // A linear congruential step modulo 2^32, done by uint32 wraparound; the same seed gives the
  // same sequence, so every expected value is reproducible.
  uint32 next() { return stateE = stateE * 1664525u + 1013904223u; }
  uint32 stateE;
};

vin_Int8Image randomBytes(int32 wA, int32 hA, int32 expA, Draws& drawsA) {
  // One draw per element in row-major order, so the values a map gets depend on how many draws
  // were taken from the same Draws before it.
  vin_Int8Image map(vin_ImageSize(wA, hA), 0, expA);
  for (int32 i = 0; i < map.size(); ++i) map.pixels()[i] = static_cast<int8>(drawsA.byte());
  return map;
}

// The convolution geometry of a test layer; the field area is just what its
// windows cover and the result area the block it writes.
struct Geometry {
  // Input channels sit side by side along x, so one input position spans fBundle elements.
  int32 fBundle;
  // Result channels sit side by side along x in the result in the same way.
  int32 rBundle;
  vin_ImageSize kernel;
  // Distance in positions between neighbouring kernel taps.
  ets_Int2DVec spacing;
  // Distance in positions between neighbouring windows.
  ets_Int2DVec step;
  // Output positions; the result area is rBundle times as wide.
  vin_ImageSize rSize;
};

vin_ConvShape convShape(const Geometry& gA, int32 rExpA) {
  vin_ConvShape shape;
  shape.fBundleE = gA.fBundle;
  shape.rBundleE = gA.rBundle;
  shape.kernelSizeE = gA.kernel;
  shape.kernelSpacingE = gA.spacing;
  shape.stepE = gA.step;
  shape.rSizeE = gA.rSize;
  // Worked example: kPlainWindow gives width 1 * (0 + 2 * 1 + 1) = 3 and height 3, and
  // kSse02Window gives width 4 * (0 + 1 + 1) = 8 and height 1.
  shape.fAreaE = vin_ImageSize(
      gA.fBundle * ((gA.rSize.wE - 1) * gA.step.xE + (gA.kernel.wE - 1) * gA.spacing.xE + 1),
      (gA.rSize.hE - 1) * gA.step.yE + (gA.kernel.hE - 1) * gA.spacing.yE + 1);
  // One result element per output position and result channel, channels side by side.
  shape.rAreaE = vin_ImageSize(gA.rSize.wE * gA.rBundle, gA.rSize.hE);
  shape.rExpE = rExpA;
  return shape;
}

// r bundle weight maps, map k at exponent expsA[k % size].
vin_Int8ImageArr randomWeights(int32 fBundleA, const vin_ImageSize& kernelA, int32 rBundleA,
                               const std::vector<int32>& expsA, Draws& drawsA) {
  vin_Int8ImageArr weights;
  weights.size(rBundleA, false);
  for (int32 k = 0; k < rBundleA; ++k) {
    // Each map is fBundle * kernel width elements wide and kernel height high, and the exponents
    // cycle; e.g. {-7, -15} gives -7, -15, -7, -15 for four maps.
    weights[k] = randomBytes(fBundleA * kernelA.wE, kernelA.hE, expsA[k % expsA.size()], drawsA);
  }
  return weights;
}

// floor((sum + 2^(s-1)) / 2^s) by integer division, saturated.
int roundedQuotient(int64 sumA, int64 shiftA) {
  // Adds half the divisor, then floors. C++ division truncates toward zero, so a negative inexact
  // quotient is lowered by one. E.g. 384 + 128 = 512 gives 2, -384 + 128 = -256 gives exactly -1,
  // and -385 + 128 = -257 truncates to -1 and is floored to -2. With shift 0 the divisor is 1 and
  // the sum is returned as is.
  const int64 divisor = int64(1) << shiftA;
  const int64 dividend = sumA + divisor / 2;
  int64 q = dividend / divisor;
  if (dividend % divisor != 0 && dividend < 0) --q;
  return static_cast<int>(std::max<int64>(-128, std::min<int64>(127, q)));
}

// Weight map k's sum over the window at the input element (xA, yA), taps
// as the layers define them.
int64 windowSum(const vin_Int8Image& inA, int32 xA, int32 yA, int32 fBundleA,
                const vin_ImageSize& kernelA, const ets_Int2DVec& spacingA,
                const vin_Int8Image& weightsA) {
  // The sum is kept in int64, so it is exact whatever the window size. Nothing here is
  // bounds-checked; callers pass windows that lie inside the input.
  int64 sum = 0;
  for (int32 r = 0; r < kernelA.hE; ++r) {
    for (int32 c = 0; c < kernelA.wE; ++c) {
      for (int32 f = 0; f < fBundleA; ++f) {
        // Taps of one channel are spacing * fBundle elements apart and channels are adjacent; e.g.
        // fBundle 2, kernel width 2 and spacing 2 give x offsets 0, 1, 4 and 5.
        const int32 x = xA + c * spacingA.xE * fBundleA + f;
        const int32 y = yA + r * spacingA.yE;
        // The weight index walks the fBundle * kernel-width-wide weight map row by row, in the
        // same tap and channel order as the input.
        sum += int64(inA.pixels()[y * inA.width() + x]) *
               weightsA.pixels()[r * fBundleA * kernelA.wE + c * fBundleA + f];
      }
    }
  }
  return sum;
}

// The convolution's result block worked out from its definition.
std::vector<int> expectedConv(const vin_ConvShape& sA, const vin_Int8ImageArr& weightsA,
                              const vin_Int8Image& inA, const vin_Offset& fOffA) {
  // Rows, then positions, then result channels: the same order as the result area, with channels
  // side by side per position.
  std::vector<int> result;
  for (int32 i = 0; i < sA.rSizeE.hE; ++i) {
    for (int32 j = 0; j < sA.rSizeE.wE; ++j) {
      for (int32 k = 0; k < sA.rBundleE; ++k) {
        const int64 sum =
            windowSum(inA, fOffA.xE + j * sA.fBundleE * sA.stepE.xE, fOffA.yE + i * sA.stepE.yE,
                      sA.fBundleE, sA.kernelSizeE, sA.kernelSpacingE, weightsA[k]);
        // Each weight map has its own shift; e.g. r exp -6, input exp -7 and weight exp -7 give 8.
        result.push_back(roundedQuotient(sum, sA.rExpE - inA.expE - weightsA[k].expE));
      }
    }
  }
  return result;
}

// The window of rAreaA at rOffA of the map, row by row.
std::vector<int> blockOf(const vin_Int8Image& mapA, const vin_Offset& offA,
                         const vin_ImageSize& areaA) {
  // Used to compare only the block a layer writes, inside a larger result map.
  std::vector<int> values;
  for (int32 y = 0; y < areaA.hE; ++y) {
    for (int32 x = 0; x < areaA.wE; ++x) {
      values.push_back(mapA.pixels()[(offA.yE + y) * mapA.width() + offA.xE + x]);
    }
  }
  return values;
}

// The layer is returned by value after init, which is where its path is chosen.
vin_BundledConvInt8Layer int8Conv(const vin_ConvShape& shapeA, const vin_Int8ImageArr& weightsA) {
  vin_BundledConvInt8Layer layer;
  layer.init(shapeA, weightsA);
  return layer;
}

// A one-position layer whose window is the input map: weight map 0 and the
// input hold the given values first, zeros after (exponents -7, r exp -6:
// shift 8).
vin_Int8Image oneWindowResult(const Geometry& gA, const std::vector<int>& inputA,
                              const std::vector<int>& weightsA, int32& variantA) {
  // Shift 8 = -6 - (-7) - (-7), so each case's expected value is its sum divided by 256.
  const vin_ConvShape shape = convShape(gA, -6);
  vin_Int8ImageArr weights;
  weights.size(gA.rBundle, false);
  for (int32 k = 0; k < gA.rBundle; ++k) {
    weights[k] = vin_Int8Image(vin_ImageSize(gA.fBundle * gA.kernel.wE, gA.kernel.hE), 0, -7);
  }
  // Only the leading elements of weight map 0 and of the input carry values, so each sum uses just
  // the products the case lists; the values must fit int8.
  std::copy(weightsA.begin(), weightsA.end(), weights[0].pixels());
  vin_Int8Image input(shape.fAreaE, 0, -7);
  std::copy(inputA.begin(), inputA.end(), input.pixels());
  const vin_BundledConvInt8Layer layer = int8Conv(shape, weights);
  variantA = layer.fwdVariant();
  // Filled with 9 at exponent 3, so both the value and the exponent -6 must be written by fwdMap.
  vin_Int8Image result(shape.rAreaE, 9, 3);
  ebs_ObjectStack stack;
  layer.fwdMap(input, result, stack);
  // fwdMap leaves nothing on the stack it is given.
  EXPECT_EQ(stack.size(), 0);
  return result;
}

// 9 elements in one channel, which the path test expects on the plain path.
const Geometry kPlainWindow = {
    1, 1, vin_ImageSize(3, 3), ets_Int2DVec(1, 1), ets_Int2DVec(1, 1), vin_ImageSize(1, 1)};
// 16 elements in one channel, for the SSE01 path.
const Geometry kSse01Window = {
    1, 1, vin_ImageSize(4, 4), ets_Int2DVec(1, 1), ets_Int2DVec(1, 1), vin_ImageSize(1, 1)};
// 4 channels by a 2 x 1 kernel, 8 elements, for the SSE02 path.
const Geometry kSse02Window = {
    4, 4, vin_ImageSize(2, 1), ets_Int2DVec(1, 1), ets_Int2DVec(1, 1), vin_ImageSize(1, 1)};

TEST_F(BundledLayersTest, Int8ConvolutionRoundsHalvesUpOnEveryPath) {
  struct Case {
    std::vector<int> input;
    std::vector<int> weights;
    int expected;  // of the sum / 256
  };
  // The same seven sums run on each path; -384 / 256 = -1.5 gives -1, not -2, because halves go
  // up, while 40000 / 256 = 156.25 saturates to 127.
  const Case cases[] = {
      {{96}, {4}, 2},                                          // 384
      {{127, 2}, {3, 1}, 1},                                   // 383
      {{-96}, {4}, -1},                                        // -384
      {{-127, -4}, {3, 1}, -2},                                // -385
      {{-64}, {4}, -1},                                        // -256
      {{100, 100, 100, 100}, {100, 100, 100, 100}, 127},       // 40000
      {{-100, -100, -100, -100}, {100, 100, 100, 100}, -128},  // -40000
  };
  const struct {
    Geometry geometry;
    int32 variant;
  } paths[] = {{kPlainWindow, vin_CONV_PLAIN},
               {kSse01Window, vin_CONV_SSE01},
               {kSse02Window, vin_CONV_SSE02}};
  for (const auto& path : paths) {
    for (const Case& c : cases) {
      // Starts at -1, so a value that is never set cannot match any path.
      int32 variant = -1;
      const vin_Int8Image result = oneWindowResult(path.geometry, c.input, c.weights, variant);
      EXPECT_EQ(variant, path.variant);
      EXPECT_EQ(result.expE, -6);
      EXPECT_EQ(result.pixels()[0], c.expected)
          << "path " << path.variant << ", input " << c.input[0];
    }
  }
}

// The elements counted are fBundle * kernel width * kernel height, e.g. 8 * 7 * 9 = 504 and 8 * 8
// * 8 = 512. The spread is the largest weight exponent minus the smallest, e.g. -6 and -15 give 9.
TEST_F(BundledLayersTest, Int8ConvolutionChoosesItsPath) {
  struct Case {
    const char* name;
    Geometry geometry;
    std::vector<int32> exps;
    int32 variant;
  };
  const ets_Int2DVec one(1, 1);
  const vin_ImageSize single(1, 1);
  const Case cases[] = {
      {"72 elements, 8 channels",
       {8, 8, vin_ImageSize(3, 3), one, one, single},
       {-7},
       vin_CONV_SSE02},
      {"16 elements, 6 channels",
       {1, 6, vin_ImageSize(4, 4), one, one, single},
       {-7},
       vin_CONV_SSE01},
      {"9 elements", {1, 4, vin_ImageSize(3, 3), one, one, single}, {-7}, vin_CONV_PLAIN},
      {"spaced kernel",
       {8, 8, vin_ImageSize(3, 3), ets_Int2DVec(2, 2), one, single},
       {-7},
       vin_CONV_PLAIN},
      {"exponent spread 9",
       {8, 8, vin_ImageSize(3, 3), one, one, single},
       {-6, -15},
       vin_CONV_PLAIN},
      {"exponent spread 8",
       {8, 8, vin_ImageSize(3, 3), one, one, single},
       {-7, -15},
       vin_CONV_SSE02},
      // Sums of 504 products of 128 and 128 * 2^8 stay within int32, of 512
      // they would not.
      {"504 elements, spread 8",
       {8, 4, vin_ImageSize(7, 9), one, one, single},
       {-7, -15},
       vin_CONV_SSE02},
      {"512 elements, spread 8",
       {8, 4, vin_ImageSize(8, 8), one, one, single},
       {-7, -15},
       vin_CONV_PLAIN},
      {"512 elements, spread 7",
       {8, 4, vin_ImageSize(8, 8), one, one, single},
       {-7, -14},
       vin_CONV_SSE02},
  };
  Draws draws(5);
  for (const Case& c : cases) {
    const Geometry& g = c.geometry;
    // r exp 0 is enough here, since only the chosen path and the smallest exponent are checked,
    // not any results.
    vin_BundledConvInt8Layer layer =
        int8Conv(convShape(g, 0), randomWeights(g.fBundle, g.kernel, g.rBundle, c.exps, draws));
    EXPECT_EQ(layer.fwdVariant(), c.variant) << c.name;
    // The smallest exponent over the weight maps, e.g. -15 for {-7, -15}.
    EXPECT_EQ(layer.minWeightExp(), *std::min_element(c.exps.begin(), c.exps.end())) << c.name;
  }

  // The int16 weights, brought to the smallest exponent (-8), interleaved
  // for four channels by element pairs (SSE02) or channel after channel
  // (SSE01).
  vin_Int8ImageArr weights;
  weights.size(4, false);
  for (int32 k = 0; k < 4; ++k) {
    weights[k] = vin_int8Map(8, 1, k == 1 ? -8 : -7, {});
    // Map k holds 8k + 1 to 8k + 8. Map 1 is at -8 and the others at -7, so the -7 maps are
    // doubled when brought to -8: map 0 becomes 2, 4, ..., map 2 becomes 34, 36, ....
    for (int32 e = 0; e < 8; ++e) weights[k].pixels()[e] = static_cast<int8>(8 * k + e + 1);
  }
  const Geometry pairs = {8, 4, vin_ImageSize(1, 1), one, one, single};
  const vin_BundledConvInt8Layer sse02 = int8Conv(convShape(pairs, 0), weights);
  ASSERT_EQ(sse02.fwdVariant(), vin_CONV_SSE02);
  const ebs_ShortArr& interleaved = sse02.shortWeightArr();
  ASSERT_EQ(interleaved.size(), 32);
  EXPECT_THAT(std::vector<int>(interleaved.arrPtr(), interleaved.arrPtr() + 16),
              ElementsAre(2, 4, 9, 10, 34, 36, 50, 52, 6, 8, 11, 12, 38, 40, 54, 56));
  const Geometry channels = {2, 2, vin_ImageSize(4, 2), one, one, single};
  Draws more(6);
  // Map 0 is at -9 and map 1 at -7, so map 1 is multiplied by 2^2 = 4 to reach -9.
  const vin_Int8ImageArr sixteen = randomWeights(2, vin_ImageSize(4, 2), 2, {-9, -7}, more);
  const vin_BundledConvInt8Layer sse01 = int8Conv(convShape(channels, 0), sixteen);
  ASSERT_EQ(sse01.fwdVariant(), vin_CONV_SSE01);
  // Channel after channel: entries 0 to 15 are map 0 unchanged and entries 16 to 31 are map 1
  // times 4.
  EXPECT_EQ(sse01.shortWeightArr()[0], sixteen[0].pixels()[0]);
  EXPECT_EQ(sse01.shortWeightArr()[15], sixteen[0].pixels()[15]);
  EXPECT_EQ(sse01.shortWeightArr()[16], sixteen[1].pixels()[0] * 4);
  EXPECT_EQ(sse01.shortWeightArr()[31], sixteen[1].pixels()[15] * 4);
}

// The group counts in the case names are r bundle divided by four (8, 12 and 20).
TEST_F(BundledLayersTest, Int8ConvolutionPathsGiveTheDirectSums) {
  const ets_Int2DVec one(1, 1);
  const struct {
    const char* name;
    Geometry geometry;
    int32 variant;
  } cases[] = {
      {"SSE02, two groups",
       {8, 8, vin_ImageSize(3, 3), one, one, vin_ImageSize(5, 4)},
       vin_CONV_SSE02},
      {"SSE02, three groups",
       {8, 12, vin_ImageSize(3, 1), one, ets_Int2DVec(2, 1), vin_ImageSize(3, 3)},
       vin_CONV_SSE02},
      {"SSE02, five groups",
       {4, 20, vin_ImageSize(2, 3), one, one, vin_ImageSize(4, 2)},
       vin_CONV_SSE02},
      {"SSE01",
       {2, 6, vin_ImageSize(4, 2), one, ets_Int2DVec(2, 1), vin_ImageSize(4, 3)},
       vin_CONV_SSE01},
      {"plain",
       {3, 5, vin_ImageSize(3, 3), one, ets_Int2DVec(1, 2), vin_ImageSize(4, 3)},
       vin_CONV_PLAIN},
      {"spaced",
       {2, 4, vin_ImageSize(2, 2), ets_Int2DVec(2, 1), one, vin_ImageSize(3, 2)},
       vin_CONV_PLAIN},
  };
  Draws draws(78);
  // Non-zero offsets, so the layer must apply fOff when reading and rOff when writing.
  const vin_Offset fOff(3, 2);
  const vin_Offset rOff(2, 1);
  for (const auto& c : cases) {
    const Geometry& g = c.geometry;
    // Weight exponents spread by 8; input at -7.
    const vin_ConvShape shape = convShape(g, -12);
    const vin_Int8ImageArr weights =
        randomWeights(g.fBundle, g.kernel, g.rBundle, {-7, -15, -11, -8, -12}, draws);
    const vin_BundledConvInt8Layer layer = int8Conv(shape, weights);
    ASSERT_EQ(layer.fwdVariant(), c.variant) << c.name;
    // Larger than the field area by 5 and 3, so the field area at offset (3, 2) fits.
    const vin_Int8Image input = randomBytes(shape.fAreaE.wE + 5, shape.fAreaE.hE + 3, -7, draws);
    // Filled with 77 at exponent 0, with room around the block, so any write outside the block
    // shows.
    vin_Int8Image result(vin_ImageSize(shape.rAreaE.wE + 3, shape.rAreaE.hE + 2), 77, 0);
    ebs_ObjectStack stack;
    layer.fwdMap(fOff, rOff, input, result, stack);
    // The result takes r exp, not the input or weight exponents.
    EXPECT_EQ(result.expE, -12);
    EXPECT_EQ(blockOf(result, rOff, shape.rAreaE), expectedConv(shape, weights, input, fOff))
        << c.name;
    // Nothing outside the block.
    for (int32 y = 0; y < result.height(); ++y) {
      for (int32 x = 0; x < result.width(); ++x) {
        const bool inside = x >= rOff.xE && x < rOff.xE + shape.rAreaE.wE && y >= rOff.yE &&
                            y < rOff.yE + shape.rAreaE.hE;
        if (!inside) {
          EXPECT_EQ(result.pixels()[y * result.width() + x], 77) << c.name;
        }
      }
    }
    EXPECT_EQ(stack.size(), 0);
  }

  // The largest sums of the widened weights: 504 products of -128 and
  // -128 * 2^8 fit into int32 (a variant runs), 512 would not (plain path).
  for (const vin_ImageSize& kernel : {vin_ImageSize(7, 9), vin_ImageSize(8, 8)}) {
    const Geometry big = {8, 4, kernel, one, one, vin_ImageSize(1, 1)};
    vin_Int8ImageArr weights = randomWeights(8, kernel, 4, {-7, -15}, draws);
    // init keeps each map's exponent and sets every element to -128, so the sums reach their
    // largest size.
    for (int32 k = 0; k < 4; ++k) weights[k].init(-128, weights[k].expE);
    // The shifts are 1 for the -7 maps and 9 for the -15 maps (-13 + 7 - exp).
    const vin_ConvShape shape = convShape(big, -13);
    const vin_BundledConvInt8Layer layer = int8Conv(shape, weights);
    EXPECT_EQ(layer.fwdVariant(), kernel.wE == 7 ? vin_CONV_SSE02 : vin_CONV_PLAIN);
    // A fill of -128 gives the largest positive products (-128 * -128) and 127 the largest
    // negative ones; both must match the direct sums after saturation.
    for (int fill : {-128, 127}) {
      const vin_Int8Image input(shape.fAreaE, static_cast<int8>(fill), -7);
      vin_Int8Image result(shape.rAreaE, 0, 0);
      ebs_ObjectStack stack;
      layer.fwdMap(input, result, stack);
      EXPECT_EQ(vin_valuesOf(result), expectedConv(shape, weights, input, vin_Offset(0, 0)));
    }
  }
}

TEST_F(BundledLayersTest, FloatConvolutionAndItsTwin) {
  // f bundle 2, kernel 2 x 1, spacing (2, 1): the window at element x holds
  // x, x + 1, x + 4 and x + 5.
  const Geometry spaced = {
      2, 1, vin_ImageSize(2, 1), ets_Int2DVec(2, 1), ets_Int2DVec(1, 1), vin_ImageSize(2, 1)};
  vin_ImageArr weights;
  weights.size(1, false);
  // With kernel width 2 and fBundle 2 the map is 4 elements wide, one weight per tap in the order
  // x, x + 1, x + 4, x + 5.
  weights[0] = vin_floatMap(4, 1, {1, 10, 100, 1000});
  vin_BundledConvLayer layer;
  layer.init(convShape(spaced, -6), weights);
  vin_Image result(3, 1, -1.0f);
  layer.fwdMap(vin_Offset(0, 0), vin_Offset(1, 0),
               vin_floatMap(10, 1, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), result);
  // The first window reads 1, 2, 5, 6: 1 + 20 + 500 + 6000 = 6521. The second starts one position
  // (2 elements) on and reads 3, 4, 7, 8: 3 + 40 + 700 + 8000 = 8743. Writing begins at rOff (1,
  // 0), so element 0 keeps -1.
  EXPECT_THAT(vin_valuesOf(result), ElementsAre(-1, 6521, 8743));
  EXPECT_EQ(layer.minWeight(), 1);
  EXPECT_EQ(layer.maxWeight(), 1000);
  EXPECT_FALSE(layer.hasNan());

  // The twin keeps every field, converts each weight map with its own
  // exponent and is ready to run on the path its sizes choose.
  const Geometry wide = {
      8, 8, vin_ImageSize(3, 3), ets_Int2DVec(1, 1), ets_Int2DVec(1, 1), vin_ImageSize(2, 2)};
  Draws draws(4);
  vin_ImageArr floats;
  floats.size(8, false);
  for (int32 k = 0; k < 8; ++k) {
    floats[k] = vin_Image(24, 3, 0.0f);
    // Map k's weights lie within (k + 1) * 0.05, so the maps differ in magnitude and each gets its
    // own exponent.
    for (int32 i = 0; i < 72; ++i) floats[k].pixels()[i] = draws.real() * (k + 1) * 0.05f;
  }
  vin_BundledConvLayer source;
  source.init(convShape(wide, -5), floats);
  const ebs_ObjectRef twinRef = source.convertToInt8();
  const vin_BundledConvInt8Layer& twin =
      dynamic_cast<const vin_BundledConvInt8Layer&>(*twinRef.ptr());
  EXPECT_EQ(twin.fwdVariant(), vin_CONV_SSE02);
  EXPECT_EQ(twin.shape().rExpE, -5);
  EXPECT_TRUE(twin.shape().fAreaE.sameSize(source.fArea()));
  EXPECT_TRUE(twin.shape().rSizeE.sameSize(vin_ImageSize(2, 2)));
  // Map 0's small weights get -11 and map 7's larger ones get -8.
  EXPECT_EQ(twin.weightArr()[0].expE, -11);
  EXPECT_EQ(twin.weightArr()[7].expE, -8);
  // Within a few steps of the result exponent of the float result.
  vin_Image input(source.fArea());
  // Kept below 0.99, so at exponent -7 each value fits int8 (127 / 128 is about 0.992).
  for (int32 i = 0; i < input.size(); ++i) input.pixels()[i] = draws.real() * 0.99f;
  vin_Image expected(source.rArea(), 0.0f);
  source.fwdMap(input, expected);
  vin_Int8Image bytes;
  bytes.create(input, -7);
  vin_Int8Image result8(source.rArea(), 0, 0);
  ebs_ObjectStack stack;
  twin.fwdMap(bytes, result8, stack);
  for (int32 i = 0; i < expected.size(); ++i) {
    // The result exponent -5 makes one step 1/32, and the tolerance is two such steps.
    EXPECT_NEAR(result8.pixels()[i] / 32.0f, expected.pixels()[i], 2.0f / 32.0f) << i;
  }
}

TEST_F(BundledLayersTest, ConvolutionMapsAreCheckedBeforeAnythingIsWritten) {
  const ets_Int2DVec one(1, 1);
  const vin_ImageSize two(2, 1);
  const struct {
    Geometry geometry;
    const char* copy;
  } paths[] = {
      {{1, 1, vin_ImageSize(3, 3), one, one, two}, vin_INT8_WINDOW_COPY},
      {{1, 1, vin_ImageSize(4, 4), one, one, two}, vin_INT8_WINDOW_COPY},
      {{4, 4, vin_ImageSize(2, 1), one, one, two}, vin_INT8_WINDOW_COPY},
      {{2, 1, vin_ImageSize(2, 1), ets_Int2DVec(2, 1), one, two}, vin_INT8_WINDOW_GATHER},
  };
  Draws draws(11);
  // The prefix of the errors raised by the int8 convolution's own checks.
  const std::string fwdMap =
      "ert_Error void vin_BundledConvInt8Layer::fwdMap( const vin_Offset& fOffA, const "
      "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, ebs_ObjectStack& "
      "stackA ) const:\n";
  for (const auto& path : paths) {
    const Geometry& g = path.geometry;
    const vin_ConvShape shape = convShape(g, -6);
    const vin_BundledConvInt8Layer layer =
        int8Conv(shape, randomWeights(g.fBundle, g.kernel, g.rBundle, {-7}, draws));
    // The second window reaches one element past the input's right edge.
    const vin_Int8Image narrow = randomBytes(shape.fAreaE.wE - 1, shape.fAreaE.hE, -7, draws);
    vin_Int8Image result(shape.rAreaE, 5, 2);
    ebs_ObjectStack stack;
    // The copied window spans all of its fBundle * kernel-width elements, while the gathered one
    // spans its spaced extent; e.g. fBundle 2, kernel width 2 and spacing 2 give 2 * (1 * 2 + 1) =
    // 6.
    const vin_ImageSize window =
        path.copy == vin_INT8_WINDOW_COPY
            ? vin_ImageSize(g.fBundle * g.kernel.wE, g.kernel.hE)
            : vin_ImageSize(g.fBundle * ((g.kernel.wE - 1) * g.spacing.xE + 1), g.kernel.hE);
    EXPECT_EQ(ebs_errorOf([&] { layer.fwdMap(narrow, result, stack); }),
              "ert_Error " + std::string(path.copy) + ":\noffset (" + std::to_string(g.fBundle) +
                  ",0) and area (" + std::to_string(window.wE) + "," + std::to_string(window.hE) +
                  ") does not fit into image (" + std::to_string(narrow.width()) + "," +
                  std::to_string(narrow.height()) + ")");
    // The exponent 2 is still in place, so the window check ran before the result exponent was
    // set.
    EXPECT_EQ(result.expE, 2);
    EXPECT_THAT(vin_valuesOf(result), testing::Each(5));
    EXPECT_EQ(stack.size(), 0);

    // A result map without room for the block, an input exponent that
    // leaves a shift of 0.
    const vin_Int8Image input = randomBytes(shape.fAreaE.wE, shape.fAreaE.hE, -7, draws);
    // The result map is exactly the block's width, so the offset (1, 0) pushes the block one
    // element outside it.
    EXPECT_EQ(ebs_errorOf(
                  [&] { layer.fwdMap(vin_Offset(0, 0), vin_Offset(1, 0), input, result, stack); }),
              fwdMap + "offset (1,0) and area (" + std::to_string(shape.rAreaE.wE) +
                  ",1) does "
                  "not fit into image (" +
                  std::to_string(result.width()) + ",1)");
    vin_Int8Image shifted = input;
    // The shift is -6 - 1 - (-7) = 0, below the minimum of 1.
    shifted.expE = 1;
    EXPECT_EQ(ebs_errorOf([&] { layer.fwdMap(shifted, result, stack); }),
              fwdMap + "shift 0 of weight map 0 is below 1 (r exp -6, input exp 1, weight exp -7)");
    EXPECT_THAT(vin_valuesOf(result), testing::Each(5));
  }

  // The float layer names its own window copy.
  vin_ImageArr weights;
  weights.size(1, false);
  weights[0] = vin_Image(3, 3, 1.0f);
  vin_BundledConvLayer floats;
  // The field area is 4 x 3, so against a 3 x 3 input the second window at (1, 0) does not fit.
  floats.init(convShape(paths[0].geometry, -6), weights);
  vin_Image result(2, 1, 5.0f);
  EXPECT_EQ(ebs_errorOf([&] { floats.fwdMap(vin_Image(3, 3, 0.0f), result); }),
            "ert_Error " + std::string(vin_FLOAT_WINDOW_COPY) +
                ":\noffset (1,0) and area (3,3) does not fit into image (3,3)");
  EXPECT_THAT(vin_valuesOf(result), ElementsAre(5, 5));

  // No output position or no result channel: nothing is written; the int8
  // result still takes r exp.
  for (const Geometry& g : {Geometry{1, 1, vin_ImageSize(3, 3), one, one, vin_ImageSize(0, 0)},
                            Geometry{1, 0, vin_ImageSize(3, 3), one, one, vin_ImageSize(2, 2)}}) {
    vin_ConvShape shape = convShape(g, -6);
    // The result area is forced to zero; the result map below is 1 x 1, larger than that empty
    // area.
    shape.rAreaE = vin_ImageSize(0, 0);
    vin_BundledConvInt8Layer layer =
        int8Conv(shape, randomWeights(1, vin_ImageSize(3, 3), g.rBundle, {-7}, draws));
    vin_Int8Image bytes = vin_int8Map(1, 1, 3, {4});
    ebs_ObjectStack stack;
    // Nothing is written, so the 4 stays, but the result exponent still changes from 3 to -6.
    layer.fwdMap(vin_int8Map(1, 1, -7, {1}), bytes, stack);
    EXPECT_THAT(vin_valuesOf(bytes), ElementsAre(4));
    EXPECT_EQ(bytes.expE, -6);
  }
}

// A conv-pool layer over single-position windows (kernel 1 x 1) pooling
// four windows side by side: window a holds input elements a * f bundle on.
vin_ConvPoolShape rowPoolShape(int32 fBundleA, int32 rBundleA, const vin_ImageSize& poolA) {
  vin_ConvPoolShape shape;
  shape.fBundleE = fBundleA;
  shape.rBundleE = rBundleA;
  shape.kernelSizeE = vin_ImageSize(1, 1);
  // Four windows of fBundle elements each; the kernel covers one position.
  shape.fAreaE = vin_ImageSize(4 * fBundleA, 1);
  // The x step is counted in elements here: one window per fBundle elements.
  shape.convStepE = ets_Int2DVec(fBundleA, 1);
  shape.poolSizeE = poolA;
  shape.poolStepsE = vin_ImageSize(1, 1);
  // One output position; rExpE keeps its default, which the record test shows as -6 and the test
  // below expects.
  shape.rAreaE = vin_ImageSize(rBundleA, 1);
  return shape;
}

TEST_F(BundledLayersTest, ConvolutionWithPoolingKeepsTheLargestSum) {
  // Window sums 300, 384, -1000 and 100 at shift 8: the pooled result is 2.
  const struct {
    int32 fBundle;
    int32 rBundle;
    int32 variant;
  } paths[] = {{3, 1, vin_CONV_PLAIN}, {16, 1, vin_CONV_SSE01}, {8, 4, vin_CONV_SSE02}};
  for (const auto& path : paths) {
    vin_Int8Image input(vin_ImageSize(4 * path.fBundle, 1), 0, -7);
    const int firsts[] = {75, 96, -125, 25};
    // Window a's first element, at a * fBundle; with weights 4 and 4 at elements 0 and 1, window 2
    // also gets -125 at its second element.
    for (int32 a = 0; a < 4; ++a) input.pixels()[a * path.fBundle] = static_cast<int8>(firsts[a]);
    input.pixels()[2 * path.fBundle + 1] = -125;
    vin_Int8ImageArr weights;
    weights.size(path.rBundle, false);
    for (int32 k = 0; k < path.rBundle; ++k)
      weights[k] = vin_Int8Image(vin_ImageSize(path.fBundle, 1), 0, -7);
    weights[0].pixels()[0] = 4;
    weights[0].pixels()[1] = 4;
    // Pools over all four windows, and over none.
    for (const vin_ImageSize& pool : {vin_ImageSize(4, 1), vin_ImageSize(0, 0)}) {
      vin_BundledConvPoolInt8Layer layer;
      layer.init(rowPoolShape(path.fBundle, path.rBundle, pool), weights);
      EXPECT_EQ(layer.fwdVariant(), path.variant);
      EXPECT_EQ(layer.fBundle(), path.fBundle);
      EXPECT_EQ(layer.rBundle(), path.rBundle);
      vin_Int8Image result(vin_ImageSize(path.rBundle, 1), 9, 0);
      ebs_ObjectStack stack;
      layer.fwdMap(input, result, stack);
      EXPECT_EQ(result.expE, -6);
      // An empty pool block gives the smallest value.
      EXPECT_EQ(result.pixels()[0], pool.wE == 0 ? -128 : 2) << path.variant;
      EXPECT_EQ(stack.size(), 0);
    }
  }

  // Windows far beyond any map: the last one is refused, its origin shown
  // at the int32 limit.
  vin_ConvPoolShape far = rowPoolShape(1, 1, vin_ImageSize(1 << 20, 1));
  far.poolStepsE = vin_ImageSize(1 << 20, 1);
  far.convStepE = ets_Int2DVec(1 << 20, 1);
  far.fAreaE = vin_ImageSize(1 << 20, 1);
  far.rAreaE = vin_ImageSize(1 << 20, 1);
  vin_Int8ImageArr one;
  one.size(1, false);
  one[0] = vin_int8Map(1, 1, -7, {1});
  vin_BundledConvPoolInt8Layer farLayer;
  farLayer.init(far, one);
  vin_Int8Image farResult(far.rAreaE, 0, 0);
  ebs_ObjectStack farStack;
  EXPECT_THAT(ebs_errorOf([&] { farLayer.fwdMap(vin_int8Map(4, 1, -7, {}), farResult, farStack); }),
              HasSubstr("offset (2147483647,0) and area (1,1) does not fit into image (4,1)"));

  // Float: the maximum starts at -3.4028235e38; a NaN sum replaces it and
  // the next sum replaces a NaN.
  vin_ImageArr weights;
  weights.size(1, false);
  weights[0] = vin_floatMap(1, 1, {2});
  const struct {
    std::vector<float> input;
    vin_ImageSize pool;
    float expected;
  } floatCases[] = {{{1, 5, -2, 3}, vin_ImageSize(4, 1), 10},
                    {{1, 5, kNan, 3}, vin_ImageSize(4, 1), 6},
                    {{0, 0, 0, 0}, vin_ImageSize(0, 0), -3.4028235e38f}};
  for (const auto& c : floatCases) {
    vin_BundledConvPoolFwdLayer layer;
    layer.init(rowPoolShape(1, 1, c.pool), weights);
    vin_Image result(1, 1, 0.0f);
    layer.fwdMap(vin_floatMap(4, 1, {c.input[0], c.input[1], c.input[2], c.input[3]}), result);
    EXPECT_EQ(result.pixels()[0], c.expected);
  }
  vin_BundledConvPoolFwdLayer layer;
  // A 3 x 1 pool stops at the NaN sum, so NaN is what remains.
  layer.init(rowPoolShape(1, 1, vin_ImageSize(3, 1)), weights);
  vin_Image result(1, 1, 0.0f);
  layer.fwdMap(vin_floatMap(4, 1, {1, 5, kNan, 3}), result);
  EXPECT_TRUE(std::isnan(result.pixels()[0]));
}

TEST_F(BundledLayersTest, ConvolutionWithPoolingTakesItsBlocks) {
  // Kernel 3 x 3, pool 2 x 2, conv step (f bundle, 1): output (j, i) pools
  // the windows at positions (2j + a, 2i + b); with conv step (f bundle, 2)
  // at (2j + a, 4i + b). On every path.
  const struct {
    int32 fBundle;
    int32 rBundle;
    int32 variant;
  } paths[] = {{1, 3, vin_CONV_PLAIN}, {16, 3, vin_CONV_SSE01}, {8, 4, vin_CONV_SSE02}};
  Draws draws(3);
  for (const auto& path : paths) {
    for (int32 stepY : {1, 2}) {
      const int32 fb = path.fBundle;
      vin_ConvPoolShape shape;
      shape.fBundleE = fb;
      shape.rBundleE = path.rBundle;
      shape.kernelSizeE = vin_ImageSize(3, 3);
      shape.convStepE = ets_Int2DVec(fb, stepY);
      shape.poolSizeE = vin_ImageSize(2, 2);
      shape.poolStepsE = vin_ImageSize(3, 2);
      // Just tall enough for the pools' windows at both y steps.
      shape.fAreaE = vin_ImageSize(8 * fb, 2 * stepY + 4);
      shape.rAreaE = vin_ImageSize(3 * path.rBundle, 2);
      shape.rExpE = -5;
      const vin_Int8ImageArr weights =
          randomWeights(fb, vin_ImageSize(3, 3), path.rBundle, {-7, -9}, draws);
      vin_BundledConvPoolInt8Layer layer;
      layer.init(shape, weights);
      ASSERT_EQ(layer.fwdVariant(), path.variant);
      // One column and several rows larger than the field area, at exponent -6, so it fits at
      // offset (1, 1).
      const vin_Int8Image input = randomBytes(8 * fb + 1, 9, -6, draws);
      vin_Int8Image result(shape.rAreaE, 0, 0);
      ebs_ObjectStack stack;
      layer.fwdMap(vin_Offset(1, 1), vin_Offset(0, 0), input, result, stack);
      std::vector<int> expected;
      for (int32 i = 0; i < 2; ++i) {
        for (int32 j = 0; j < 3; ++j) {
          for (int32 k = 0; k < path.rBundle; ++k) {
            int64 largest = std::numeric_limits<int64>::min();
            for (int32 b = 0; b < 2; ++b) {
              for (int32 a = 0; a < 2; ++a) {
                // The windows of one pool are a and b positions apart, while pools move 2
                // positions in x and 2 * stepY rows in y; the 1 is the field offset.
                largest = std::max(largest,
                                   windowSum(input, 1 + (2 * j + a) * fb, 1 + 2 * stepY * i + b, fb,
                                             vin_ImageSize(3, 3), ets_Int2DVec(1, 1), weights[k]));
              }
            }
            // The shift is r exp -5 minus input exp -6 minus the weight exponent: 8 for -7 and 10
            // for -9.
            expected.push_back(roundedQuotient(largest, -5 + 6 - weights[k].expE));
          }
        }
      }
      EXPECT_EQ(vin_valuesOf(result), expected) << path.variant << " " << stepY;
      EXPECT_EQ(stack.size(), 0);
    }
  }

  // The float layer's twin gives the same bytes before and after a write
  // and read.
  vin_ImageArr floats;
  floats.size(4, false);
  for (int32 k = 0; k < 4; ++k) {
    floats[k] = vin_Image(24, 3);
    for (int32 i = 0; i < floats[k].size(); ++i) floats[k].pixels()[i] = draws.real() * 0.1f;
  }
  vin_ConvPoolShape shape;
  shape.fBundleE = 8;
  shape.rBundleE = 4;
  shape.kernelSizeE = vin_ImageSize(3, 3);
  shape.convStepE = ets_Int2DVec(8, 1);
  shape.poolSizeE = vin_ImageSize(2, 2);
  shape.poolStepsE = vin_ImageSize(2, 2);
  shape.fAreaE = vin_ImageSize(48, 6);
  shape.rAreaE = vin_ImageSize(8, 2);
  vin_BundledConvPoolFwdLayer source;
  source.init(shape, floats);
  const ebs_ObjectRef twin = source.convertToInt8();
  // The object read back from the twin's record; both must give the same bytes on the same input.
  const ebs_ObjectPtr back = ebs_expectRoundTrip(*twin.ptr());
  const vin_Int8Image input = randomBytes(48, 6, -7, draws);
  std::vector<int> results[2];
  int32 i = 0;
  const ebs_Object* twins[] = {twin.ptr(), back.ptr()};
  for (const ebs_Object* layer : twins) {
    vin_Int8Image result(shape.rAreaE, 0, 0);
    ebs_ObjectStack stack;
    dynamic_cast<const vin_Int8Net&>(*layer).fwdMap(input, result, stack);
    results[i++] = vin_valuesOf(result);
  }
  // Only the twin before and after the round trip are compared, not the float source.
  EXPECT_EQ(results[0], results[1]);
}

TEST_F(BundledLayersTest, MaxPoolingTakesEachChannelsLargest) {
  // f bundle 2, pool 2 x 2, step (2, 2): output (j, i), channel c is the
  // largest of (4j + c, 2i), (4j + 2 + c, 2i), (4j + c, 2i + 1) and
  // (4j + 2 + c, 2i + 1).
  Draws draws(9);
  vin_MaxPoolShape shape;
  shape.fBundleE = 2;
  shape.poolAreaE = vin_ImageSize(2, 2);
  shape.stepE = ets_Int2DVec(2, 2);
  shape.stepsE = vin_ImageSize(3, 2);
  shape.fAreaE = vin_ImageSize(12, 4);
  shape.rAreaE = vin_ImageSize(6, 2);
  vin_BundledMaxPoolInt8Layer bytesLayer;
  bytesLayer.init(shape);
  vin_BundledMaxPoolLayer floatLayer;
  floatLayer.init(shape);
  const vin_Int8Image bytes = randomBytes(12, 4, -5, draws);
  vin_Image floats(12, 4);
  // Halving is exact in float, so the float layer's results must equal the int8 maxima times 0.5
  // exactly.
  for (int32 i = 0; i < floats.size(); ++i) floats.pixels()[i] = bytes.pixels()[i] * 0.5f;
  std::vector<int> expected;
  for (int32 i = 0; i < 2; ++i) {
    for (int32 j = 0; j < 3; ++j) {
      for (int32 c = 0; c < 2; ++c) {
        auto at = [&](int32 xA, int32 yA) { return int(bytes.pixels()[yA * 12 + xA]); };
        expected.push_back(std::max({at(4 * j + c, 2 * i), at(4 * j + 2 + c, 2 * i),
                                     at(4 * j + c, 2 * i + 1), at(4 * j + 2 + c, 2 * i + 1)}));
      }
    }
  }
  vin_Int8Image result(shape.rAreaE, 0, 0);
  ebs_ObjectStack stack;
  bytesLayer.fwdMap(bytes, result, stack);
  EXPECT_EQ(vin_valuesOf(result), expected);
  // Max pooling keeps the input exponent.
  EXPECT_EQ(result.expE, -5);
  vin_Image floatResult(shape.rAreaE, 0.0f);
  floatLayer.fwdMap(floats, floatResult);
  for (int32 i = 0; i < floatResult.size(); ++i)
    EXPECT_EQ(floatResult.pixels()[i], expected[i] * 0.5f);

  // Overlapping 2 x 2, 3 x 3 and 3 x 2 blocks over 27 channels (16 + 8 + 3
  // at a time) against a direct maximum.
  const int32 bundle = 27;
  const vin_Int8Image wide = randomBytes(5 * bundle, 4, -7, draws);
  for (const vin_ImageSize& pool :
       {vin_ImageSize(2, 2), vin_ImageSize(3, 3), vin_ImageSize(3, 2)}) {
    vin_MaxPoolShape overlapping;
    overlapping.fBundleE = bundle;
    overlapping.poolAreaE = pool;
    overlapping.stepE = ets_Int2DVec(1, 1);
    // Step 1 in both directions, so neighbouring blocks overlap, and every block position that
    // fits is used.
    overlapping.stepsE = vin_ImageSize(5 - pool.wE + 1, 4 - pool.hE + 1);
    overlapping.fAreaE = vin_ImageSize(5 * bundle, 4);
    overlapping.rAreaE = vin_ImageSize(overlapping.stepsE.wE * bundle, overlapping.stepsE.hE);
    vin_BundledMaxPoolInt8Layer layer;
    layer.init(overlapping);
    vin_Int8Image out(overlapping.rAreaE, 0, 0);
    layer.fwdMap(wide, out, stack);
    std::vector<int> direct;
    for (int32 i = 0; i < overlapping.stepsE.hE; ++i) {
      for (int32 j = 0; j < overlapping.stepsE.wE; ++j) {
        for (int32 c = 0; c < bundle; ++c) {
          // -128 is the smallest int8, so it cannot exceed any element in the block.
          int largest = -128;
          for (int32 v = 0; v < pool.hE; ++v) {
            for (int32 u = 0; u < pool.wE; ++u) {
              largest = std::max(largest,
                                 int(wide.pixels()[(i + v) * wide.width() + (j + u) * bundle + c]));
            }
          }
          direct.push_back(largest);
        }
      }
    }
    EXPECT_EQ(vin_valuesOf(out), direct) << pool.wE << "x" << pool.hE;
  }

  // NaN elements are passed over; a block of NaN alone gives -3.4028235e38.
  vin_MaxPoolShape single;
  single.fBundleE = 1;
  single.poolAreaE = vin_ImageSize(2, 1);
  single.stepE = ets_Int2DVec(2, 1);
  single.stepsE = vin_ImageSize(2, 1);
  single.fAreaE = vin_ImageSize(4, 1);
  single.rAreaE = vin_ImageSize(2, 1);
  floatLayer.init(single);
  vin_Image nans(2, 1, 0.0f);
  // The first block holds NaN and -3 and gives -3; the second holds two NaNs and gives
  // -3.4028235e38.
  floatLayer.fwdMap(vin_floatMap(4, 1, {kNan, -3, kNan, kNan}), nans);
  EXPECT_THAT(vin_valuesOf(nans), ElementsAre(-3, -3.4028235e38f));
  // A max-pooling layer has no weights, so it reports 0, 0 and no NaN.
  EXPECT_EQ(floatLayer.minWeight(), 0);
  EXPECT_EQ(floatLayer.maxWeight(), 0);
  EXPECT_FALSE(floatLayer.hasNan());
  const ebs_ObjectRef twin = floatLayer.convertToInt8();
  EXPECT_TRUE(dynamic_cast<const vin_BundledMaxPoolInt8Layer&>(*twin.ptr())
                  .shape()
                  .stepsE.sameSize(vin_ImageSize(2, 1)));

  // A block outside the input is refused before anything is written.
  vin_Int8Image untouched = vin_int8Map(2, 1, 3, {1, 1});
  vin_BundledMaxPoolInt8Layer singleBytes;
  singleBytes.init(single);
  EXPECT_EQ(ebs_errorOf([&] {
              // With fOff (1, 0), the second block starts at 1 + 2 = 3 and needs 2 elements of a
              // 4-wide input.
              singleBytes.fwdMap(vin_Offset(1, 0), vin_Offset(0, 0), vin_int8Map(4, 1, 0, {}),
                                 untouched, stack);
            }),
            "ert_Error void vin_BundledMaxPoolInt8Layer::fwdMap( const vin_Offset& fOffA, const "
            "vin_Offset& rOffA, const vin_Int8Image& fImgA, vin_Int8Image& rImgA, "
            "ebs_ObjectStack& stackA ) const:\noffset (3,0) and area (2,1) does not fit into "
            "image (4,1)");
  EXPECT_THAT(vin_valuesOf(untouched), ElementsAre(1, 1));
  // Neither the values nor the exponent 3 changed, so the block was refused before anything was
  // written.
  EXPECT_EQ(untouched.expE, 3);
}

// A small layer of each class, with weights where it has them.
std::vector<ebs_ObjectPtr> layersOfEveryClass() {
  Draws draws(21);
  const Geometry g = {
      2, 4, vin_ImageSize(2, 2), ets_Int2DVec(1, 1), ets_Int2DVec(1, 1), vin_ImageSize(2, 1)};
  const vin_ConvShape conv = convShape(g, -5);
  vin_ImageArr floats;
  floats.size(4, false);
  // Map k is filled with 0.25k - 0.5, i.e. -0.5, -0.25, 0 and 0.25.
  for (int32 k = 0; k < 4; ++k) floats[k] = vin_Image(4, 2, 0.25f * k - 0.5f);
  // Pools two windows side by side; a kernel of 2 x 2 then needs a field area 8 elements wide and
  // 2 high.
  vin_ConvPoolShape pool = rowPoolShape(2, 4, vin_ImageSize(2, 1));
  pool.kernelSizeE = vin_ImageSize(2, 2);
  pool.fAreaE = vin_ImageSize(8, 2);
  pool.convStepE = ets_Int2DVec(2, 1);
  vin_MaxPoolShape max;
  max.fBundleE = 2;
  max.poolAreaE = vin_ImageSize(2, 2);
  max.stepE = ets_Int2DVec(2, 2);
  max.stepsE = vin_ImageSize(1, 1);
  max.fAreaE = vin_ImageSize(4, 2);
  max.rAreaE = vin_ImageSize(2, 1);

  // The order is float and int8 convolution, float and int8 conv-pool, float and int8 max pooling,
  // so index i ^ 1 is the other type of the same kind.
  std::vector<ebs_ObjectPtr> layers(6);
  auto* floatConv = new vin_BundledConvLayer();
  floatConv->init(conv, floats);
  layers[0].adopt(floatConv);
  auto* int8Layer = new vin_BundledConvInt8Layer();
  int8Layer->init(conv, randomWeights(2, vin_ImageSize(2, 2), 4, {-7, -6}, draws));
  layers[1].adopt(int8Layer);
  auto* floatPool = new vin_BundledConvPoolFwdLayer();
  floatPool->init(pool, floats);
  layers[2].adopt(floatPool);
  auto* int8Pool = new vin_BundledConvPoolInt8Layer();
  int8Pool->init(pool, randomWeights(2, vin_ImageSize(2, 2), 4, {-8}, draws));
  layers[3].adopt(int8Pool);
  auto* floatMax = new vin_BundledMaxPoolLayer();
  floatMax->init(max);
  layers[4].adopt(floatMax);
  auto* int8Max = new vin_BundledMaxPoolInt8Layer();
  int8Max->init(max);
  layers[5].adopt(int8Max);
  return layers;
}

TEST_F(BundledLayersTest, RecordsRoundTripAndKeepTheirFieldOrder) {
  // The class ids in the same order as layersOfEveryClass.
  const uint32 ids[] = {0x432009, 0x432017, 0x43200A, 0x432018, 0x43200B, 0x432019};
  const std::vector<ebs_ObjectPtr> layers = layersOfEveryClass();
  for (size_t i = 0; i < layers.size(); ++i) {
    EXPECT_EQ(layers[i]->pid().id(), ids[i]);
    ebs_ObjectPtr created;
    // vin_create must build an object of each class from its id alone.
    created.adopt(vin_create(ids[i]));
    EXPECT_EQ(created->pid().id(), ids[i]);
    const ebs_ObjectPtr back = ebs_expectRoundTrip(*layers[i]);
    EXPECT_TRUE(*back == *layers[i]);
    // Equality goes by class, so the float and int8 layers of one kind are never equal.
    EXPECT_FALSE(*back == *layers[i ^ 1]);
  }
  // The int8 twins choose their paths again when read.
  const ebs_ObjectPtr back = ebs_expectRoundTrip(*layers[1]);
  // The 2-channel, 2 x 2 kernel layer has 8 elements in 4 result channels and takes the SSE02 path
  // again after reading.
  EXPECT_EQ(dynamic_cast<const vin_BundledConvInt8Layer&>(*back).fwdVariant(), vin_CONV_SSE02);

  // Written text, typed from the record's description.
  const std::string none = "vin_ImageSize 1.00\n\t{\n\t\tw = 0\n\t\th = 0\n\t}\n\n";
  EXPECT_EQ(ebs_recordOf(vin_BundledMaxPoolLayer(), esm_IO_ASCII),
            "vin_BundledMaxPoolLayer 1.00\n{\n\tf bundle =  0\n\tf area =    " + none +
                "\tpool area = " + none + "\tstep =      ( 0, 0 )\n\tr area =    " + none +
                "\tsteps =     " + none + "}\n");
  EXPECT_EQ(ebs_recordOf(vin_BundledConvPoolInt8Layer(), esm_IO_ASCII),
            "vin_BundledConvPoolInt8Layer 1.00\n{\n\tr exp =            -6\n\tf bundle =         "
            "0\n\tr bundle =         0\n\tkernel size =      " +
                none + "\tf area =           " + none +
                "\tconv step =        ( 0, 0 )\n\tpool size =        " + none +
                "\tpool steps =       " + none + "\tr area =           " + none +
                "\tweight image arr = vin_Int8ImageArr 1.00\n\t{\n\t}\n\n}\n");
  // Binary: the int8 convolution starts with r exp, the float one ends
  // with it.
  const std::string noSize =
      ebs_binaryHeader(0x432001) + ebs_rawBytes<int32>(0) + ebs_rawBytes<int32>(0);
  // Two int32 ones, the default x and y of the two-component fields.
  const std::string ones = ebs_rawBytes<int32>(1) + ebs_rawBytes<int32>(1);
  // The fields both convolution records share, in the same order.
  const std::string middle = ebs_rawBytes<int32>(0) + ebs_rawBytes<int32>(0) + noSize + ones +
                             noSize + ones + noSize + noSize;
  EXPECT_EQ(ebs_recordOf(vin_BundledConvInt8Layer(), esm_IO_BINARY),
            ebs_binaryHeader(0x432017) + ebs_rawBytes<int32>(-6) + middle +
                ebs_binaryHeader(0x432013) + ebs_rawBytes<int64>(0));
  EXPECT_EQ(ebs_recordOf(vin_BundledConvLayer(), esm_IO_BINARY),
            ebs_binaryHeader(0x432009) + middle + ebs_binaryHeader(0x432004) +
                ebs_rawBytes<int64>(0) + ebs_rawBytes<int32>(-6));

  // Text keys in any order, each optional; missing ones keep their values.
  vin_BundledConvLayer conv;
  // Keys in a new order and most left out; kernel spacing keeps its default x of 1.
  ebs_readText(conv, "vin_BundledConvLayer 1.00 { r exp = -3 step = ( 2, 1 ) f bundle = 4 }");
  EXPECT_EQ(conv.shape().rExpE, -3);
  EXPECT_EQ(conv.shape().stepE.xE, 2);
  EXPECT_EQ(conv.shape().fBundleE, 4);
  EXPECT_EQ(conv.shape().kernelSpacingE.xE, 1);
  // Without "conv step": (1, 1) in the float layer, (0, 0) in the int8 one.
  vin_BundledConvPoolFwdLayer floatPool;
  ebs_readText(floatPool, "vin_BundledConvPoolFwdLayer 1.00 { f bundle = 2 }");
  EXPECT_EQ(floatPool.shape().convStepE.xE, 1);
  EXPECT_EQ(floatPool.shape().convStepE.yE, 1);
  vin_BundledConvPoolInt8Layer int8Pool;
  ebs_readText(int8Pool, "vin_BundledConvPoolInt8Layer 1.00 { f bundle = 2 }");
  EXPECT_EQ(int8Pool.shape().convStepE.xE, 0);
  // The bundle read in is also what the accessor reports.
  EXPECT_EQ(int8Pool.fBundle(), 2);
  // "steps" is read after "step" or "r area"; before "step" the key "step"
  // takes its beginning.
  vin_BundledMaxPoolLayer max;
  ebs_readText(max,
               "vin_BundledMaxPoolLayer 1.00 { step = ( 1, 1 ) steps = vin_ImageSize 1.00 { "
               "w = 0 h = 3 } }");
  EXPECT_EQ(max.shape().stepsE.hE, 3);
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(max,
                             "vin_BundledMaxPoolLayer 1.00 { steps = vin_ImageSize 1.00 { "
                             "w = 0 h = 3 } step = ( 1, 1 ) }");
              }),
              HasSubstr("expected '='"));
  // An unknown key ends the block early, so the reader then expects the closing brace.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(conv, "vin_BundledConvLayer 1.00 { size = 1 }"); }),
              HasSubstr("'}' expected"));

  // Equality by class; assignment takes the own class only.
  EXPECT_EQ(ebs_errorOf([&] { conv = vin_BundledConvInt8Layer(); }),
            "ert_Error ebs_Object& vin_BundledConvLayer::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_BundledConvInt8Layer&' into 'vin_BundledConvLayer&'");
  // Through a vin_Int8Net reference the assignment still reaches the conv-pool layer's class test.
  vin_Int8Net& net = int8Pool;
  EXPECT_THAT(ebs_errorOf([&] { net = vin_BundledMaxPoolInt8Layer(); }),
              HasSubstr("cannot convert class 'vin_BundledMaxPoolInt8Layer&' into "
                        "'vin_BundledConvPoolInt8Layer&'"));
  // Built from an ebs_Object, it chooses its path as in init.
  vin_BundledConvInt8Layer copy(*layers[1]);
  EXPECT_EQ(copy.fwdVariant(), vin_CONV_SSE02);
  copy.free();
  EXPECT_EQ(copy.weightArr().size(), 0);
  // free releases the 4 int8 weight maps, while the widened array keeps its 32 entries (4 maps of
  // 2 * 2 * 2).
  EXPECT_EQ(copy.shortWeightArr().size(), 32);
}

TEST_F(BundledLayersTest, BadRecordsAreRefused) {
  const std::vector<ebs_ObjectPtr> layers = layersOfEveryClass();
  // The r area text of layers[0]: 4 result channels times 2 positions in one row.
  const std::string area = "r area =           vin_ImageSize 1.00\n\t{\n\t\tw = 8\n\t\th = 1";
  // Each edit replaces one text with another in the written record and names the error it must
  // raise. The field area (6, 2) here is 2 * (1 + 1 + 1) wide and 2 high. The overflows: 2 * 2^30
  // = 2^31 and 2 * 2e9 = 4e9 exceed int32, and so do 2 * 2 * 6e8 = 2.4e9 window elements.
  ebs_expectEditsRefused(
      *layers[0],
      {{"r bundle =         4", "r bundle =         5", "4 weight maps for r bundle 5"},
       {"kernel size =      vin_ImageSize 1.00\n\t{\n\t\tw = 2",
        "kernel size =      vin_ImageSize 1.00\n\t{\n\t\tw = 3",
        "weight map 0 holds 8 elements, the window 12"},
       {"f bundle =         2", "f bundle =         -2", "f bundle -2 is negative"},
       {"step =             ( 1, 1 )", "step =             ( 1, -1 )", "step (1,-1) is negative"},
       {area, "r area =           vin_ImageSize 1.00\n\t{\n\t\tw = 7\n\t\th = 1",
        "r area (7,1) does not hold the block of (8,1) elements written"},
       // f area (6, 2) backs at most 4 x 12 result elements.
       {area, "r area =           vin_ImageSize 1.00\n\t{\n\t\tw = 8\n\t\th = 7",
        "r area (8,7) holds more than 4 times the elements of f area (6,2)"},
       {"step =             ( 1, 1 )", "step =             ( 1073741824, 1 )",
        "the window step of f bundle 2 and step 1073741824 exceeds the int32 range"},
       {"kernel size =      vin_ImageSize 1.00\n\t{\n\t\tw = 2",
        "kernel size =      vin_ImageSize 1.00\n\t{\n\t\tw = 2000000000",
        "the window of f bundle 2 and kernel size (2000000000,2) exceeds the int32 range"},
       {"kernel size =      vin_ImageSize 1.00\n\t{\n\t\tw = 2\n\t\th = 2",
        "kernel size =      vin_ImageSize 1.00\n\t{\n\t\tw = 2\n\t\th = 600000000",
        "the window of f bundle 2 and kernel size (2,600000000) exceeds the int32 range"}});
  // With weight exponent 25, the largest shift is -5 + 30 - 25 = 0, reached at input exponent -30.
  ebs_expectEditsRefused(
      *layers[1],
      {{"exp =    -6", "exp =    25",
        "weight map 1 at exponent 25 leaves no shift of at least 1 for r exp -5 with "
        "any input exponent in [-30, 0]"},
       {"r bundle =         4", "r bundle =         5", "4 weight maps for r bundle 5"}});
  // Two pool steps of 4 channels need 8 elements, but the r area holds 4.
  ebs_expectEditsRefused(*layers[3],
                         {{"pool steps =       vin_ImageSize 1.00\n\t{\n\t\tw = 1",
                           "pool steps =       vin_ImageSize 1.00\n\t{\n\t\tw = 2",
                           "r area (4,1) does not hold the block of (8,1) elements written"},
                          {"conv step =        ( 2, 1 )", "conv step =        ( -2, 1 )",
                           "conv step (-2,1) is negative"}});
  // The factor is 1 for max pooling: 2 * 5 = 10 elements exceed the field area's 4 * 2 = 8.
  ebs_expectEditsRefused(
      *layers[5],
      {{"r area =    vin_ImageSize 1.00\n\t{\n\t\tw = 2\n\t\th = 1",
        "r area =    vin_ImageSize 1.00\n\t{\n\t\tw = 2\n\t\th = 5",
        "r area (2,5) holds more than 1 times the elements of f area (4,2)"},
       {"pool area = vin_ImageSize 1.00\n\t{\n\t\tw = 2",
        "pool area = vin_ImageSize 1.00\n\t{\n\t\tw = -2", "pool area (-2,2) is negative"}});
  // A record cut anywhere inside its weights is an error, not a crash.
  for (size_t i : {1u, 3u}) {
    const std::string record = ebs_recordOf(*layers[i], esm_IO_BINARY);
    // Cuts of 1, 14 and 27 bytes from the end of each binary record.
    for (size_t cut = 1; cut <= 40; cut += 13) {
      ebs_ObjectPtr target;
      // A fresh object of the same class to read the cut record into.
      target.adopt(layers[i]->pid().create());
      EXPECT_NE(ebs_errorOf([&] {
                  ebs_readRecord(*target, record.substr(0, record.size() - cut), esm_IO_BINARY);
                }),
                "no error");
    }
  }
}

TEST_F(BundledLayersTest, NetworksRefuseInputsSmallerThanTheirFieldArea) {
  // The input bounds the maps a network asks for: a field area larger than
  // the input is refused before any map is made.
  vin_RlinActLayer huge;
  // A field area of 1.6e9 elements, far larger than the 2 x 2 inputs below.
  huge.init(vin_ImageSize(40000, 40000));
  vin_NetStack net;
  net.addLayer(huge);
  net.addLayer(huge);
  vin_Image result(1, 1, 0.0f);
  EXPECT_EQ(ebs_errorOf([&] { net.fwdMap(vin_Image(2, 2, 0.0f), result); }),
            "ert_Error void vin_NetStack::fwdMap( const vin_Offset& fOffA, const vin_Offset& "
            "rOffA, const vin_Image& fImgA, vin_Image& rImgA ) const:\noffset (0,0) and area "
            "(40000,40000) does not fit into image (2,2)");
  // A single layer's activity refuses the small input the same way.
  EXPECT_THAT(ebs_errorOf([&] { huge.activity(vin_Image(2, 2, 0.0f)); }),
              HasSubstr("float vin_Net::activity( const vin_Image& fImgA ) const:\noffset (0,0) "
                        "and area (40000,40000) does not fit into image (2,2)"));
  vin_Int8NetStack bytes;
  vin_RlinActInt8Layer hugeBytes;
  hugeBytes.init(vin_ImageSize(40000, 40000));
  bytes.addLayer(hugeBytes);
  bytes.addLayer(hugeBytes);
  vin_Int8Image out(vin_ImageSize(1, 1), 0, 0);
  ebs_ObjectStack stack;
  EXPECT_THAT(ebs_errorOf([&] { bytes.fwdMap(vin_int8Map(2, 2, 0, {}), out, stack); }),
              HasSubstr("vin_Int8NetStack::fwdMap"));
  // The failed int8 pass leaves nothing on the stack.
  EXPECT_EQ(stack.size(), 0);
}

}  // namespace
}  // namespace bundled_layers_test
