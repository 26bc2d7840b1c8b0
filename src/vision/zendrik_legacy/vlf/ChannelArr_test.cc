// Gray roll channels (turns and mirror images for a roll range, the quick
// pre-filter, association and evaluation into a detector) and angle maps.
#include "vision/zendrik_legacy/vlf/ChannelArr.h"

#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vlf/AngleMap.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"

namespace {

using ::testing::HasSubstr;

class ChannelArrTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlf_init(); }
};

// A compact rectangle feature on 4 x 4 patches with stagesA stages, each
// one item (an asymmetric 1 x 2 cell, so that turns show in the record)
// adding addA / 64 to the activity, rejection threshold thresholdA; the
// pose (roll, roll dev, pan) and tilt and pan dev 10.
vlf_CompactRectFeature channelFeature(int32 stagesA, float rollA, float rollDevA, float panA,
                                      int32 addA = 0, float thresholdA = -1.0f) {
  vlf_CompactRectFeature f;
  f.dataE.patchWidthE = 4;
  f.dataE.patchHeightE = 4;
  f.invAreaE = 1.0f / 16.0f;
  f.dataE.stageSizeArrE.size(stagesA, false);
  f.dataE.rejThrArrE.size(stagesA, false);
  f.dataE.itemsE.size(stagesA, false);
  for (int32 s = 0; s < stagesA; ++s) {
    f.dataE.stageSizeArrE[s] = 1;
    f.dataE.rejThrArrE[s] = thresholdA;
    vlf_CompactRectData& item = f.dataE.itemsE[s];
    EXPECT_TRUE(item.create(4, 4, 1, 0, 1, 2, 18));
    for (int8& act : item.actArrE) act = static_cast<int8>(addA);
    item.actShiftE = 10;
  }
  f.dataE.specsE.rollE = rollA;
  f.dataE.specsE.rollDevE = rollDevA;
  f.dataE.specsE.panE = panA;
  f.dataE.specsE.panDevE = 10.0f;
  f.dataE.specsE.tiltDevE = 10.0f;
  f.resetActiveStages();
  return f;
}

// A 4 x 4 patch over fixed pixels (flat when flatA).
struct ChannelPatch {
  explicit ChannelPatch(bool flatA) {
    for (int32 i = 0; i < 16; ++i) pixels[i] = flatA ? 77 : static_cast<uint8>(i * 37 % 101);
    patch.create(pixels, 4, 4, integral, squared);
  }
  uint8 pixels[16];
  ebs_IntArr integral;
  ebs_IntArr squared;
  vlf_Patch patch;
};

// A detector that records what the channels feed it.
struct FeedRecorder {
  struct Call {
    int32 index;
    int32 status;
    uint32 stages;
    float roll;
  };
  void feed(const vlf_Patch&, const vlf_Opinion& opinionA, const vlf_Specs& specsA,
            int32 indexA) const {
    calls.push_back({indexA, opinionA.statusE, opinionA.stagesE, specsA.rollE});
  }
  mutable std::vector<Call> calls;
};

std::vector<float> rollsOf(const vlf_ChannelArr& arrA) {
  std::vector<float> rolls;
  for (int32 i = 0; i < arrA.channels(); ++i) rolls.push_back(arrA.channel(i).specs().rollE);
  return rolls;
}

