// Feature configuration commands: mirror, roll, stage limits and specs
// angles applied by text, and the refusal of malformed texts.
#include "vision/zendrik_legacy/vlf/Configure.h"

#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactRectFeature.h"

namespace {

// Every message starts with this prefix, the signature of the throwing function.
constexpr char kConfigureError[] =
    "ert_Error void vlf_configure( vlf_Feature& featureA, const ebs_String& commandA ):\n";

std::string configureParseError(const std::string& textA) {
  // The expected message quotes the command with blanks and tabs removed, then lists the valid
  // commands.
  return kConfigureError + ("Could not parse \"" + textA) +
         "\"\nValid commads are:\nmirror [hor|vert]\nroll <angle(deg)>\nactive stages = "
         "[all|<number>]\nclip stages = <number>\nspecs [pan|tilt|roll] = <angle(deg)>\n";
}

class ConfigureTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlf_init(); }

  // A 10-stage compact rectangle feature on 6 x 6 patches with one
  // asymmetric item per stage and a pose with roll 10, pan 20, tilt 5.
  void SetUp() override {
    featureE.dataE.patchWidthE = 6;
    featureE.dataE.patchHeightE = 6;
    featureE.invAreaE = 1.0f / 36.0f;
    featureE.dataE.stageSizeArrE.size(10, false);
    featureE.dataE.rejThrArrE.size(10, false);
    featureE.dataE.itemsE.size(10, false);
    for (int32 s = 0; s < 10; ++s) {
      featureE.dataE.stageSizeArrE[s] = 1;
      featureE.dataE.rejThrArrE[s] = -1.0f;
      // Items start at x 0, 1 or 2 on row 1, so mirrors and turns change the record, which the
      // comparisons depend on.
      EXPECT_TRUE(featureE.dataE.itemsE[s].create(6, 6, s % 3, 1, 2, 1, 0));
    }
    vlf_Specs& specs = featureE.dataE.specsE;
    specs.rollE = 10.0f;
    specs.panE = 20.0f;
    specs.tiltE = 5.0f;
    specs.rollDevE = 15.0f;
    // All ten stages are active, the state every case starts from.
    featureE.resetActiveStages();
  }

  std::string record() const { return ebs_recordOf(featureE, esm_IO_ASCII); }
  // The record of the feature changed by hand.
  std::string recordAfter(const std::function<void(vlf_CompactRectFeature&)>& changeA) const {
    // The change is made on a copy, so featureE itself stays as it is.
    vlf_CompactRectFeature f = featureE;
    changeA(f);
    return ebs_recordOf(f, esm_IO_ASCII);
  }

  vlf_CompactRectFeature featureE;
};

TEST_F(ConfigureTest, CommandsActAsTheFeatureOperations) {
  // Each text must give the same record as the direct operations: 'roll;' turns by 0, 'active
  // stages = all' undoes the earlier limit, 'clip stages = 2' twice still gives 8 of 10, and
  // 'specs pan = 22.5' keeps the whole 22.
  const struct {
    const char* text;
    std::function<void(vlf_CompactRectFeature&)> change;
  } cases[] = {
      {"", [](vlf_CompactRectFeature&) {}},
      {" \t  \t", [](vlf_CompactRectFeature&) {}},
      {"mirror hor; roll 90;",
       [](vlf_CompactRectFeature& fA) {
         fA.mirror(0);
         fA.roll(90);
       }},
      {"mirror ver;", [](vlf_CompactRectFeature& fA) { fA.mirror(90); }},
      {"mirror vert;", [](vlf_CompactRectFeature& fA) { fA.mirror(90); }},
      {"roll -90;", [](vlf_CompactRectFeature& fA) { fA.roll(-90); }},
      {"roll;", [](vlf_CompactRectFeature&) {}},
      {"active stages = 3;", [](vlf_CompactRectFeature& fA) { fA.activeStages(3); }},
      {"active\tstages\t=\t4;", [](vlf_CompactRectFeature& fA) { fA.activeStages(4); }},
      {"active stages = 3; active stages = all;", [](vlf_CompactRectFeature&) {}},
      {"clip stages = 2; clip stages = 2;", [](vlf_CompactRectFeature& fA) { fA.activeStages(8); }},
      {"specs pan = 22.5;", [](vlf_CompactRectFeature& fA) { fA.dataE.specsE.panE = 22.0f; }},
      {"specs tilt = -10;", [](vlf_CompactRectFeature& fA) { fA.dataE.specsE.tiltE = -10.0f; }},
      {"specs roll = 30;", [](vlf_CompactRectFeature& fA) { fA.dataE.specsE.rollE = 30.0f; }},
  };
  for (const auto& c : cases) {
    const std::string expected = recordAfter(c.change);
    vlf_CompactRectFeature original = featureE;
    vlf_configure(featureE, ebs_String(c.text));
    EXPECT_EQ(record(), expected) << c.text;
    // The feature is restored so each case starts from the SetUp state.
    featureE = original;
  }
  // A quarter turn does change the record, so the equal records above are not trivially equal.
  ASSERT_NE(recordAfter([](vlf_CompactRectFeature& fA) { fA.roll(90); }), record());
}

