// The scaled pre-cue and its creator: the three crop methods against crops
// worked out here, the roll, the refusals, the hash and the records (typed
// by hand where the layout is fixed).
#include "vision/zendrik_legacy/vpt/SclPreCue.h"

#include <cmath>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/vpt/ClassRegistry.h"
#include "vision/zendrik_legacy/vpt/JpvPreCue.h"

namespace vpt_scl_pre_cue_test {

class SclPreCueTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vpt_init(); }
};

const std::string kCreate =
    "ert_Error void vpt_SclPreCueCreator::createPreCue( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, int32 idA, evc_PreCue& preCueA ) const:\n";

// A flat reference: eyes (ids 0, 1) two units apart about the origin, two
// nodes above and below; the centre is the origin.
egp_SpatialGraph reference() {
  return egp_testGraph({{0, -1, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}, {3, 0, -1, 0}});
}

// The reference scaled by sA, turned by degreesA in the image plane and
// centred at (xA, yA).
egp_SpatialGraph face(float sA, double degreesA, float xA, float yA) {
  egp_SpatialGraph graph = reference();
  const double angle = degreesA * 3.14159265358979323846 / 180.0;
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    const ets_Float3DVec p = graph.position(i);
    graph.position(i) = ets_Float3DVec(
        static_cast<float>(sA * (std::cos(angle) * p.xE - std::sin(angle) * p.yE) + xA),
        static_cast<float>(sA * (std::sin(angle) * p.xE + std::cos(angle) * p.yE) + yA), sA * p.zE);
  }
  return graph;
}

uint8 pattern(int32 xA, int32 yA) { return static_cast<uint8>((xA * 7 + yA * 13) % 256); }

eim_ByteImage patternImage(int32 widthA, int32 heightA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) image.pixels()[y * widthA + x] = pattern(x, y);
  }
  return image;
}

// Reference distance 10 crop pixels: k = 0.2 graph units per crop pixel,
// so a face of scale s has s / 5 image pixels per crop pixel.
vpt_SclPreCueCreator creator(float sclThrA, float widthA = 20, float heightA = 30) {
  vpt_SclPreCueCreator result;
  result.refGraphE = reference();
  result.refDistanceE = 10;
  result.refWidthE = widthA;
  result.refHeightE = heightA;
  result.sclThrE = sclThrA;
  return result;
}

void expectNear(const ets_Float3DVec& aA, float xA, float yA, float zA, float tolA = 1e-3f) {
  EXPECT_NEAR(aA.xE, xA, tolA);
  EXPECT_NEAR(aA.yE, yA, tolA);
  EXPECT_NEAR(aA.zE, zA, tolA);
}

TEST_F(SclPreCueTest, LargeFacesAreBoxMeaned) {
  // Scale 3.7 (face scale 18.5) with scl thr 2: 3 x 3 box means of the
  // cut-out. W * scale = 74, H * scale = 111 about (100.3, 90.4): x from 63
  // to 138 (75 pixels), y from 34 to 146 (112, lowered to 111).
  const eim_ByteImage image = patternImage(200, 200);
  const egp_SpatialGraph graph = face(18.5f, 0, 100.3f, 90.4f);
  vpt_SclPreCue preCue;
  creator(2).createPreCue(image, graph, 5, preCue);
  ASSERT_EQ(preCue.imageE.width(), 25);
  ASSERT_EQ(preCue.imageE.height(), 37);
  for (int32 y = 0; y < 37; ++y) {
    for (int32 x = 0; x < 25; ++x) {
      int32 sum = 0;
      for (int32 j = 0; j < 3; ++j) {
        for (int32 i = 0; i < 3; ++i) sum += pattern(63 + 3 * x + i, 34 + 3 * y + j);
      }
      ASSERT_EQ(preCue.imageE.pixels()[y * 25 + x], std::lround(sum / 9.0)) << x << " " << y;
    }
  }
  for (int32 i = 0; i < graph.numberOfNodes(); ++i) {
    const ets_Float3DVec p = graph.position(i);
    expectNear(preCue.graphE.position(i), (p.xE - 63) / 3, (p.yE - 34) / 3, p.zE / 3);
  }
  EXPECT_EQ(preCue.id(), 5);
}

