// Way points and the tracer interface.
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/TestTracers.h"
#include "vision/zendrik_legacy/vlf/WayPoint.h"

namespace {

using ::testing::HasSubstr;

class TracerTest : public testing::Test {
 protected:
  // gtest runs this once before the suite's first test.
  static void SetUpTestSuite() { vtn_init(); }
};

// Every field is set away from its reset value, so each effect of reset shows.
vlf_WayPoint evaluatedWayPoint() {
  vlf_WayPoint wayPoint;
  wayPoint.posE = ets_Float2DVec(3.5f, -2.0f);
  wayPoint.activityE = 0.25f;
  wayPoint.stageE = 4;
  wayPoint.statusE = -1;
  wayPoint.confidenceE = 4.5f;
  wayPoint.lScaleE = 0.125f;
  wayPoint.rollE = 30.0f;
  wayPoint.tiltE = -5.0f;
  wayPoint.panE = 12.0f;
  return wayPoint;
}

TEST_F(TracerTest, WayPointResetKeepsScaleAndPose) {
  vlf_WayPoint wayPoint = evaluatedWayPoint();
  // reset with a position clears position, activity, stage, status and confidence but keeps l
  // scale and the three angles.
  wayPoint.reset(ets_Float2DVec(7.0f, 8.0f));
  EXPECT_EQ(wayPoint.posE.xE, 7.0f);
  EXPECT_EQ(wayPoint.posE.yE, 8.0f);
  EXPECT_EQ(wayPoint.activityE, 0.0f);
  EXPECT_EQ(wayPoint.stageE, 0);
  EXPECT_EQ(wayPoint.statusE, 0);
  EXPECT_EQ(wayPoint.confidenceE, 0.0f);
  EXPECT_EQ(wayPoint.lScaleE, 0.125f);
  EXPECT_EQ(wayPoint.rollE, 30.0f);
  EXPECT_EQ(wayPoint.tiltE, -5.0f);
  EXPECT_EQ(wayPoint.panE, 12.0f);
  // The argument-free form moves the position to the origin; pan still survives.
  wayPoint.reset();
  EXPECT_EQ(wayPoint.posE.xE, 0.0f);
  EXPECT_EQ(wayPoint.panE, 12.0f);

  // With an object on the value stack neither form resets anything.
  vlf_WayPoint busy = evaluatedWayPoint();
  busy.valueStack().push(ebs_IntArr().pid());
  EXPECT_EQ(ebs_errorOf([&] { busy.reset(); }),
            "ert_Error void vlf_WayPoint::reset():\nattempting to reset while objects are on "
            "stack");
  EXPECT_EQ(ebs_errorOf([&] { busy.reset(ets_Float2DVec(1.0f, 1.0f)); }),
            "ert_Error void vlf_WayPoint::reset( const ets_Float2DVec& posA ):\nattempting to "
            "reset while objects are on stack");
  // The refused resets left every field as it was.
  EXPECT_EQ(ebs_recordOf(busy, esm_IO_ASCII), ebs_recordOf(evaluatedWayPoint(), esm_IO_ASCII));

  // Copies take the nine fields, not the scratch objects.
  vlf_WayPoint copy(busy);
  EXPECT_EQ(copy.valueStack().size(), 0);
  EXPECT_EQ(copy.stageE, 4);
  vlf_WayPoint assigned;
  // Assignment through ebs_Object also leaves the scratch stack behind.
  assigned = static_cast<const ebs_Object&>(busy);
  EXPECT_EQ(assigned.confidenceE, 4.5f);
  EXPECT_EQ(assigned.valueStack().size(), 0);
  busy.valueStack().pop();
  // An object of another class is refused with the conversion message.
  EXPECT_THAT(ebs_errorOf([&] { assigned = vlf_Opinion(); }),
              HasSubstr("vlf_WayPoint::operator=( const ebs_Object& objectA ) : cannot convert "
                        "class 'vlf_Opinion&' into 'vlf_WayPoint&'"));
}

TEST_F(TracerTest, WayPointRecords) {
  vlf_WayPoint wayPoint = evaluatedWayPoint();
  ebs_expectRoundTrip(wayPoint);
  EXPECT_EQ(ebs_recordOf(wayPoint, esm_IO_ASCII),
            "vlf_WayPoint 1.00\n{\n\tpos =        ( 3.5, -2 )\n\tactivity =   0.25\n"
            "\tstage =      4\n\tstatus =     -1\n\tconfidence = 4.5\n\tl scale =    0.125\n"
            "\troll =       30\n\ttilt =       -5\n\tpan =        12\n}\n");

  // Binary: the class header, the version and exactly ten four-byte values.
  std::string bytes = ebs_binaryHeader(0x425020);
  for (float value : {3.5f, -2.0f, 0.25f}) bytes += ebs_rawBytes(value);
  bytes += ebs_rawBytes(int32{4}) + ebs_rawBytes(int32{-1});
  for (float value : {4.5f, 0.125f, 30.0f, -5.0f, 12.0f}) bytes += ebs_rawBytes(value);
  EXPECT_EQ(ebs_recordOf(wayPoint, esm_IO_BINARY), bytes);
  vlf_WayPoint fromBytes;
  EXPECT_EQ(ebs_readRecord(fromBytes, bytes, esm_IO_BINARY), 50);
  EXPECT_EQ(ebs_recordOf(fromBytes, esm_IO_ASCII), ebs_recordOf(wayPoint, esm_IO_ASCII));

  // Keys in any order, repeated (the last wins) or missing (kept).
  vlf_WayPoint typed = evaluatedWayPoint();
  // pan appears twice and the later value 2 is kept; roll, absent, stays 30.
  ebs_readText(typed, "vlf_WayPoint 1.00 { pan = 1 stage = 9 pan = 2 }");
  EXPECT_EQ(typed.panE, 2.0f);
  EXPECT_EQ(typed.stageE, 9);
  EXPECT_EQ(typed.rollE, 30.0f);
  ebs_readText(typed, "vlf_WayPoint 1.00 {}");
  EXPECT_EQ(typed.panE, 2.0f);

  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(typed, "vlf_WayPoint 1.00 { pan = 3 yaw = 1 }"); }),
              HasSubstr("'}' expected"));
  // pan = 3 was parsed before the unknown key, yet pan stays 2: no field changes unless the whole
  // block reads.
  EXPECT_EQ(typed.panE, 2.0f);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(typed, "vlf_WayPoint 1.00 { pan 3 }"); }),
              HasSubstr("expected '='"));
  // Version 1.01 is newer than the class's 100 and is refused.
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(typed, "vlf_WayPoint 1.01 { }"); }),
              HasSubstr("is newer than version number '100'"));

  ebs_ObjectPtr created;
  // Creating by this class id yields a vlf_WayPoint.
  created.adopt(vlf_create(0x425020));
  EXPECT_EQ(created->pid().name(), std::string("vlf_WayPoint"));
}