TEST_F(ChannelArrTest, ChannelsForRollRange) {
  const float kJustAbove = std::nextafter(0.01f, 1.0f);
  const struct {
    float start, range, roll, rollDev, pan;
    std::vector<float> rolls;  // of the channels, in order
    std::vector<float> pans;
  } cases[] = {
      {-45, 90, 0, 20, 0, {0}, {0}},
      {-45, 90, 0, 20, 30, {0, 0}, {30, -30}},
      {-180, 360, 0, 20, 0, {0, 90, 180, -90}, {0, 0, 0, 0}},
      {-180,
       360,
       10,
       20,
       30,
       {10, 100, -170, -80, -10, 80, 170, -100},
       {30, 30, 30, 30, -30, -30, -30, -30}},
      // A range below one degree counts as one degree: overlap 0.5.
      {9.5f, 0, 0, 10, 0, {0}, {0}},
      // Overlaps of exactly 0.01 (in float) and just above it.
      {0, 0, 0, 0.01f, 0, {}, {}},
      {0, 0, 0, kJustAbove, 0, {0}, {0}},
  };
  for (const auto& c : cases) {
    vlf_ChannelArr arr;
    arr.addFeature(channelFeature(3, c.roll, c.rollDev, c.pan));
    arr.init(c.start, c.range, 4, 4);
    EXPECT_EQ(rollsOf(arr), c.rolls) << c.start << " " << c.range << " " << c.pan;
    std::vector<float> pans;
    for (int32 i = 0; i < arr.channels(); ++i) pans.push_back(arr.channel(i).specs().panE);
    EXPECT_EQ(pans, c.pans);
    EXPECT_EQ(arr.invArea(), 1.0f / 16.0f);
  }

  // The channels are the feature turned and mirrored by its own operations.
  vlf_CompactRectFeature f = channelFeature(3, 10, 20, 30);
  vlf_ChannelArr arr;
  arr.addFeature(f);
  arr.init(-180, 360, 4, 4);
  vlf_CompactRectFeature turned = f;
  turned.roll(180);
  EXPECT_EQ(ebs_recordOf(arr.channel(2), esm_IO_ASCII), ebs_recordOf(turned, esm_IO_ASCII));
  vlf_CompactRectFeature mirrored = f;
  mirrored.mirror(0);
  mirrored.roll(90);
  EXPECT_EQ(ebs_recordOf(arr.channel(5), esm_IO_ASCII), ebs_recordOf(mirrored, esm_IO_ASCII));
  EXPECT_THAT(ebs_errorOf([&] { arr.channel(8); }), HasSubstr("index 8 outside 0 .. 7"));
}

TEST_F(ChannelArrTest, InconsistentPatchSizeLeavesNoChannels) {
  vlf_ChannelArr arr;
  EXPECT_EQ(arr.patchWidth(), 0);
  arr.addFeature(channelFeature(2, 0, 20, 0));
  arr.init(-45, 90, 4, 4);
  EXPECT_EQ(arr.channels(), 1);
  vlf_CompactRectFeature wide = channelFeature(2, 0, 20, 0);
  wide.dataE.patchWidthE = 6;
  arr.addFeature(wide);
  EXPECT_EQ(arr.channels(), 0);
  EXPECT_EQ(ebs_errorOf([&] { arr.init(-45, 90, 4, 4); }),
            "ert_Error void vlf_ChannelArr::init( float rollStartA, float rollRangeA, int32 "
            "patchWidthA, int32 patchHeightA ) const:\ninconsistent feature patch size");
  EXPECT_EQ(arr.channels(), 0);
  EXPECT_EQ(arr.patchWidth(), 4);
  EXPECT_EQ(arr.patchHeight(), 4);
}

TEST_F(ChannelArrTest, QuickEvaluateAssociateAndFeed) {
  // Pre channels: roll 0 accepts, roll 90 (turned copy) accepts too; a
  // second feature at roll 180 rejects (activity 0 below threshold 1).
  vlf_ChannelArr pre;
  pre.addFeature(channelFeature(1, 0, 45, 0));
  pre.addFeature(channelFeature(1, 180, 10, 0, 0, 1.0f));
  pre.init(-180, 360, 4, 4);
  ASSERT_EQ(rollsOf(pre), (std::vector<float>{0, 90, 180, -90, 180, -90, 0, 90}));

  ChannelPatch patch(false);
  // The variance of the pixels worked out by hand: sum 703, squares 44291.
  double mean = 703 / 16.0;
  double variance = 44291 / 16.0 - mean * mean;
  EXPECT_EQ(pre.quickEvaluate(patch.patch, static_cast<float>(variance) + 0.01f), 0);
  EXPECT_EQ(pre.activeCount(), 0);
  EXPECT_EQ(pre.quickEvaluate(patch.patch, static_cast<float>(variance) - 0.01f), 4);
  std::vector<int32> active;
  for (int32 k = 0; k < pre.activeCount(); ++k) active.push_back(pre.activeIndex(k));
  EXPECT_EQ(active, (std::vector<int32>{0, 1, 2, 3}));

  // A flat patch stops at the variance test and keeps the active indices.
  ChannelPatch flat(true);
  EXPECT_EQ(pre.quickEvaluate(flat.patch, 0.0f), 0);
  EXPECT_EQ(pre.activeCount(), 4);

  // Main channels at rolls 0, 45, 100 and -170 (each turned four times)
  // against the accepting pre channels at 0, 90, 180, -90 with roll dev 45:
  // a main roll is selected when it lies within 45.1 of one of them by plain
  // difference, so -170 is not (350 from 180), -80 and 10 are.
  vlf_ChannelArr main;
  for (float roll : {0.0f, 45.0f, 100.0f}) main.addFeature(channelFeature(5, roll, 5, 0));
  main.addFeature(channelFeature(5, -170, 5, 0, 0, 1.0f));
  main.init(-180, 360, 4, 4);
  main.clippedStages(2);
  main.associate(pre);
  active.clear();
  for (int32 k = 0; k < main.activeCount(); ++k) active.push_back(main.activeIndex(k));
  ASSERT_EQ(rollsOf(main).size(), 16u);
  std::vector<float> activeRolls;
  for (int32 k : active) activeRolls.push_back(main.channel(k).specs().rollE);
  EXPECT_EQ(activeRolls,
            (std::vector<float>{0, 90, 180, -90, 45, 135, -135, -45, 100, -80, 10, -80, 10, 100}));

  FeedRecorder recorder;
  main.assocEvaluate(patch.patch, recorder);
  ASSERT_EQ(recorder.calls.size(), active.size());
  for (size_t i = 0; i < active.size(); ++i) {
    EXPECT_EQ(recorder.calls[i].index, active[i]);
    EXPECT_EQ(recorder.calls[i].stages, 3u);  // 5 stages clipped by 2
  }
  recorder.calls.clear();
  main.evaluate(patch.patch, recorder);
  ASSERT_EQ(recorder.calls.size(), 16u);
  EXPECT_EQ(recorder.calls[12].status, -1);  // the rejecting feature
  EXPECT_EQ(recorder.calls[0].status, 0);
  EXPECT_EQ(recorder.calls[5].roll, 135.0f);

  // No active pre channel selects nothing.
  vlf_ChannelArr none;
  none.init(-180, 360, 4, 4);
  main.associate(none);
  EXPECT_EQ(main.activeCount(), 0);
}

