// The graph byte form against bytes worked out by hand, and the reference
// distance.
#include "vision/zendrik_legacy/vpt/GraphCodec.h"

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vpi/Codec.h"

namespace {

std::vector<int> graphBytes(const ebs_ByteArr& arrA) {
  std::vector<int> values;
  for (int32 i = 0; i < arrA.size(); ++i) values.push_back(arrA[i]);
  return values;
}

egp_SpatialGraph graphWith(std::vector<std::pair<int32, ets_Float3DVec>> nodesA) {
  egp_SpatialGraph graph;
  graph.principalMat(ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1));
  for (size_t i = 0; i < nodesA.size(); ++i) {
    graph.addNode();
    graph.id(static_cast<int32>(i), nodesA[i].first);
    graph.position(static_cast<int32>(i), nodesA[i].second);
  }
  return graph;
}

class VptGraphCodecTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { egp_init(); }
};

const char* const kEncode =
    "ert_Error void vpt_graphEncode( const egp_SpatialGraph& graphA, ebs_ByteArr& outA ):\n";

TEST_F(VptGraphCodecTest, EmptyGraphAsWorkedOutByHand) {
  egp_SpatialGraph graph = graphWith({});
  // n, then the 9 matrix values in four planes: the diagonal 65536 has
  // byte 2 = 0x81 after the offset.
  std::vector<int> form(22, 0x80);
  // The first 22 bytes cover n and byte planes 0 and 1 of the nine matrix values, all 0x80 because
  // the offset form of 0 is 0x80808080. The diagonal 65536 becomes 0x80818080, so its plane-2 byte
  // is 0x81.
  for (int v : {0x81, 0x80, 0x80, 0x80, 0x81, 0x80, 0x80, 0x80, 0x81}) form.push_back(v);
  form.insert(form.end(), 9, 0x80);
  ebs_ByteArr stored = vpt_graphEncode(graph);
  EXPECT_EQ(graphBytes(vpi_rlDecode(stored)), form);
  // The run-length coded form, fixed byte for byte.
  EXPECT_EQ(graphBytes(stored),
            (std::vector<int>{0x28, 0, 0, 0,    0,    0, 0x15, 0x80, 0x81, 0,    2, 0x80,
                              0x81, 0, 2, 0x80, 0x81, 0, 8,    0x80, 3,    0x14, 0, 0}));
  egp_SpatialGraph back = vpt_graphDecode(stored);
  EXPECT_EQ(back.numberOfNodes(), 0);
  EXPECT_EQ(back.principalMat().a22E, 1.0f);
  EXPECT_EQ(back.principalMat().a12E, 0.0f);
}

TEST_F(VptGraphCodecTest, NodesAreStoredScaledAndBytePlanar) {
  egp_SpatialGraph graph = graphWith({{7, ets_Float3DVec(1.5f, -2.25f, 0.004f)},
                                      {-3, ets_Float3DVec(-1.5f, 8388607.0f, -0.004f)}});
  graph.groupBF(1, ebs_BitField(0x5u));
  // 1.5 / 65536 rounds to 2, 2.5 / 65536 to 2 (ties to even).
  graph.principalMat(ets_Float3DMat(1.5f / 65536, 2.5f / 65536, -1, 0, 1, 0, 0, 0, 0.5f));
  // 1.5 and 2.5 times 65536 both round to 2 under ties to even. The entries -1 and 0.5 become
  // -65536 and 32768.
  ebs_ByteArr form = vpi_rlDecode(vpt_graphEncode(graph));
  ASSERT_EQ(form.size(), 80);
  // Stride 5 · 2 + 9 = 19 for two nodes, so the form is 20 · 2 + 40 = 80 bytes.
  const int32 stride = 19;
  auto value = [&](int32 cA) { return vpi_int32Decode(form.arrPtr() + 4 + cA, stride); };
  EXPECT_EQ(vpi_int32Decode(form.arrPtr(), 1), 2);
  EXPECT_EQ(value(0), 2);
  EXPECT_EQ(value(1), 2);
  EXPECT_EQ(value(2), -65536);
  EXPECT_EQ(value(8), 32768);
  EXPECT_EQ(value(9), 384);  // x of node 0: 1.5 · 256
  EXPECT_EQ(value(10), -384);
  // y of node 0 is -2.25 · 256 = -576. y of node 1 is 8388607 · 256 = 2147483392, just inside
  // int32.
  EXPECT_EQ(value(11), -576);
  EXPECT_EQ(value(12), 2147483392);
  EXPECT_EQ(value(13), 1);  // z 0.004 · 256 = 1.024, truncated
  EXPECT_EQ(value(14), -1);
  EXPECT_EQ(value(15), 7);
  EXPECT_EQ(value(16), -3);
  EXPECT_EQ(value(17), 0);  // group bits without bit 31
  EXPECT_EQ(value(18), 5);
  // x = 1.5 + 0x80808080 = 0x80808200: bytes 00 82 80 80 a plane apart.
  EXPECT_EQ(form[4 + 9], 0x00);
  EXPECT_EQ(form[4 + 9 + stride], 0x82);
  EXPECT_EQ(form[4 + 9 + 2 * stride], 0x80);

  egp_SpatialGraph back = vpt_graphDecode(vpt_graphEncode(graph));
  ASSERT_EQ(back.numberOfNodes(), 2);
  EXPECT_EQ(back.position(0).xE, 1.5f);
  EXPECT_EQ(back.position(0).yE, -2.25f);
  // z comes back as 1 / 256 because encoding truncated 1.024 to 1.
  EXPECT_EQ(back.position(0).zE, 0.00390625f);
  EXPECT_EQ(back.position(1).yE, 8388607.0f);
  EXPECT_EQ(back.id(1), -3);
  // Decoding sets bit 31 of every group field, so node 1's 0x5 comes back as 0x80000005.
  EXPECT_EQ(back.groupBF(0).bits(), 0x80000000u);
  EXPECT_EQ(back.groupBF(1).bits(), 0x80000005u);
  EXPECT_EQ(back.principalMat().a11E, 2.0f / 65536);
  EXPECT_EQ(back.principalMat().a13E, -1.0f);
  EXPECT_EQ(back.numberOfEdges(), 0);
}

