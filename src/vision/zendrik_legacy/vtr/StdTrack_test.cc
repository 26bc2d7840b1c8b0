// The standard track: revision interval and similarity threshold, the flow,
// revisor and filter steps, injection, and its records.
#include "vision/zendrik_legacy/vtr/StdTrack.h"

#include <string>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vtr/RigidFilter.h"
#include "vision/zendrik_legacy/vtr/TestParts.h"

namespace vtr_std_track_test {

// The signature init's errors must quote exactly.
const char kInitSignature[] =
    "void vtr_StdTrack::init( vde_Detector* detectorPtrA, const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA )";

// Four nodes on the corners of a 10-pixel square, so a shift of every node by s moves node 1 from
// x 10 to 10 + s.
egp_SpatialGraph faceGraph() {
  return egp_testGraph({{{0, 0, 0, 0}}, {{1, 10, 0, 0}}, {{2, 0, 10, 0}}, {{3, 10, 10, 0}}});
}

// Flow confidence 0.5 moving by 1, revisor confidence 0.9 moving by 5,
// revision interval (1, 3) at quality 0.5 (R = 2), threshold 0.95.
vtr_StdTrack configuredTrack(float flowConfidenceA = 0.5f) {
  vte_init();
  vtr_StdTrack track;
  vte_ScriptedFlow flow;
  // The first script value is the flow's confidence and the second how far each process call moves
  // the graph.
  flow.scriptE = {flowConfidenceA, 1.0f};
  vte_ScriptedRevisor revisor;
  revisor.scriptE = {0.9f, 5.0f};
  track.flowE = static_cast<const ebs_Object&>(flow);
  track.revisorE = static_cast<const ebs_Object&>(revisor);
  track.revisionIntervalE = vtr_Range(1, 3);
  // Equal ends make T 0.95 whatever the smoothness, so smoothness changes in the tests do not move
  // the threshold.
  track.graphSimThrE = vtr_Range(0.95f, 0.95f);
  return track;
}

// Downcasts the track's held parts to read their scripted counters.
const vte_ScriptedFlow& flowOf(const vtr_StdTrack& trackA) {
  return dynamic_cast<const vte_ScriptedFlow&>(*trackA.flowE.ptr());
}
const vte_ScriptedRevisor& revisorOf(const vtr_StdTrack& trackA) {
  return dynamic_cast<const vte_ScriptedRevisor&>(*trackA.revisorE.ptr());
}

class VtrStdTrack : public ::testing::Test {
 protected:
  // The registries come before the objects below.
  const bool initE = (vte_init(), true);
  const eim_ByteImage imageE{8, 8, false};
  vte_NullDetector detectorE;
  const egp_SpatialGraph graphE = faceGraph();
};

TEST_F(VtrStdTrack, RevisesAfterTheInterval) {
  vtr_StdTrack track = configuredTrack();
  EXPECT_EQ(track.revisionInterval(), 2.0f);
  EXPECT_EQ(track.simThreshold(), 0.95f);
  // Before init there is no detector, so process raises.
  EXPECT_EQ(ebs_errorOf([&] { track.process(imageE, 0); }),
            "ert_Error float vtr_StdTrack::process( const eim_Image& imageA, double timeA ):\nno "
            "detector pointer set");
  // Starts at time 10 with confidence 0.8 and id 7; the flow is initialised once and the revisor
  // receives the detector.
  track.init(&detectorE, imageE, graphE, 0.8f, 10.0, 7);
  EXPECT_EQ(revisorOf(track).detectorE, &detectorE);
  EXPECT_EQ(flowOf(track).initsE, 1);
  EXPECT_EQ(track.trackId(), 7);

  // Before R has passed the flow's 0.5 scales the initial 0.8; exactly R
  // later is not yet a revision.
  for (double time : {11.0, 12.0}) {
    // 0.5 * 0.8 = 0.4 at both times, since 12 - 10 = 2 is not greater than R = 2.
    EXPECT_FLOAT_EQ(track.process(imageE, time), 0.4f);
    EXPECT_EQ(revisorOf(track).runsE, 0);
  }
  // No revision yet, so the time stamp is still the one init set.
  EXPECT_EQ(track.timestamp(), 10.0f);
  EXPECT_EQ(track.graph().position(1).xE, 12.0f);  // moved by the flow twice

  // More than R later: the revisor's graph (5 further, similarity below
  // T) replaces the flow's, which starts again on it.
  EXPECT_FLOAT_EQ(track.process(imageE, 12.5), 0.9f);
  EXPECT_EQ(revisorOf(track).runsE, 1);
  EXPECT_EQ(track.initialConfidence(), 0.9f);
  EXPECT_EQ(track.seedTime(), 12.5);
  EXPECT_EQ(track.graph().position(1).xE, 18.0f);
  EXPECT_EQ(flowOf(track).initsE, 2);
  const vde_TrackInfo info = track.trackInfo();
  EXPECT_EQ(info.idE, 7);
  EXPECT_FLOAT_EQ(info.confE, 0.9f);
  EXPECT_TRUE(info.graphE == track.graph());
}

TEST_F(VtrStdTrack, LostFlowRevisesAtOnce) {
  // A flow confidence of 0 zeroes the track confidence on the first call, so the revisor runs at
  // once at 0.1 despite R = 2.
  vtr_StdTrack track = configuredTrack(0.0f);
  track.init(&detectorE, imageE, graphE, 0.8f, 0.0, 1);
  EXPECT_FLOAT_EQ(track.process(imageE, 0.1), 0.9f);
  EXPECT_EQ(revisorOf(track).runsE, 1);

  // A lost track is not moved by the flow but still revised after R.
  vte_ScriptedRevisor& revisor = dynamic_cast<vte_ScriptedRevisor&>(*track.revisorE.ptr());
  // From now on the revisor reports a failure.
  revisor.scriptE.confidenceE = -1;
  // At 3.0 the flow again yields 0, so the revisor runs and its -1 becomes the confidence, with
  // the time stamp set to 3.0.
  EXPECT_EQ(track.process(imageE, 3.0), -1.0f);
  const egp_SpatialGraph lost = track.graph();
  // At 4.0 only 1 has passed since 3.0 and the flow is skipped for a lost track, so nothing runs
  // and the graph stays.
  EXPECT_EQ(track.process(imageE, 4.0), -1.0f);
  EXPECT_EQ(revisorOf(track).runsE, 2);
  EXPECT_TRUE(track.graph() == lost);
  // 5.5 - 3.0 = 2.5 > 2, so the revisor runs a third time.
  EXPECT_EQ(track.process(imageE, 5.5), -1.0f);
  EXPECT_EQ(revisorOf(track).runsE, 3);
}

TEST_F(VtrStdTrack, FilterStep) {
  // At time 1 there is no revision and the flow moves node 0 to x 1; a 0.01 shift agrees with that
  // graph above T and is kept, a 4 shift is refused and resets the filter.
  for (float shift : {0.01f, 4.0f}) {
    vtr_StdTrack track = configuredTrack();
    vte_ShiftFilter filter;
    filter.shiftE = shift;
    track.filterE = static_cast<const ebs_Object&>(filter);
    track.init(&detectorE, imageE, graphE, 1.0f, 0.0, 1);
    track.process(imageE, 1.0);
    const vte_ShiftFilter& own = dynamic_cast<const vte_ShiftFilter&>(*track.filterE.ptr());
    // A filtered graph that agrees with the flow's replaces it; one that
    // does not resets the filter.
    EXPECT_FLOAT_EQ(track.graph().position(0).xE, shift < 1 ? 1.01f : 1.0f);
    EXPECT_EQ(own.resetsE, shift < 1 ? 0 : 1);
    track.smoothness(0.3f);
    EXPECT_EQ(own.smoothnessE, 0.3f);
  }
  vtr_StdTrack plain = configuredTrack();
  // Without a filter the smoothness is still stored on the track.
  plain.smoothness(0.3f);
  EXPECT_EQ(plain.smoothnessE, 0.3f);
}

TEST_F(VtrStdTrack, Injection) {
  vtr_StdTrack track = configuredTrack();
  track.init(&detectorE, imageE, graphE, 0.3f, 1.0, 1);
  ASSERT_EQ(egp_sim(graphE, track.graph()), 1.0f);
  // Similarity 1 is at least T and confidence 0.3 is not negative, so the injection is ignored.
  track.inject(imageE, graphE, 0.6f, 4.0);  // agrees: nothing changes
  EXPECT_EQ(track.confidence(), 0.3f);
  EXPECT_EQ(track.seedTime(), 1.0);
  EXPECT_EQ(flowOf(track).initsE, 1);

  // Re-initialising with -1 marks the track lost and initialises the flow a second time.
  track.init(&detectorE, imageE, graphE, -1.0f, 1.0, 1);
  const egp_SpatialGraph detected = vte_shifted(graphE, 0.5f);
  // A lost track takes the injected graph even though a 0.5 shift may agree with its own; the flow
  // is initialised a third time.
  track.inject(imageE, detected, 0.6f, 4.0);
  EXPECT_EQ(track.confidence(), 0.6f);
  EXPECT_EQ(track.initialConfidence(), 0.6f);
  EXPECT_EQ(track.seedTime(), 4.0);
  EXPECT_TRUE(track.graph() == detected);
  EXPECT_EQ(flowOf(track).initsE, 3);
  EXPECT_TRUE(flowOf(track).initGraphE == detected);
}

TEST_F(VtrStdTrack, MissingParts) {
  vtr_StdTrack noRevisor = configuredTrack();
  noRevisor.revisorE.free();
  // Both failures happen before seed, so the id, the detector and the revisor's detector below
  // keep their defaults.
  EXPECT_EQ(ebs_errorOf([&] { noRevisor.init(&detectorE, imageE, graphE, 1, 0, 5); }),
            std::string("ert_Error ") + kInitSignature + ":\nno revisor\n");
  vtr_StdTrack noFlow = configuredTrack();
  noFlow.flowE.free();
  EXPECT_EQ(ebs_errorOf([&] { noFlow.init(&detectorE, imageE, graphE, 1, 0, 5); }),
            std::string("ert_Error ") + kInitSignature + ":\nno flow\n");
  EXPECT_EQ(noFlow.trackId(), 0);
  EXPECT_EQ(noFlow.detector(), nullptr);
  EXPECT_EQ(revisorOf(noFlow).detectorE, nullptr);

  // A dormant track needs no flow until it is followed.
  noFlow.initDormant(&detectorE, imageE, graphE, -1, 0, 5);
  EXPECT_EQ(noFlow.trackId(), 5);
  EXPECT_NE(ebs_errorOf([&] { noFlow.inject(imageE, vte_shifted(graphE, 3), 1, 1); })
                .find("vtr_StdTrack::inject( const eim_Image& imageA, const egp_SpatialGraph& "
                      "graphA, float confidenceA, double timeA ):\nno flow"),
            std::string::npos);
}

TEST_F(VtrStdTrack, SharedObjects) {
  vtr_StdTrack track = configuredTrack();
  // The scripted revisor counts registrations, showing the call is forwarded.
  track.registerShared(graphE);
  EXPECT_EQ(revisorOf(track).sharedE, 1);
  track.clearShared(graphE);
  EXPECT_EQ(revisorOf(track).sharedE, 0);
}

TEST_F(VtrStdTrack, Records) {
  vtr_StdTrack track = configuredTrack();
  vte_ShiftFilter filter;
  track.filterE = static_cast<const ebs_Object&>(filter);
  track.qualityE = 0.25f;
  track.smoothnessE = 0.75f;
  ebs_ObjectPtr back = ebs_expectRoundTrip(track, false);
  // The filter read takes the track's smoothness.
  const vtr_StdTrack& read = dynamic_cast<const vtr_StdTrack&>(*back);
  EXPECT_EQ(dynamic_cast<const vte_ShiftFilter&>(*read.filterE.ptr()).smoothnessE, 0.75f);

  const std::string text = ebs_recordOf(track, esm_IO_ASCII);
  size_t at = 0;
  for (const char* key :
       {"1.01\nrevisor =           ", "\nflow =              ", "\nfilter =            ",
        "\ngraph sim thr =     ", "\nrevision interval = ", "\nquality =           0.25",
        "\nsmoothness =        0.75"}) {
    // Each search starts where the previous key was found, so the keys must also appear in this
    // order.
    at = text.find(key, at);
    EXPECT_NE(at, std::string::npos) << key << " in\n" << text;
  }

  // A range in its short form.
  const size_t from = text.find("revision interval = ") + 20;
  const size_t to = text.find("quality =");
  std::string shortForm = text;
  // The short range form must read as min 0.5 and max 4 while the fields after it still read
  // normally.
  shortForm.replace(from, to - from, "[ 0.5, 4 ]\n");
  vtr_StdTrack fromShort;
  ebs_readRecord(fromShort, shortForm, esm_IO_ASCII);
  EXPECT_EQ(fromShort.revisionIntervalE.minE, 0.5f);
  EXPECT_EQ(fromShort.revisionIntervalE.maxE, 4.0f);
  EXPECT_EQ(fromShort.qualityE, 0.25f);

  // Binary 1.00: two version headers before the references.
  const std::string binary = ebs_recordOf(track, esm_IO_BINARY);
  const std::string header = ebs_binaryHeader(0x42900E, 101);
  ASSERT_EQ(binary.compare(0, header.size(), header), 0);
  // A forged 1.00 record: header version 100, the repeated int 100, then the unchanged 1.01 body.
  const std::string old =
      ebs_binaryHeader(0x42900E, 100) + ebs_rawBytes(int32(100)) + binary.substr(header.size());
  vtr_StdTrack fromOld;
  // All bytes must be consumed, and writing the track back gives the 1.01 record.
  EXPECT_EQ(ebs_readRecord(fromOld, old, esm_IO_BINARY), static_cast<int64>(old.size()));
  EXPECT_EQ(ebs_recordOf(fromOld, esm_IO_BINARY), binary);

  // Records without a flow or revisor, or with parts of the wrong classes,
  // are refused and leave the track as it was.
  struct Broken {
    void (*edit)(vtr_StdTrack&);
    const char* error;
  };
  // Missing flow or revisor, and a range object where the flow or filter belongs; each must raise
  // read's error.
  const Broken broken[] = {
      {[](vtr_StdTrack& t) { t.flowE.free(); }, ":\nno flow"},
      {[](vtr_StdTrack& t) { t.revisorE.free(); }, ":\nno revisor"},
      {[](vtr_StdTrack& t) { t.flowE = static_cast<const ebs_Object&>(vtr_Range()); },
       ":\nthe flow is a 'vtr_Range', not a vtr_Flow"},
      {[](vtr_StdTrack& t) { t.filterE = static_cast<const ebs_Object&>(vtr_Range()); },
       ":\nthe filter is a 'vtr_Range', not a vtr_Filter"},
  };
  // Seeds of the object-load fuzzer: a track of the module's own classes,
  // refused for its missing flow and revisor.
  vtr_StdTrack seed;
  // The filter is this module's rigid filter with the face graph as its reference, but flow and
  // revisor stay empty.
  vtr_RigidFilter rigid;
  rigid.refGraphE = static_cast<const ebs_Object&>(faceGraph());
  seed.filterE = static_cast<const ebs_Object&>(rigid);
  seed.revisionIntervalE = vtr_Range(1, 3);
  for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
    ebs_storeSeed(seed, ebs_recordOf(seed, type), type);
  }

  // Every broken source is written in both formats and read into a fresh configured target whose
  // text record must match before and after.
  for (const Broken& b : broken) {
    vtr_StdTrack source = configuredTrack();
    b.edit(source);
    for (esm_IOType type : {esm_IO_ASCII, esm_IO_BINARY}) {
      vtr_StdTrack target = configuredTrack();
      const std::string before = ebs_recordOf(target, esm_IO_ASCII);
      EXPECT_EQ(
          ebs_errorOf([&] { ebs_readRecord(target, ebs_recordOf(source, type), type); }),
          std::string("ert_Error esm_InStream& vtr_StdTrack::read( esm_InStream& inA )") + b.error);
      EXPECT_EQ(ebs_recordOf(target, esm_IO_ASCII), before);
    }
  }
}

}  // namespace vtr_std_track_test