TEST_F(SclPreCueTest, SmallFacesAreCutOutAndOthersWarped) {
  const eim_ByteImage image = patternImage(120, 100);
  // Scale 0.5 with scl thr 1: the 10 x 15 section about (30.2, 40.6), from
  // (25, 33) to (36, 49) exclusive.
  const egp_SpatialGraph small = face(2.5f, 0, 30.2f, 40.6f);
  vpt_SclPreCue cut;
  creator(1).createPreCue(image, small, 1, cut);
  ASSERT_EQ(cut.imageE.width(), 11);
  ASSERT_EQ(cut.imageE.height(), 16);
  EXPECT_EQ(cut.imageE.pixels()[0], pattern(25, 33));
  EXPECT_EQ(cut.imageE.pixels()[16 * 11 - 1], pattern(35, 48));
  expectNear(cut.graphE.position(0), 30.2f - 2.5f - 25, 40.6f - 33, 0);
  // Near the left edge the section is clipped and the shift follows it.
  vpt_SclPreCue clipped;
  creator(1).createPreCue(image, face(2.5f, 0, 3.2f, 40.6f), 1, clipped);
  EXPECT_EQ(clipped.imageE.width(), 9);
  expectNear(clipped.graphE.position(1), 3.2f + 2.5f, 40.6f - 33, 0);

  // scl thr 0 always warps: a ref width x ref height crop, the face centre
  // in its middle, the graph scaled by 1 / scale about it.
  for (float s : {2.5f, 10.0f}) {
    vpt_SclPreCue warped;
    creator(0).createPreCue(image, face(s, 0, 60, 50), 1, warped);
    EXPECT_EQ(warped.imageE.width(), 20) << s;
    EXPECT_EQ(warped.imageE.height(), 30) << s;
    expectNear(warped.graphE.position(1), 10 + 5, 15, 0);
    expectNear(warped.graphE.position(2), 10, 15 + 5, 0);
  }
  // A uniform image stays uniform through the warp.
  eim_ByteImage flat(120, 100, false);
  flat.init(77);
  vpt_SclPreCue warped;
  creator(0).createPreCue(flat, face(10, 0, 60, 50), 1, warped);
  for (int32 i = 0; i < warped.imageE.size(); ++i) ASSERT_EQ(warped.imageE.pixels()[i], 77);
  // A segmented image gives its luminance.
  const eim_SegmLCByteImage segmented(image, eim_UVByteImage(120, 100, false));
  vpt_SclPreCue fromSegmented;
  creator(1).createPreCue(segmented, small, 1, fromSegmented);
  EXPECT_EQ(fromSegmented.imageE.pixels()[0], pattern(25, 33));
}

TEST_F(SclPreCueTest, ARollOfNinetyDegreesExchangesTheSides) {
  const eim_ByteImage image = patternImage(120, 100);
  vpt_SclPreCue upright;
  vpt_SclPreCue rolled;
  creator(0, 20, 30).createPreCue(image, face(5, 0, 60, 50), 1, upright);
  creator(0, 20, 30).createPreCue(image, face(5, 90, 60, 50), 1, rolled);
  EXPECT_EQ(upright.width(), 20);
  EXPECT_EQ(upright.height(), 30);
  EXPECT_EQ(rolled.width(), 30);
  EXPECT_EQ(rolled.height(), 20);
  // The face is not turned: node 1 lies below the centre.
  expectNear(rolled.graphE.position(1), 15, 10 + 5, 0);
}

TEST_F(SclPreCueTest, CreatorRefusesWhatItCannotUse) {
  const eim_ByteImage image = patternImage(64, 64);
  const egp_SpatialGraph graph = face(5, 0, 30, 30);
  vpt_SclPreCue target;
  target.idE = 42;
  vpt_SclPreCueCreator noEye = creator(1);
  noEye.refGraphE = egp_testGraph({{0, -1, 0, 0}, {2, 0, 1, 0}, {3, 0, -1, 0}});
  vpt_SclPreCueCreator sameEyes = creator(1);
  sameEyes.refGraphE = egp_testGraph({{0, 1, 0, 0}, {1, 1, 0, 0}, {2, 0, 1, 0}});
  vpt_SclPreCueCreator zeroDistance = creator(1);
  zeroDistance.refDistanceE = 0;
  vpt_SclPreCueCreator outside = creator(2);
  const struct {
    const vpt_SclPreCueCreator& creator;
    egp_SpatialGraph graph;
    std::string error;
  } cases[] = {
      {noEye, graph, "ref graph lacks distinct nodes of ids 0 and 1"},
      {sameEyes, graph, "ref graph lacks distinct nodes of ids 0 and 1"},
      {zeroDistance, graph, "ref distance 0 is not above 0"},
      {outside, face(5, 0, 500, 30), "the face lies outside the image"},
      {creator(1), egp_testGraph({{7, 0, 0, 0}}), ""},
  };
  for (const auto& c : cases) {
    const std::string error =
        ebs_errorOf([&] { c.creator.createPreCue(image, c.graph, 1, target); });
    if (c.error.empty()) {
      EXPECT_NE(error, "no error");
    } else {
      EXPECT_EQ(error, kCreate + c.error);
    }
    EXPECT_EQ(target.idE, 42);
  }
  vpt_JpvPreCue jpv;
  EXPECT_EQ(ebs_errorOf([&] { creator(1).createPreCue(image, graph, 1, jpv); }),
            kCreate + "invalid preCueA (vpt_JpvPreCue); must be vpt_SclPreCue");
  EXPECT_EQ(ebs_errorOf([&] { creator(1).createPreCue(eim_FloatImage(), graph, 1, target); }),
            kCreate +
                "unsupported imageA (eim_FloatImage); must be eim_ByteImage or "
                "eim_SegmLCByteImage");
}

