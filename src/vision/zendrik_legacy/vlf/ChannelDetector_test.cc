// The channel detector: channels built from named features by instruction
// texts, the one- and two-pass scans on a planted pattern, regions and the
// fallback record, the range and sensitivity settings, its records (lists
// and tables, old versions) and the refusals of records it cannot use.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/vlf/ChannelDetector.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Configure.h"
#include "vision/zendrik_legacy/vlf/DetectorTestUtil.h"

namespace channel_detector_test {

using ::testing::HasSubstr;

class ChannelDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlf_init(); }
};

// The step feature with stagesA copies of its one stage.
vlf_CompactRectFeature stagedFeature(int32 stagesA) {
  vlf_CompactRectFeature f = vlf_stepFeature();
  const vlf_CompactRectFeature one = f;
  f.dataE.stageSizeArrE.size(stagesA, false);
  f.dataE.rejThrArrE.size(stagesA, false);
  f.dataE.itemsE.size(stagesA, false);
  for (int32 s = 0; s < stagesA; ++s) {
    f.dataE.stageSizeArrE[s] = 1;
    f.dataE.rejThrArrE[s] = 0.0f;
    f.dataE.itemsE[s] = one.dataE.itemsE[0];
  }
  f.resetActiveStages();
  return f;
}

ebs_ObjectArr featuresOf(std::initializer_list<vlf_CompactRectFeature> featuresA) {
  ebs_ObjectArr arr;
  arr.size(static_cast<int32>(featuresA.size()), false);
  int32 i = 0;
  for (const vlf_CompactRectFeature& f : featuresA) arr[i++] = f;
  return arr;
}

ebs_StringList instructionsOf(std::initializer_list<const char*> textsA) {
  ebs_StringList list;
  for (const char* text : textsA) list.add(text);
  return list;
}

// Scale 1 only (reference nodes 4 apart, faces of 4 to 4.4 pixels), single
// hits kept, no roll refinement; group "face" of the features given, one
// "reference;" channel.
vlf_ChannelDetector stepDetector(std::initializer_list<vlf_CompactRectFeature> featuresA = {
                                     vlf_stepFeature()}) {
  vlf_ChannelDetector d;
  d.patchSize(4, 4);
  d.scaleStep(2.0f);
  d.refGraph(egp_testGraph({{1, 0, 0, 0}, {2, 4, 0, 0}}), 1, 2);
  d.setRange(4.0f, 4.4f);
  d.outlierDevs(1, 1, 1);
  d.rollRefinement(false);
  d.addFeatureGroup("face", featuresOf(featuresA));
  d.addChannelInstructions("face", instructionsOf({"reference;"}));
  return d;
}

