// The network interfaces and the layer stacks: chained forward maps, the
// scratch maps of the int8 stack, areas, activities, vector maps,
// conversion to int8 and the stack records.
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

namespace networks_test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// vin_init runs once before the first test of the suite.
class NetworksTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vin_init(); }
};

// Default-constructs a layer and gives it its area through init, so fArea and rArea below read
// that size.
template <class Layer>
Layer areaLayer(int32 wA, int32 hA) {
  Layer layer;
  layer.init(vin_ImageSize(wA, hA));
  return layer;
}

// A fully connected layer of one output from wA x 1 inputs.
vin_FullLayer sumLayer(int32 wA, float weightA) {
  // One weight image of wA x 1, every element weightA, so the single output is weightA times the
  // sum of the inputs.
  vin_ImageArr weights;
  weights.size(1, false);
  weights[0] = vin_Image(wA, 1, weightA);
  vin_FullLayer layer;
  // The last argument, -6, is the value the int8 trace below calls the weight exponent of this
  // layer.
  layer.init(vin_ImageSize(wA, 1), vin_ImageSize(1, 1), weights, -6);
  return layer;
}

TEST_F(NetworksTest, EmptyAndOneLayerStacks) {
  vin_NetStack empty;
  vin_Image result = vin_floatMap(2, 1, {4, 5});
  // An empty stack writes nothing: the result keeps 4, 5.
  empty.fwdMap(vin_floatMap(2, 1, {-1, -1}), result);
  EXPECT_THAT(vin_valuesOf(result), ElementsAre(4, 5));
  EXPECT_EQ(ebs_errorOf([&] { empty.fArea(); }),
            "ert_Error const vin_ImageSize& vin_NetStack::fArea() const:\nnetwork is empty");
  EXPECT_THAT(ebs_errorOf([&] { empty.rArea(); }), HasSubstr("vin_NetStack::rArea"));
  EXPECT_EQ(empty.minWeight(), 0);
  EXPECT_EQ(empty.maxWeight(), 0);
  EXPECT_FALSE(empty.hasNan());
  vin_Int8NetStack emptyBytes;
  vin_Int8Image bytes = vin_int8Map(1, 1, 2, {3});
  ebs_ObjectStack stack;
  // The empty int8 stack keeps both the values and the exponent 2 of its result, although the
  // input's exponent is 0.
  emptyBytes.fwdMap(vin_int8Map(1, 1, 0, {1}), bytes, stack);
  EXPECT_THAT(vin_valuesOf(bytes), ElementsAre(3));
  EXPECT_EQ(bytes.expE, 2);
  EXPECT_EQ(ebs_errorOf([&] { emptyBytes.rArea(); }),
            "ert_Error const vin_ImageSize& vin_Int8NetStack::rArea() const:\nnetwork is empty");

  // One layer: the stack passes both offsets on.
  vin_Image input = vin_floatMap(3, 2, {1, -2, 3, -4, 5, -6});
  vin_NetStack one;
  one.addLayer(areaLayer<vin_RlinActLayer>(2, 1));
  vin_Image byStack(3, 2, 9.0f);
  vin_Image byLayer(3, 2, 9.0f);
  // The field offset (1,1) reads 5 and -6 from row 1; rectification gives 5 and 0, written at
  // (0,1) and (1,1) of the result, while the other cells keep 9.
  one.fwdMap(vin_Offset(1, 1), vin_Offset(0, 1), input, byStack);
  one.layer(0).fwdMap(vin_Offset(1, 1), vin_Offset(0, 1), input, byLayer);
  EXPECT_THAT(vin_valuesOf(byStack), ElementsAre(9, 9, 9, 5, 0, 9));
  EXPECT_TRUE(byStack == byLayer);
  vin_Int8NetStack oneBytes;
  oneBytes.addLayer(areaLayer<vin_ClinActInt8Layer>(1, 1));
  bytes = vin_int8Map(2, 1, 0, {7, 7});
  // Offset (1,0) reads 100 at exponent -6 (1.5625); clipping gives 64 at -6, which is 1.0, written
  // in column 1. The stack stays empty.
  oneBytes.fwdMap(vin_Offset(1, 0), vin_Offset(1, 0), vin_int8Map(2, 1, -6, {0, 100}), bytes, stack);
  EXPECT_THAT(vin_valuesOf(bytes), ElementsAre(7, 64));
  EXPECT_EQ(bytes.expE, -6);
  EXPECT_EQ(stack.size(), 0);
}