TEST_F(ChannelArrTest, ClippingCountsFromAllStages) {
  vlf_ChannelArr arr;
  arr.addFeature(channelFeature(10, 0, 45, 0));
  arr.init(-180, 360, 4, 4);
  for (int32 i = 0; i < 2; ++i) {
    arr.clippedStages(2);
    for (int32 c = 0; c < arr.channels(); ++c) EXPECT_EQ(arr.channel(c).activeStages(), 8);
  }
  arr.clippedStages(0);
  EXPECT_EQ(arr.channel(3).activeStages(), 10);
}

TEST_F(ChannelArrTest, RecordsAndAssignment) {
  vlf_ChannelArr arr;
  arr.addFeature(channelFeature(2, 0, 20, 30));
  arr.addFeature(channelFeature(3, 90, 20, 0));
  ebs_ObjectPtr back = ebs_expectRoundTrip(arr);
  vlf_ChannelArr& read = static_cast<vlf_ChannelArr&>(*back);
  read.init(-45, 90, 4, 4);
  EXPECT_EQ(rollsOf(read), (std::vector<float>{0, 0, 0}));

  // The record's layout, typed by hand (an empty list).
  vlf_ChannelArr typed;
  ebs_readText(typed, "vlf_ChannelArr 1.00\nfeature list = ebs_ObjectList\nend_of_list\n");
  EXPECT_EQ(typed.features(), 0);
  EXPECT_EQ(ebs_recordOf(vlf_ChannelArr(), esm_IO_BINARY),
            ebs_binaryHeader(0x425010) + std::string(1, '\0') + static_cast<char>(esm_IO_BINARY) +
                ebs_rawBytes<uint32>(21) + ebs_rawBytes<int32>(0));

  ebs_expectEditsRefused(
      arr, {{"ebs_ObjectRef to vlf_CompactRectFeature",
             "ebs_ObjectRef to NULL\nebs_ObjectRef to vlf_CompactRectFeature",
             "esm_InStream& vlf_ChannelArr::read( esm_InStream& inA ):\nmissing feature"},
            {"ebs_ObjectRef to vlf_CompactRectFeature",
             "ebs_ObjectRef to vlf_PatchSize 1.00\nwidth = 4\nheight = 4\nebs_ObjectRef to "
             "vlf_CompactRectFeature",
             "esm_InStream& vlf_ChannelArr::read( esm_InStream& inA ):\nincorrect feature "
             "(vlf_PatchSize)"},
            {"1.00\nfeature list", "1.01\nfeature list", "version"}});

  // Assignment copies the feature list only; the target's channels go.
  vlf_ChannelArr target;
  target.addFeature(channelFeature(1, 0, 20, 0));
  target.init(-45, 90, 4, 4);
  ASSERT_EQ(target.channels(), 1);
  static_cast<ebs_Object&>(target) = arr;
  EXPECT_EQ(target.features(), 2);
  EXPECT_EQ(target.channels(), 0);
  vlf_ChannelArr copy(target);
  EXPECT_EQ(ebs_recordOf(copy, esm_IO_BINARY), ebs_recordOf(arr, esm_IO_BINARY));
  EXPECT_TRUE(copy == arr);
  EXPECT_FALSE(copy == vlf_AngleMap());
  EXPECT_THAT(ebs_errorOf([&] { static_cast<ebs_Object&>(target) = vlf_AngleMap(); }),
              HasSubstr("vlf_ChannelArr::operator=( const ebs_Object& objectA ) : cannot "
                        "convert class 'vlf_AngleMap&' into 'vlf_ChannelArr&'"));
}