TEST_F(ChannelDetectorTest, ScansInOneAndTwoPasses) {
  const eim_ByteImage picture = vlf_stepPicture(120, 90, 60, 30);
  for (bool twoPass : {false, true}) {
    SCOPED_TRACE(twoPass);
    vlf_ChannelDetector d =
        twoPass ? stepDetector({vlf_stepFeature(), vlf_stepFeature()}) : stepDetector();
    for (int32 section : {0, 12}) {
      d.sectionHeight(section);
      vde_DetInfoArr found;
      ASSERT_EQ(d.process(picture, ets_IntRect(), found), 1);
      EXPECT_EQ(d.preFeatures(), twoPass ? 1 : 0);
      EXPECT_EQ(d.mainFeatures(), 1);
      EXPECT_EQ(found[0].ulsE.xE, 60.0f);
      EXPECT_EQ(found[0].ulsE.yE, 30.0f);
      EXPECT_FLOAT_EQ(found[0].ulsE.zE, 1.0f);
      EXPECT_GT(found[0].actE, 0.0f);
      // Found in the region, reported in the picture's coordinates.
      ASSERT_EQ(d.process(picture, ets_IntRect(40, 20, 100, 80), found), 1);
      EXPECT_EQ(found[0].ulsE.xE, 60.0f);
      EXPECT_EQ(found[0].ulsE.yE, 30.0f);
      // A region of zero height scans the whole picture.
      ASSERT_EQ(d.process(picture, ets_IntRect(40, 20, 100, 20), found), 1);
      EXPECT_EQ(found[0].ulsE.xE, 60.0f);
    }
  }

  // A stride beyond the int32 range saturates: no position fits, fallback only.
  vlf_CompactRectFeature wide = vlf_stepFeature();
  wide.dataE.specsE.transDevE = 1e30f;
  vlf_ChannelDetector sparse = stepDetector({wide});
  vde_DetInfoArr none;
  ASSERT_EQ(sparse.process(picture, ets_IntRect(), none), 1);
  EXPECT_EQ(none[0].actE, -1.0f);

  // Nothing found: one record at activity -1, its position not shifted by
  // the region's corner; a region wholly beside the picture scans nothing.
  vlf_ChannelDetector d = stepDetector();
  const eim_ByteImage blank = vlf_stepPicture(40, 30, 0, 0, 0);
  vde_DetInfoArr found;
  ASSERT_EQ(d.process(blank, ets_IntRect(10, 10, 30, 30), found), 1);
  EXPECT_EQ(found[0].actE, -1.0f);
  EXPECT_LT(found[0].ulsE.xE, 20.0f);
  for (const ets_IntRect& outside :
       {ets_IntRect(200, 10, 300, 50), ets_IntRect(-50, -40, -10, -5)}) {
    ASSERT_EQ(d.process(picture, outside, found), 1);
    EXPECT_EQ(found[0].actE, -1.0f);
    EXPECT_EQ(found[0].ulsE.xE, 0.0f);
    EXPECT_EQ(found[0].ulsE.yE, 0.0f);
  }
}

TEST_F(ChannelDetectorTest, InstructionsChainChannels) {
  vlf_ChannelDetector d = stepDetector({vlf_stepFeature(), stagedFeature(3)});
  d.addChannelInstructions("face", instructionsOf({"mirror hor;"}));
  const eim_ByteImage picture = vlf_stepPicture(40, 30, 10, 10);
  vde_DetInfoArr found;
  d.process(picture, ets_IntRect(), found);
  // "reference;" gives P and M themselves, "mirror hor;" mirrored copies.
  ASSERT_EQ(d.mainFeatures(), 2);
  ASSERT_EQ(d.preFeatures(), 2);
  EXPECT_EQ(d.mainFeature(0).stages(), 3);
  EXPECT_EQ(d.featureList().size(), 1);

  // Roll 90 twice after "reference;": channels at 0, 90 and 180 as far as
  // their intervals (roll dev 20) touch the roll range.
  vlf_ChannelDetector rolled = stepDetector({stagedFeature(3)});
  rolled.addChannelInstructions("face", instructionsOf({"reference;", "roll 90;", "roll 90 ;"}));
  struct Case {
    float start;
    float range;
    int32 channels;
  };
  for (const Case& c : {Case{-180.0f, 360.0f, 4}, Case{20.0f, 50.0f, 3}, Case{21.0f, 49.0f, 1}}) {
    rolled.setRollRange(c.start, c.range);
    rolled.process(picture, ets_IntRect(), found);
    EXPECT_EQ(rolled.mainFeatures(), c.channels) << c.start;
  }
  rolled.setRollRange(-180.0f, 360.0f);
  rolled.process(picture, ets_IntRect(), found);
  EXPECT_FLOAT_EQ(rolled.mainFeature(1).specs().rollE, 0.0f);
  EXPECT_FLOAT_EQ(rolled.mainFeature(2).specs().rollE, 90.0f);
  EXPECT_FLOAT_EQ(std::fabs(rolled.mainFeature(3).specs().rollE), 180.0f);

  // Clipped stages: the stored feature shared by two "reference;" channels
  // loses one stage, not two; init restores the stages first.
  vlf_ChannelDetector shared = stepDetector({stagedFeature(3)});
  shared.addChannelInstructions("face", instructionsOf({"reference;"}));
  shared.setSensitivity(1.0f);
  shared.process(picture, ets_IntRect(), found);
  ASSERT_EQ(shared.mainFeatures(), 2);
  EXPECT_EQ(shared.mainFeature(0).activeStages(), 2);
  shared.setSensitivity(2.0f);
  shared.process(picture, ets_IntRect(), found);
  EXPECT_EQ(shared.mainFeature(1).activeStages(), 1);

  // A name without a group, or unequal pre-scan and main counts: the error
  // comes again on the next call rather than a scan with half-built
  // channels.
  vlf_ChannelDetector missing = stepDetector();
  missing.addChannelInstructions("eyes", instructionsOf({"reference;"}));
  for (int32 i = 0; i < 2; ++i) {
    EXPECT_EQ(ebs_errorOf([&] { missing.process(picture, ets_IntRect(), found); }),
              "ert_Error void vlf_ChannelDetector::init() const:\ncould not find feature of name "
              "'eyes'");
  }
  vlf_ChannelDetector uneven = stepDetector();
  uneven.addFeatureGroup("pair", featuresOf({vlf_stepFeature(), vlf_stepFeature()}));
  uneven.addChannelInstructions("pair", instructionsOf({"reference;"}));
  EXPECT_THAT(ebs_errorOf([&] { uneven.process(picture, ets_IntRect(), found); }),
              HasSubstr("numbers of prescan features and main features differ"));
  vlf_ChannelDetector none;
  none.scaleStep(1.5f);
  EXPECT_THAT(ebs_errorOf([&] { none.process(picture, ets_IntRect(), found); }),
              HasSubstr("process( const eim_ByteImage& imageA, const ets_IntRect& regionA, "
                        "vde_DetInfoArr& infoArrA ) const:\nno active channels"));
}