TEST_F(NetworksTest, StacksChainTheirLayers) {
  // tanh, then the sum of the three results times 1.5, then clipping.
  vin_NetStack net;
  net.addLayer(areaLayer<vin_TanhLayer>(3, 1));
  net.addLayer(sumLayer(3, 1.5f));
  net.addLayer(areaLayer<vin_ClinActLayer>(1, 1));
  // fArea is the first layer's field area and rArea is the last layer's result area.
  EXPECT_TRUE(net.fArea().sameSize(vin_ImageSize(3, 1)));
  EXPECT_TRUE(net.rArea().sameSize(vin_ImageSize(1, 1)));
  EXPECT_EQ(net.maxWeight(), 1.5);
  EXPECT_EQ(net.minWeight(), 0);
  EXPECT_FLOAT_EQ(net.activity(vin_floatMap(3, 1, {0.1f, -0.2f, 0.3f})),
                  1.5f * (std::tanh(0.1f) - std::tanh(0.2f) + std::tanh(0.3f)));
  // 1.5 * 3 * tanh(1) is about 3.4, which the final layer clips to 1.
  EXPECT_EQ(net.activity(vin_floatMap(3, 1, {1, 1, 1})), 1);

  // The vector form: fArea's elements in, rArea's out.
  ets_FloatVec in;
  in.size(3, false);
  in[0] = 0.5f;
  in[1] = 0.5f;
  in[2] = -0.5f;
  // The tanh values of 0.5 and -0.5 cancel, leaving 1.5 * tanh(0.5) = 0.69, below the clip.
  ets_FloatVec out = net.map(in);
  ASSERT_EQ(out.size(), 1);
  EXPECT_FLOAT_EQ(out[0], 1.5f * std::tanh(0.5f));
  // Keeps the first two elements, one short of the 3 x 1 field area, so map throws from
  // refFromVec.
  in.size(2, true);
  EXPECT_EQ(ebs_errorOf([&] { net.map(in); }),
            "ert_Error vin_Image& vin_Image::refFromVec( int32 wA, int32 hA, const ets_FloatVec& "
            "vecA ):\n vector size (2) differs from required size (3x1)");

  // The int8 twin alternates two scratch maps on the caller's stack, which
  // it leaves as it found it.
  ebs_ObjectRef twinRef = net.convertToInt8();
  const vin_Int8NetStack& twin = dynamic_cast<const vin_Int8NetStack&>(*twinRef.ptr());
  ASSERT_EQ(twin.layers(), 3);
  EXPECT_EQ(twin.layer(0).pid().id(), 0x43201Fu);
  EXPECT_EQ(twin.layer(1).pid().id(), 0x43201Cu);
  EXPECT_EQ(twin.layer(2).pid().id(), 0x43201Bu);
  ebs_ObjectStack stack;
  // One entry pushed beforehand shows that the forward map pops whatever it pushes.
  stack.push(vin_classIdArrG[1]);
  vin_Int8Image result(vin_ImageSize(1, 1), 0, 0);
  // tanh: 96, 96, -96 at -7 (0.75 each); sum 96 * 1.5 at weight -6 and
  // input -7 into -6: (96 * 96 + 64) >> 7 = 72, clipped to 64.
  twin.fwdMap(vin_int8Map(3, 1, -7, {127, 127, -127}), result, stack);
  EXPECT_EQ(result.expE, -6);
  EXPECT_THAT(vin_valuesOf(result), ElementsAre(64));
  EXPECT_EQ(stack.size(), 1);
  // Three slots remain, and the second call keeps the count at 3, so its scratch maps reuse the
  // same slots.
  EXPECT_EQ(stack.slots().size(), 3);
  twin.fwdMap(vin_int8Map(3, 1, -7, {10, -10, 0}), result, stack);
  // tanh(10/128) and tanh(-10/128) cancel and tanh(0) is 0, so the sum is 0 and the clipped result
  // is 0.
  EXPECT_THAT(vin_valuesOf(result), ElementsAre(0));
  EXPECT_EQ(stack.slots().size(), 3);
  stack.pop();

  // A result of 64 at exponent -7 is the activity 0.5.
  vin_Int8NetStack pass;
  pass.addLayer(areaLayer<vin_RlinActInt8Layer>(1, 1));
  pass.addLayer(areaLayer<vin_RlinActInt8Layer>(1, 1));
  // Both rectifying layers pass 64 unchanged; 64 * 2^-7 = 0.5.
  EXPECT_EQ(pass.activity(vin_int8Map(1, 1, -7, {64})), 0.5f);
  // A default-constructed layer has a 0 x 0 result area, so activity has no element to read.
  EXPECT_EQ(ebs_errorOf([] { vin_RlinActInt8Layer().activity(vin_Int8Image()); }),
            "ert_Error float vin_Int8Net::activity( const vin_Int8Image& fImgA ) const:\nthe "
            "result area (0,0) holds no element");

  // A single layer without an int8 form makes the whole conversion fail, naming that layer's
  // class.
  net.addLayer(vin_BiasedFermiLayer());
  EXPECT_EQ(ebs_errorOf([&] { net.convertToInt8(); }),
            "ert_Error ebs_ObjectRef vin_Net::convertToInt8() const:\nfunction is not available "
            "in vin_BiasedFermiLayer");
}