TEST_F(SclPreCueTest, HashAndRecords) {
  const eim_ByteImage image = patternImage(120, 100);
  vpt_SclPreCue a;
  vpt_SclPreCue b;
  creator(1).createPreCue(image, face(2.5f, 0, 30.2f, 40.6f), 3, a);
  creator(1).createPreCue(image, face(2.5f, 0, 30.2f, 40.6f), 3, b);
  EXPECT_EQ(a.hashE, b.hashE);
  b.imageE.pixels()[7] ^= 1;
  b.update();
  EXPECT_NE(a.hashE, b.hashE);
  // The binary size is that of the record written with size and hash 0.
  vpt_SclPreCue zeroed(a);
  zeroed.binarySizeE = 0;
  zeroed.hashE = 0;
  const std::string zeroedRecord = ebs_recordOf(zeroed, esm_IO_BINARY);
  EXPECT_EQ(a.binarySize(), static_cast<int32>(zeroedRecord.size()));
  uint32 hash = 0;
  for (size_t i = 0; i < zeroedRecord.size(); ++i) {
    hash += static_cast<uint32>(static_cast<uint8>(zeroedRecord[i])) << (i % 4);
  }
  EXPECT_EQ(a.hashE, hash);

  ebs_expectRoundTrip(a);
  ebs_expectRoundTrip(creator(1.2f));

  // Binary 1.01: the header, the payload length, the payload (the fields)
  // and the byte sum of the payload.
  const std::string header = ebs_binaryHeader(0x42B001, 101);
  const std::string record = ebs_recordOf(a, esm_IO_BINARY);
  ASSERT_EQ(record.compare(0, header.size(), header), 0);
  const std::string fields = ebs_rawBytes(int32(3)) + ebs_recordOf(a.imageE, esm_IO_BINARY) +
                             ebs_recordOf(a.graphE, esm_IO_BINARY) + ebs_rawBytes(a.binarySizeE) +
                             ebs_rawBytes(a.hashE);
  uint32 sum = 0;
  for (char byte : fields) sum += static_cast<uint8>(byte);
  EXPECT_EQ(record,
            header + ebs_rawBytes(static_cast<int32>(fields.size())) + fields + ebs_rawBytes(sum));

  // Version 1.00 holds the fields without length and sum.
  vpt_SclPreCue old;
  ebs_readRecord(old, ebs_binaryHeader(0x42B001, 100) + fields, esm_IO_BINARY);
  EXPECT_EQ(old.id(), 3);
  EXPECT_EQ(old.hashE, a.hashE);
  EXPECT_EQ(old.imageE.width(), a.imageE.width());

  // A flipped payload byte, a negative or an excessive length are refused
  // and change nothing.
  std::string flipped = record;
  flipped[header.size() + 4 + fields.size() / 2] ^= 0x10;
  EXPECT_EQ(ebs_errorOf([&] { ebs_readRecord(old, flipped, esm_IO_BINARY); }),
            "ert_Error esm_InStream& vpt_SclPreCue::read( esm_InStream& inA ):\nchecksum test "
            "failed");
  for (int32 length : {-5, 0x7FFFFFF0}) {
    const std::string bad = header + ebs_rawBytes(length) + fields + ebs_rawBytes(sum);
    EXPECT_NE(ebs_errorOf([&] { ebs_readRecord(old, bad, esm_IO_BINARY); }), "no error");
  }
  EXPECT_EQ(old.id(), 3);
}

}  // namespace vpt_scl_pre_cue_test