TEST_F(ChannelDetectorTest, RangeSensitivityAndAssignment) {
  vlf_ChannelDetector d = stepDetector();
  d.refGraph(egp_testGraph({{1, 0, 0, 0}, {2, 6, 8, 0}}), 1, 2);
  d.setRange(40.0f, 20.0f);
  EXPECT_EQ(d.currentMinScale(), 2.0f);
  EXPECT_EQ(d.currentMaxScale(), 2.0f);
  d.setRange(1.0f, 30.0f);
  EXPECT_FLOAT_EQ(d.currentMinScale(), 0.2f);
  EXPECT_FLOAT_EQ(d.currentMaxScale(), 3.0f);
  // Without the reference nodes (or with no graph) the range stays.
  for (const egp_SpatialGraph& graph : {egp_testGraph({{1, 0, 0, 0}}), egp_SpatialGraph()}) {
    d.refGraph(graph, 1, 2);
    EXPECT_EQ(ebs_errorOf([&] { d.setRange(10.0f, 20.0f); }),
              "ert_Error void vlf_ChannelDetector::setRange( float minDistA, float maxDistA "
              "):\nCould not determine reference distance in reference graph");
    EXPECT_FLOAT_EQ(d.currentMaxScale(), 3.0f);
  }
  vlf_ChannelDetector noGraph;
  egp_SpatialGraph graph;
  EXPECT_THAT(ebs_errorOf([&] { noGraph.createGraph(vde_DetInfo(), graph); }),
              HasSubstr("no ref graph"));

  struct Case {
    float sensitivity;
    int32 hitLimit;
    int32 clipped;
  };
  for (const Case& c : {Case{2.0f, 1, 2}, Case{-2.0f, 3, 0}, Case{0.5f, 1, 0}, Case{1.5f, 1, 2},
                        Case{1e30f, 1, 1073741824}}) {
    d.setSensitivity(c.sensitivity);
    EXPECT_EQ(d.currentHitLimit(), c.hitLimit) << c.sensitivity;
    EXPECT_EQ(d.currentClippedStages(), c.clipped) << c.sensitivity;
  }

  // Assignment copies the settings and the current values but keeps the
  // target's roll range.
  vlf_ChannelDetector target = stepDetector({stagedFeature(1)});
  target.addChannelInstructions("face", instructionsOf({"roll 90;"}));
  target.setRollRange(60.0f, 60.0f);
  d.setSensitivity(-1.0f);
  target = static_cast<const ebs_Object&>(d);
  EXPECT_EQ(target.currentHitLimit(), 2);
  target.addChannelInstructions("face", instructionsOf({"roll 90;"}));
  vde_DetInfoArr found;
  target.process(vlf_stepPicture(40, 30, 10, 10), ets_IntRect(), found);
  EXPECT_EQ(target.mainFeatures(), 1);
  EXPECT_FLOAT_EQ(target.mainFeature(0).specs().rollE, 90.0f);
}