TEST_F(ConfigureTest, MalformedTextsRaise) {
  const std::string before = record();
  // Without the final ';' the error quotes the stripped text, and nothing is applied.
  EXPECT_EQ(ebs_errorOf([&] { vlf_configure(featureE, ebs_String("roll 90")); }),
            std::string(kConfigureError) + "command 'roll90' must terminate with ';'");
  EXPECT_EQ(record(), before);
  // Keywords are case-sensitive, so 'Roll' matches none of them.
  EXPECT_EQ(ebs_errorOf([&] { vlf_configure(featureE, ebs_String("Roll 90;")); }),
            configureParseError("Roll90;"));
  EXPECT_EQ(record(), before);
  // The text reaches the message as it is, never as a format.
  EXPECT_EQ(ebs_errorOf([&] { vlf_configure(featureE, ebs_String("%n%s %d;")); }),
            configureParseError("%n%s%d;"));
  EXPECT_EQ(ebs_errorOf([&] { vlf_configure(featureE, ebs_String("%n%s")); }),
            std::string(kConfigureError) + "command '%n%s' must terminate with ';'");

  // The commands before an empty one stay applied.
  const std::string turned = recordAfter([](vlf_CompactRectFeature& fA) { fA.roll(90); });
  // The empty command between the two ';' fails after roll 90 has run, so the feature stays turned
  // and mirror hor never runs.
  EXPECT_EQ(ebs_errorOf([&] { vlf_configure(featureE, ebs_String("roll 90;; mirror hor;")); }),
            configureParseError("roll90;;mirrorhor;"));
  EXPECT_EQ(record(), turned);
  // The turn also adds 90 to the specs' roll of 10.
  EXPECT_EQ(featureE.specs().rollE, 100.0f);
  // A lone ';' is a single empty command.
  EXPECT_EQ(ebs_errorOf([&] { vlf_configure(featureE, ebs_String(";")); }),
            configureParseError(";"));

  // A roll that is not a quarter turn is refused in the command's words,
  // the feature unchanged.
  const struct {
    const char* text;
    const char* cause;
  } refusedRolls[] = {
      {"roll 45;",
       "command 'roll45' turns by 45 degrees, not by a multiple of 90 from -270 to 270"},
      {"roll -315;",
       "command 'roll-315' turns by -315 degrees, not by a multiple of 90 from -270 to 270"},
      {"roll 360;",
       "command 'roll360' turns by 360 degrees, not by a multiple of 90 from -270 to 270"},
  };
  // Each refused roll leaves the feature as the earlier failing text left it, turned once.
  for (const auto& r : refusedRolls) {
    EXPECT_EQ(ebs_errorOf([&] { vlf_configure(featureE, ebs_String(r.text)); }),
              kConfigureError + std::string(r.cause));
    EXPECT_EQ(record(), turned) << r.text;
  }
}

}  // namespace