// A tracer that implements only evaluate.
class BareTracer : public vlf_Tracer {
 public:
  // Only evaluate is overridden, so every other member shows the interface default; the status
  // comes back untouched.
  int32 evaluate(const eim_ByteImage&, vlf_WayPoint& wayPointA) const override {
    return wayPointA.statusE;
  }
};

TEST_F(TracerTest, InterfaceDefaults) {
  BareTracer bare;
  const struct {
    std::string signature;
    void (*call)(BareTracer&);
  } refusals[] = {
      {"void vlf_Tracer::getRefGraph( egp_SpatialGraph& graphA ) const",
       [](BareTracer& tA) { tA.refGraph(); }},
      {"void vlf_Tracer::getSpecs( vlf_Specs& specsA ) const", [](BareTracer& tA) { tA.specs(); }},
      {"vlf_PatchSize vlf_Tracer::sampleSize() const", [](BareTracer& tA) { tA.sampleSize(); }},
      {"void vlf_Tracer::specs( const vlf_Specs& specsA )",
       [](BareTracer& tA) { tA.specs(vlf_Specs()); }},
      {"void vlf_Tracer::refGraph( const egp_SpatialGraph& graphA )",
       [](BareTracer& tA) { tA.refGraph(egp_SpatialGraph()); }},
  };
  for (const auto& refusal : refusals) {
    // BareTracer keeps the interface's pid(), so each message names vlf_Tracer.
    EXPECT_EQ(ebs_errorOf([&] { refusal.call(bare); }),
              "ert_Error " + refusal.signature + ":\nFunction is not available in vlf_Tracer\n");
  }
  eim_ByteImage image(4, 4, false);
  // These three do nothing and must not raise.
  bare.initTiling(image, 0, 0, 1, 1, 4, 4);
  bare.registerShared(image);
  bare.clearShared(image);

  vtn_SpotTracer spot;
  spot.thresholdE = 7.0f;
  vtn_SpotTracer other;
  // An ebs_Object argument through the base reference reaches vtn_SpotTracer's typed assignment,
  // which copies thresholdE.
  static_cast<vlf_Tracer&>(other) = static_cast<const ebs_Object&>(spot);
  EXPECT_EQ(other.thresholdE, 7.0f);
  // Equality compares classes only: any two tracers match, an image does not.
  EXPECT_TRUE(other == bare);
  EXPECT_FALSE(other == image);
  EXPECT_THAT(ebs_errorOf([&] { static_cast<vlf_Tracer&>(other) = image; }),
              HasSubstr("vlf_Tracer::operator=( const ebs_Object& objectA ) : cannot convert "
                        "class 'eim_ByteImage&' into 'vlf_Tracer&'"));
  // The interface's own class id cannot be created.
  EXPECT_THAT(ebs_errorOf([] { vlf_create(0x425021); }), HasSubstr("'vlf_Tracer' is disabled"));
}