TEST_F(ChannelDetectorTest, RecordsListsAndTables) {
  vlf_ChannelDetector d = stepDetector({vlf_stepFeature(), stagedFeature(2)});
  d.borders(2, 3, 0.5f, true);
  d.outlierDevs(4.0f, 0.5f, 0.25f);
  const ebs_ObjectPtr back = ebs_expectRoundTrip(d);
  const auto& read = dynamic_cast<const vlf_ChannelDetector&>(*back);
  EXPECT_EQ(read.featureList().size(), 1);
  EXPECT_EQ(read.channelInstructions().size(), 1);
  EXPECT_EQ(read.outlierCenterDev(), 0.25f);

  // The keys as the record's description fixes them.
  const std::string text = ebs_recordOf(d, esm_IO_ASCII);
  EXPECT_EQ(text.rfind("vlf_ChannelDetector 1.03\npatch size =             vlf_PatchSize", 0), 0u)
      << text;
  for (const char* line :
       {"\nmin default scale =      1\nmax default scale =      -1\ndefault hit limit =      1\n"
        "default clipped stages = 0\nmin variance =           0\nscale step =             2\n"
        "border width =           2\nborder height =          3\nborder softening =       0.5\n"
        "use border in eff max scale = true\nsection height =         0\n"
        "overlap thr =            0\noutlier roll dev =       4\n"
        "outlier log scale dev =  0.5\noutlier center dev =     0.25\n"
        "roll refinement =        false\nref graph =              ",
        "\nref id 1 =               1\nref id 2 =               2\nfeature list =           ",
        "\nchannel instructions =   ", "\npan map =  ebs_ObjectRef to NULL \ntilt map = "}) {
    EXPECT_THAT(text, HasSubstr(line));
  }

  // A record of 1.01 (no section height, no roll refinement) halves the
  // outlier center dev; 1.02 keeps it.
  auto older = [&](const char* versionA, bool refinementA) {
    std::string record = text;
    record.replace(record.find("1.03"), 4, versionA);
    auto eraseLine = [&](const char* keyA) {
      const size_t at = record.find(keyA);
      record.erase(at, record.find('\n', at) + 1 - at);
    };
    eraseLine("section height =");
    if (!refinementA) eraseLine("roll refinement =");
    vlf_ChannelDetector old;
    ebs_readRecord(old, record, esm_IO_ASCII);
    return old.outlierCenterDev();
  };
  EXPECT_EQ(older("1.01", false), 0.125f);
  EXPECT_EQ(older("1.02", true), 0.25f);

  // Tables in place of the lists: a change to the feature is applied at
  // once; a stage limit does not survive init, a mirror does.
  const std::string feature = ebs_recordOf(stagedFeature(3), esm_IO_ASCII);
  const std::string group = "feature list =           ";
  const size_t from = text.find(group);
  const size_t to = text.find("\npan map =");
  auto withTables = [&](const std::string& tablesA) {
    return text.substr(0, from) + tablesA + text.substr(to);
  };
  const std::string tables = "feature table:\n\"face\" = ( " + feature +
                             " change: \"mirror hor; active stages = 1;\" )\nend_of_table\n"
                             "channel table:\n\"face\" : ( \"reference;\", \"roll 90;\" )\n"
                             "end_of_table";
  vlf_ChannelDetector tabled;
  ebs_readRecord(tabled, withTables(tables), esm_IO_ASCII);
  ASSERT_EQ(tabled.featureList().size(), 1);
  tabled.setRollRange(-180.0f, 360.0f);
  vde_DetInfoArr found;
  tabled.process(vlf_stepPicture(40, 30, 10, 10), ets_IntRect(), found);
  ASSERT_EQ(tabled.mainFeatures(), 2);
  EXPECT_EQ(tabled.mainFeature(0).activeStages(), 3);
  vlf_CompactRectFeature mirrored = stagedFeature(3);
  vlf_configure(mirrored, ebs_String("mirror hor;"));
  EXPECT_EQ(ebs_recordOf(tabled.mainFeature(0), esm_IO_ASCII),
            ebs_recordOf(mirrored, esm_IO_ASCII));

  // Records the detector cannot use are refused, the detector unchanged.
  ebs_expectEditsRefused(
      d, {{"scale step =             2", "scale step = 1", "scale step (1) must exceed 1"},
          {"border height =          3", "border height = 32", ":\nborder height 32 exceeds 31"},
          {"min default scale =      1", "min default scale = -4", "must be positive"},
          {"ebs_StringObj \"face\"", "NULL ", "feature list entry 0 is no list led by a name"}});
  const std::string emptyEntry = "feature table:\n\"face\" = ( " + feature +
                                 " )\nend_of_table\nchannel table:\n\"face\" : ( "
                                 ")\nend_of_table";
  vlf_ChannelDetector target;
  ebs_readRecord(target, withTables(emptyEntry), esm_IO_ASCII);
  EXPECT_EQ(target.channelInstructions().size(), 1);
  const struct {
    std::string from;
    std::string to;
    std::string error;
  } badTables[] = {
      {feature, "NULL ", "invalid feature (NULL)"},
      {feature, ebs_recordOf(vlf_PatchSize(4, 4), esm_IO_ASCII), "invalid feature (vlf_PatchSize)"},
      {"mirror hor;", "roll 45;",
       ":\ncommand 'roll45' turns by 45 degrees, not by a multiple of 90 from -270 to 270"},
  };
  for (const auto& [from, to, error] : badTables) {
    std::string bad = tables;
    bad.replace(bad.find(from), from.size(), to);
    vlf_ChannelDetector refused;
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(refused, withTables(bad), esm_IO_ASCII); }),
                HasSubstr(error));
    EXPECT_EQ(refused.featureList().size(), 0);
  }
  // A scale far below any face would enlarge the picture without end: the
  // pyramid stops at 2^25 pixels.
  vlf_ChannelDetector tiny;
  tiny.patchSize(4, 4);
  tiny.scaleStep(2.0f);
  tiny.defaults(1e-6f, -1.0f, 1, 0);
  tiny.addFeatureGroup("face", featuresOf({vlf_stepFeature()}));
  tiny.addChannelInstructions("face", instructionsOf({"reference;"}));
  EXPECT_THAT(
      ebs_errorOf([&] { tiny.process(vlf_stepPicture(64, 48, 8, 8), ets_IntRect(), found); }),
      HasSubstr("void vlf_ChannelDetector::upscale() const:\nlevel image too large"));
  EXPECT_THAT(ebs_errorOf([&] { target = vlf_PatchSize(); }),
              HasSubstr("cannot convert class 'vlf_PatchSize&' into 'vlf_ChannelDetector&'"));
}

}  // namespace channel_detector_test
