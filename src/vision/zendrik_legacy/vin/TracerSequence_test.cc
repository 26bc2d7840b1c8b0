// The tracer sequence: members run in order until one rejects, calls passed
// to every member, shared networks resolved on reading, and its record.
#include <algorithm>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/vin/ClassRegistry.h"
#include "vision/zendrik_legacy/vin/NetTracer.h"
#include "vision/zendrik_legacy/vin/TestNets.h"
#include "vision/zendrik_legacy/vin/TracerSequence.h"
#include "vision/zendrik_legacy/vlf/TestTracers.h"

namespace tracer_sequence_test {
namespace {

using ::testing::HasSubstr;

class TracerSequenceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vin_init();
    vtn_init();
  }
  void SetUp() override { vtn_counters() = vtn_Counters(); }
};

vtn_SpotTracer spotTracer(float thresholdA) {
  vtn_SpotTracer tracer;
  tracer.thresholdE = thresholdA;
  return tracer;
}

vin_TracerSequence sequenceOf(std::initializer_list<float> thresholdsA) {
  ebs_ObjectArr members;
  members.size(static_cast<int32>(thresholdsA.size()), false);
  int32 i = 0;
  for (float threshold : thresholdsA) members[i++] = spotTracer(threshold);
  vin_TracerSequence sequence;
  sequence.init(members);
  return sequence;
}

eim_ByteImage grayImage(uint8 valueA) {
  eim_ByteImage image;
  image.size(8, 8);
  image.init(valueA);
  return image;
}

TEST_F(TracerSequenceTest, MembersRunUntilOneRejects) {
  // On a 200 image: +10/255 from the first, then -55/255 from the second,
  // which leaves a negative activity and rejects; the third never runs.
  const eim_ByteImage image = grayImage(200);
  vin_TracerSequence sequence = sequenceOf({190.0f, 255.0f, 0.0f});
  vlf_WayPoint wp;
  wp.reset(ets_Float2DVec(2.0f, 2.0f));
  EXPECT_EQ(sequence.evaluate(image, wp), -1);
  EXPECT_EQ(vtn_counters().evaluationsE, 2);
  EXPECT_EQ(wp.stageE, 1);
  EXPECT_FLOAT_EQ(wp.activityE, -45.0f / 255.0f);
  // All accepting: every member runs.
  vin_TracerSequence accepting = sequenceOf({100.0f, 150.0f, 190.0f});
  wp.reset(ets_Float2DVec(2.0f, 2.0f));
  EXPECT_EQ(accepting.evaluate(image, wp), 0);
  EXPECT_EQ(vtn_counters().evaluationsE, 5);
  EXPECT_EQ(wp.stageE, 3);

  // initTiling goes to every member, in order.
  accepting.initTiling(image, 1, 2, 3, 4, 5, 6);
  EXPECT_EQ(vtn_counters().tilingsE, 3);
  EXPECT_EQ(vtn_counters().tilingE[5], 6);

  // No members (or freed ones): the incoming status comes back unchanged.
  vin_TracerSequence empty;
  wp.reset(ets_Float2DVec(2.0f, 2.0f));
  wp.statusE = 5;
  EXPECT_EQ(empty.evaluate(image, wp), 5);
  empty.initTiling(image, 0, 0, 1, 1, 1, 1);
  EXPECT_EQ(vtn_counters().tilingsE, 3);
  accepting.free();
  EXPECT_EQ(accepting.evaluate(image, wp), 5);
  EXPECT_EQ(vtn_counters().evaluationsE, 5);

  // A member's error passes through; the members after it do not run.
  ebs_ObjectArr failing;
  failing.size(2, false);
  vtn_SpotTracer fail = spotTracer(0.0f);
  fail.failE = true;
  failing[0] = fail;
  failing[1] = spotTracer(0.0f);
  vin_TracerSequence broken;
  broken.init(failing);
  wp.reset(ets_Float2DVec(2.0f, 2.0f));
  EXPECT_THAT(ebs_errorOf([&] { broken.evaluate(image, wp); }), HasSubstr("failing on purpose"));
  EXPECT_EQ(vtn_counters().evaluationsE, 6);
}