TEST_F(VptGraphCodecTest, UnrepresentableGraphsAndCorruptFormsAreRefused) {
  egp_SpatialGraph edged = graphWith({{0, ets_Float3DVec(0, 0, 0)}, {1, ets_Float3DVec(1, 0, 0)}});
  edged.connect(0, 1);
  EXPECT_EQ(ebs_errorOf([&] { vpt_graphEncode(edged); }),
            std::string(kEncode) + "graph has edges; encoding of edges not implementd");
  // 8388608 · 256 = 2^31, one past the int32 maximum.
  egp_SpatialGraph far = graphWith({{0, ets_Float3DVec(8388608.0f, 0, 0)}});
  EXPECT_EQ(ebs_errorOf([&] { vpt_graphEncode(far); }),
            std::string(kEncode) + "graph value 2.14748e+09 does not fit the graph byte form");
  far.position(0, ets_Float3DVec(0, 0, NAN));
  EXPECT_THROW(vpt_graphEncode(far), ert_Error);
  far = graphWith({});
  far.principalMat(ets_Float3DMat(40000, 0, 0, 0, 1, 0, 0, 0, 1));
  EXPECT_THROW(vpt_graphEncode(far), ert_Error);

  const std::string mismatch =
      "ert_Error ebs_ByteArr vpt_graphDecode( const egp_SpatialGraph& graphA ):\nsize mismatch";
  ebs_ByteArr form = vpi_rlDecode(vpt_graphEncode(graphWith({})));
  // Sizes 39 and 41 do not match the 40 bytes required for n = 0. Size 3 leaves no room for the
  // count, which is then read as -1.
  for (int32 size : {39, 41, 3}) {
    ebs_ByteArr changed = form;
    changed.size(size, true);
    for (int32 i = form.size(); i < size; ++i) changed[i] = 0x80;
    EXPECT_EQ(ebs_errorOf([&] { vpt_graphDecode(vpi_rlEncode(changed)); }), mismatch);
  }
  // A count of -1 in an otherwise valid 40-byte form is also a size mismatch.
  vpi_int32Encode(-1, form.arrPtr(), 1);
  EXPECT_EQ(ebs_errorOf([&] { vpt_graphDecode(vpi_rlEncode(form)); }), mismatch);
  ebs_ByteArr corrupt = vpt_graphEncode(graphWith({}));
  // Changing a byte near the end of the run-length stream makes vpi_rlDecode report a checksum
  // error before the graph is read.
  corrupt[corrupt.size() - 4] ^= 1;
  EXPECT_NE(ebs_errorOf([&] { vpt_graphDecode(corrupt); }).find("checksum error"),
            std::string::npos);
}

TEST_F(VptGraphCodecTest, ReferenceDistanceOfNodesZeroAndOne) {
  // With only one of ids 0 and 1 present, the result is -1.
  EXPECT_EQ(vpt_refDistance3D(graphWith({{0, ets_Float3DVec(0, 0, 0)}})), -1.0f);
  EXPECT_EQ(vpt_refDistance3D(graphWith({{1, ets_Float3DVec(0, 0, 0)}})), -1.0f);
  // (4, 6, 15) - (1, 2, 3) = (3, 4, 12), whose length is 13. In the next case, (3, 4, 0) against
  // (0, 0, 0) gives 5.
  EXPECT_EQ(
      vpt_refDistance3D(graphWith({{1, ets_Float3DVec(1, 2, 3)}, {0, ets_Float3DVec(4, 6, 15)}})),
      13.0f);
  // A repeat seen before the other id replaces the first; later ones do not.
  EXPECT_EQ(vpt_refDistance3D(graphWith({{0, ets_Float3DVec(9, 9, 9)},
                                         {0, ets_Float3DVec(3, 4, 0)},
                                         {1, ets_Float3DVec(0, 0, 0)},
                                         {0, ets_Float3DVec(7, 7, 7)}})),
            5.0f);
  uint8 a[4];
  uint8 b[4];
  vpt_floatEncode(-2.5f, a, 1);
  vpi_floatEncode(-2.5f, b, 1);
  EXPECT_EQ(std::vector<int>(a, a + 4), std::vector<int>(b, b + 4));
  // The wrapper gives the same bytes as vpi_floatEncode, and -2.5 decodes as -2.
  EXPECT_EQ(vpt_floatDecode(a, 1), -2.0f);
}

}  // namespace