ebs_FloatArr anchorArr(const std::vector<float>& valuesA) {
  ebs_FloatArr arr;
  for (float v : valuesA) arr.add(v);
  return arr;
}

TEST_F(ChannelArrTest, AngleMapValues) {
  vlf_AngleMap map(anchorArr({30, 60}), anchorArr({20, 70}));
  const struct {
    float in, out;
  } cases[] = {{15, 10}, {-45, -45}, {75, 80}, {90, 90}, {100, 96.666664f}, {30, 20}, {-60, -70}};
  for (const auto& c : cases) EXPECT_EQ(map.map(c.in), c.out) << c.in;
  EXPECT_TRUE(std::signbit(map.map(0.0f)));
  EXPECT_EQ(vlf_AngleMap().map(-33.5f), -33.5f);

  // The anchor-list form reads the same map.
  vlf_AngleMap listed;
  ebs_readText(listed, "vlf_AngleMap 1.00\nanchor list:\n30 -> 20\n60 -> 70\nend_of_list\n");
  EXPECT_EQ(ebs_recordOf(listed, esm_IO_BINARY), ebs_recordOf(map, esm_IO_BINARY));
  EXPECT_EQ(ebs_textOf(map),
            "vlf_AngleMap 1.00\nsrc arr = ebs_FloatArr size = 2 ( 30, 60 )\n"
            "dst arr = ebs_FloatArr size = 2 ( 20, 70 )\n");
  ebs_expectRoundTrip(map);
}

TEST_F(ChannelArrTest, AngleMapAnchorsRefused) {
  const char* kBuild =
      "ert_Error vlf_AngleMap::vlf_AngleMap( const ebs_FloatArr& srcArrA, const ebs_FloatArr& "
      "dstArrA ):\n";
  const struct {
    std::vector<float> src, dst;
    std::string error;
  } cases[] = {
      {{30, 60}, {20}, "2 src anchors but 1 dst anchors"},
      {{30, 30}, {20, 70}, "src anchor 1 (30) does not ascend"},
      {{60, 30}, {20, 70}, "src anchor 1 (30) does not ascend"},
      {{NAN}, {20}, "src anchor 0 (nan) does not ascend"},
      {{30, 90}, {20, 70}, "src anchor 1 is 90"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ebs_errorOf([&] { vlf_AngleMap(anchorArr(c.src), anchorArr(c.dst)); }),
              kBuild + c.error);
  }
  ebs_expectEditsRefused(
      vlf_AngleMap(anchorArr({30, 60}), anchorArr({20, 70})),
      {{"size = 2 ( 20, 70 )", "size = 1 ( 20 )",
        "esm_InStream& vlf_AngleMap::read( esm_InStream& inA ):\n2 src anchors but 1 dst"},
       {"size = 2 ( 30, 60 )", "size = 2 ( 60, 60 )", "src anchor 1 (60) does not ascend"}});
  vlf_AngleMap listed;
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(listed, "vlf_AngleMap 1.00\nanchor list:\n90 -> 20\nend_of_list\n");
              }),
              HasSubstr("src anchor 0 is 90"));
  EXPECT_THAT(ebs_errorOf([&] {
                ebs_readText(listed, "vlf_AngleMap 1.00\nanchor list:\n30 20\nend_of_list\n");
              }),
              HasSubstr("expected '->'"));
  EXPECT_EQ(listed.srcArr().size(), 0);
}

}  // namespace