TEST_F(TracerSequenceTest, SharedNetworksAreResolvedOnReading) {
  // A regression tracer naming its network "step", which the sequence's
  // shared set holds.
  vin_NetTracer member;
  member.netE = ebs_StringObj(ebs_String("step"));
  member.indexArrE[vin_NetTracer::ACT] = 0;
  ebs_ObjectSSet shared;
  shared.set(ebs_String("step"), vin_constantNet(vin_ImageSize(2, 2), vin_ImageSize(1, 1), {0.5f}));
  ebs_ObjectArr members;
  members.size(2, false);
  members[0] = member;
  members[1] = member;
  vin_TracerSequence sequence;
  sequence.sharedDataE = shared;
  sequence.sampleSizeE = vlf_PatchSize(2, 2);
  sequence.init(members);

  const eim_ByteImage image = grayImage(128);
  vlf_WayPoint wp;
  wp.reset(ets_Float2DVec(4.0f, 4.0f));
  EXPECT_EQ(sequence.evaluate(image, wp), 0);
  EXPECT_EQ(wp.stageE, 2);

  // Read back from text and binary, the members find the network again.
  const ebs_ObjectPtr back = ebs_expectRoundTrip(sequence);
  const auto& read = dynamic_cast<const vin_TracerSequence&>(*back);
  EXPECT_EQ(read.size(), 2);
  EXPECT_EQ(read.sampleSize().heightE, 2);
  EXPECT_EQ(read.tracer(1).sampleSize().widthE, 2);
  wp.reset(ets_Float2DVec(4.0f, 4.0f));
  EXPECT_EQ(read.evaluate(image, wp), 0);
  // So does a copy.
  vin_TracerSequence copy(sequence);
  wp.reset(ets_Float2DVec(4.0f, 4.0f));
  EXPECT_EQ(copy.evaluate(image, wp), 0);

  // A binary record of version 1.00 has no shared data: the names stay
  // unresolved until someone registers a set.
  const std::string full = ebs_recordOf(sequence, esm_IO_BINARY);
  vin_TracerSequence bare(sequence);
  bare.sharedDataE.free();
  const std::string withoutShared = ebs_recordOf(bare, esm_IO_BINARY);
  esm_OutMemStream nullRef(esm_IO_BINARY);
  ebs_ObjectRef().write(nullRef);
  std::string old = withoutShared.substr(0, withoutShared.size() - ebs_bytesOf(nullRef).size());
  ASSERT_EQ(full.substr(0, old.size()), old);
  const std::string version101 = ebs_rawBytes<int32>(101);
  old.replace(old.find(version101), 4, ebs_rawBytes<int32>(100));
  vin_TracerSequence fresh;
  EXPECT_EQ(ebs_readRecord(fresh, old, esm_IO_BINARY), static_cast<int64>(old.size()));
  EXPECT_TRUE(fresh.sharedDataE.empty());
  wp.reset(ets_Float2DVec(4.0f, 4.0f));
  EXPECT_THAT(ebs_errorOf([&] { fresh.evaluate(image, wp); }), HasSubstr("missing network"));
  fresh.registerShared(shared);
  wp.reset(ets_Float2DVec(4.0f, 4.0f));
  EXPECT_EQ(fresh.evaluate(image, wp), 0);
  fresh.clearShared(shared);
}

TEST_F(TracerSequenceTest, RecordsAndRefusals) {
  // Written text, typed from the record's description.
  const vin_TracerSequence empty;
  const std::string text = ebs_recordOf(empty, esm_IO_ASCII);
  EXPECT_EQ(text.rfind("vin_TracerSequence 1.01\n{\n\ttracer arr =    ebs_ObjectArr ", 0), 0u)
      << text;
  EXPECT_THAT(text, HasSubstr("\n\tref graph ref = ebs_ObjectRef to NULL \n\tspecs ref =     "
                              "ebs_ObjectRef to NULL \n\tsample size =   vlf_PatchSize "));
  EXPECT_THAT(text, testing::EndsWith("\tshared data =   ebs_ObjectRef to NULL \n}\n"));
  EXPECT_EQ(ebs_recordOf(empty, esm_IO_BINARY).substr(0, 10), ebs_binaryHeader(0x432021, 101));

  // Members that are empty or no tracers are refused, the sequence kept.
  vin_TracerSequence sequence = sequenceOf({1.0f});
  const std::string member =
      "vtn_SpotTracer 1.00\n\tthreshold = 1\n\tref distance = 10\n\tfail = false\n";
  ebs_expectEditsRefused(sequence, {{member, "NULL ", "tracer 0 is empty"},
                                    {member, "vlf_PatchSize 1.00 width = 1 height = 1 ",
                                     "tracer 0 of class 'vlf_PatchSize' is no vlf_Tracer"}});
  ebs_ObjectArr bad;
  bad.size(1, false);
  bad[0] = vlf_PatchSize(1, 1);
  EXPECT_THAT(ebs_errorOf([&] { sequence.init(bad); }), HasSubstr("is no vlf_Tracer"));
  EXPECT_EQ(sequence.size(), 1);

  // The group's graph and specs come from the sequence's own references.
  egp_SpatialGraph graph;
  EXPECT_EQ(ebs_errorOf([&] { sequence.getRefGraph(graph); }),
            "ert_Error void vin_TracerSequence::getRefGraph( egp_SpatialGraph& graphA ) "
            "const:\nno ref graph specified");
  vlf_Specs specs;
  EXPECT_EQ(ebs_errorOf([&] { sequence.getSpecs(specs); }),
            "ert_Error void vin_TracerSequence::getSpecs( vlf_Specs& specsA ) const:\nno specs "
            "specified");
  vlf_Specs held;
  held.rollE = 12.0f;
  sequence.specsRefE = held;
  sequence.getSpecs(specs);
  EXPECT_EQ(specs.rollE, 12.0f);
  EXPECT_EQ(ebs_errorOf([&] { sequence = vin_NetTracer(); }),
            "ert_Error ebs_Object& vin_TracerSequence::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vin_NetTracer&' into 'vin_TracerSequence&'");
}

}  // namespace
}  // namespace tracer_sequence_test