TEST_F(TracerTest, ScratchIsReturnedWhenATracerFails) {
  eim_ByteImage image(4, 4, false);
  image.init(200);
  vtn_SpotTracer spot;
  vlf_WayPoint wayPoint;
  wayPoint.reset(ets_Float2DVec(1.0f, 1.0f));
  // The all-200 image is accepted: status 0 and stage 1, and the scratch stack is empty again
  // afterwards.
  EXPECT_EQ(spot.evaluate(image, wayPoint), 0);
  EXPECT_EQ(wayPoint.stageE, 1);
  EXPECT_EQ(wayPoint.valueStack().size(), 0);
  // The popped slot still holds the scratch object, kept for the next evaluation.
  const ebs_Object* scratch = wayPoint.valueStack().slots()[0].ptr();

  spot.failE = true;
  ebs_WarningLog warnings;
  {
    vlf_WayPoint failing;
    // The evaluation raises, yet its scratch is already off the stack.
    EXPECT_THAT(ebs_errorOf([&] { spot.evaluate(image, failing); }),
                HasSubstr("failing on purpose"));
    EXPECT_EQ(failing.valueStack().size(), 0);
    // The balanced stack lets reset succeed after the failure.
    failing.reset(ets_Float2DVec(2.0f, 2.0f));
  }
  // Destroying the failed way point logged no warning.
  EXPECT_TRUE(ebs_WarningLog::lines().empty());

  // The next evaluation reuses the scratch object the first one left.
  spot.failE = false;
  wayPoint.reset(ets_Float2DVec(0.0f, 0.0f));
  spot.evaluate(image, wayPoint);
  EXPECT_EQ(wayPoint.valueStack().slots()[0].ptr(), scratch);
}

}  // namespace