TEST_F(NetworksTest, StackRecordsHoldCheckedLayerLists) {
  vin_NetStack net;
  net.addLayer(areaLayer<vin_TanhLayer>(2, 1));
  net.addLayer(areaLayer<vin_RlinActLayer>(2, 1));
  std::string text = ebs_recordOf(net, esm_IO_ASCII);
  EXPECT_EQ(text.substr(0, 61), "vin_NetStack 1.00\n{\n\tlayer arr = ebs_ObjectArr size = 2\n\tebs_");
  ebs_ObjectPtr back = ebs_expectRoundTrip(net);
  EXPECT_EQ(dynamic_cast<vin_NetStack&>(*back).layer(1).pid().id(), 0x43200Fu);
  ebs_expectRoundTrip(*net.convertToInt8().ptr());

  // The short form lists the layers between braces.
  vin_NetStack read;
  // The short form gives the layer records straight inside the braces without the layer arr key;
  // it is read into the same layers and writes back the long form.
  ebs_readText(read, "vin_NetStack 1.00 { " + ebs_recordOf(net.layer(0), esm_IO_ASCII) +
                         ebs_recordOf(net.layer(1), esm_IO_ASCII) + "}");
  EXPECT_EQ(ebs_recordOf(read, esm_IO_ASCII), text);
  EXPECT_TRUE(read == vin_NetStack());
  EXPECT_FALSE(vin_Int8NetStack() == read);

  // Empty entries, layers of the other kind and layers that do not fit the
  // result before them are refused; the stack keeps its layers.
  ebs_expectEditsRefused(net, {{"vin_RlinActLayer", "vin_RlinActInt8Layer",
                                "layer 1 of class 'vin_RlinActInt8Layer' is not a vin_Net"},
                               {"w = 2", "w = 1",
                                "field area (2,1) of layer 1 does not fit into result area (1,1) "
                                "of layer 0"}});
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readText(read, "vin_NetStack 1.00 { layer arr = ebs_ObjectArr size = 1 "
                                 "ebs_ObjectRef to NULL }");
            }),
            "ert_Error esm_InStream& vin_NetStack::read( esm_InStream& inA ):\nlayer 0 is empty");
  // The refused read leaves the two layers read earlier in place.
  EXPECT_EQ(read.layers(), 2);
  vin_Int8NetStack bytes;
  EXPECT_THAT(ebs_errorOf([&] {
                // A float layer inside an int8 stack is refused with its index and class.
                ebs_readText(bytes, "vin_Int8NetStack 1.00 { layer arr = ebs_ObjectArr size = 1 " +
                                        ebs_textOf(ebs_ObjectRef(net.layer(0))) + "}");
              }),
              HasSubstr("layer 0 of class 'vin_TanhLayer' is not a vin_Int8Net"));
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(bytes, "vin_Int8NetStack 1.00 { layers }"); }),
              HasSubstr("'}' expected"));
  // Neither refused read adds a layer.
  EXPECT_EQ(bytes.layers(), 0);

  // Assignment copies the layers; other classes are refused.
  vin_NetStack copy;
  copy = static_cast<const ebs_Object&>(net);
  EXPECT_EQ(copy.layers(), 2);
  // Distinct addresses show the assignment copied each layer rather than sharing it.
  EXPECT_NE(&copy.layer(0), &net.layer(0));
  EXPECT_EQ(ebs_errorOf([&] { copy = vin_TanhLayer(); }),
            "ert_Error ebs_Object& vin_NetStack::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vin_TanhLayer&' into 'vin_NetStack&'");
  // free drops every layer.
  copy.free();
  EXPECT_EQ(copy.layers(), 0);
}

}  // namespace
}  // namespace networks_test
