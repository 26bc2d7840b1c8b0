// The tracking module's registry, ranges, the revisor and track bases, the
// flow and filter interfaces and the plain graph similarity.
#include <functional>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/TestGraphs.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vtr/KalmanScalarFilter.h"
#include "vision/zendrik_legacy/vtr/Range.h"
#include "vision/zendrik_legacy/vtr/RigidFilter.h"
#include "vision/zendrik_legacy/vtr/TestParts.h"

namespace vtr_tracking_test {

// Whether vtr_create is expected to build the class or to refuse it with an error.
enum Creation { BUILT, REFUSED };

struct Row {
  uint32 id;
  const char* name;
  const char* base;
  Creation creation;
};

// The module's table.
const Row kRows[] = {
    {0x429000, "vtr_NoClass", "vtr_NoClass", REFUSED},
    {0x429001, "vtr_Flow", "ebs_Object", REFUSED},
    {0x429002, "vtr_Filter", "ebs_Object", REFUSED},
    {0x429003, "vtr_StdTracker", "vde_Tracker", BUILT},
    {0x429004, "vtr_ScalarFilter", "ebs_Object", REFUSED},
    {0x429005, "vtr_KalmanScalarFilter", "vtr_ScalarFilter", BUILT},
    {0x429006, "vtr_RigidFilter", "vtr_Filter", BUILT},
    {0x429007, "vtr_GaborFlow", "vtr_Flow", BUILT},
    {0x429008, "vtr_Corrector", "ebs_Object", REFUSED},
    {0x429009, "vtr_Revisor", "ebs_Object", REFUSED},
    {0x42900A, "vtr_ScanRevisor", "vtr_Revisor", BUILT},
    {0x42900B, "vtr_Range", "ebs_Object", BUILT},
    {0x42900C, "vtr_Track", "ebs_Object", REFUSED},
    {0x42900D, "vtr_MultiTracker", "vde_Tracker", BUILT},
    {0x42900E, "vtr_StdTrack", "vtr_Track", BUILT},
    {0x42900F, "vtr_RigidPlanarFilter", "vtr_Filter", BUILT},
    {0x429010, "vtr_FastTracker", "vde_Tracker", BUILT},
};

// The prefix vtr_create puts in front of its error messages.
const char kCreate[] = "ebs_Object* vtr_create( uint32 classIdA ): ";

// Calls vtr_init twice, then checks that the table still holds exactly 17 rows.
TEST(VtrRegistry, RowsAndCreation) {
  vtr_init();
  vtr_init();
  ASSERT_EQ(vtr_numberOfClasses(), 17);
  for (int32 i = 0; i < 17; ++i) {
    const Row& row = kRows[i];
    SCOPED_TRACE(row.name);
    // The registry must list the classes in kRows order, indexed from 0, with the same id, name
    // and base.
    EXPECT_EQ(vtr_classIdArrG[i].id(), row.id);
    EXPECT_STREQ(vtr_classIdArrG[i].name(), row.name);
    EXPECT_STREQ(vtr_classIdArrG[i].baseName(), row.base);
    if (row.creation == BUILT) {
      ebs_ObjectPtr object;
      // A built object must report its own class id and name, and hold a reference count of 1 once
      // adopted.
      object.adopt(vtr_create(row.id));
      EXPECT_EQ(object->pid().id(), row.id);
      EXPECT_STREQ(object->pid().name(), row.name);
      EXPECT_EQ(object->refCounter(), 1);
    } else {
      // Refused classes must throw; the delete only matters if an object comes back anyway.
      const std::string message = ebs_errorOf([&] { delete vtr_create(row.id); });
      EXPECT_NE(message.find(std::string(kCreate) + "creation of class '" + row.name +
                             "' is disabled or not implemented"),
                std::string::npos)
          << message;
    }
  }
  // 0x429011 is one past the table's last id, and 4362257 is the same number in decimal, as the
  // message prints it.
  EXPECT_NE(ebs_errorOf([] { delete vtr_create(0x429011); })
                .find(std::string(kCreate) +
                      "cannot create class of type number '4362257' class is not registred"),
            std::string::npos);
  ebs_ObjectPtr range;
  range.adopt(vtr_create(0x42900B));
  // A range created by the registry starts as (0, 0).
  const vtr_Range& created = dynamic_cast<const vtr_Range&>(*range);
  EXPECT_EQ(created.minE, 0.0f);
  EXPECT_EQ(created.maxE, 0.0f);
}

TEST(VtrRange, RecordsAndShortForm) {
  vtr_init();
  vtr_Range range(0.25f, 0.75f);
  ebs_expectRoundTrip(range);

  // The short form reads without class header or version.
  vtr_Range shortForm;
  // The short form is a bracketed, comma-separated pair.
  ebs_readText(shortForm, "[ 0.25 , 0.75 ]");
  EXPECT_EQ(shortForm.minE, 0.25f);
  EXPECT_EQ(shortForm.maxE, 0.75f);
  const std::string text = ebs_textOf(shortForm);
  // Writing always produces the full record, so a range read from the short form prints the same
  // as the one constructed directly.
  EXPECT_EQ(text, ebs_textOf(range));
  EXPECT_NE(text.find("vtr_Range"), std::string::npos) << text;
  EXPECT_NE(text.find("1.00\nmin = "), std::string::npos) << text;
  EXPECT_NE(text.find("\nmax = "), std::string::npos) << text;

  // A binary record typed by hand: header, version 100, min, max.
  vtr_Range binary;
  ebs_readRecord(binary, ebs_binaryHeader(0x42900B, 100) + ebs_rawBytes(-1.5f) + ebs_rawBytes(2.0f),
                 esm_IO_BINARY);
  EXPECT_EQ(binary.minE, -1.5f);
  EXPECT_EQ(binary.maxE, 2.0f);

  // A broken short form is the stream's parse error; the range keeps its
  // values.
  vtr_Range broken(1, 2);
  // Without the comma the stream throws, and the check below shows the read left broken unchanged.
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(broken, "[ 0.25 0.75 ]"); }).find("expected ','"),
            std::string::npos);
  EXPECT_EQ(broken.minE, 1.0f);
  EXPECT_EQ(broken.maxE, 2.0f);

  // The three expectations fit max + t·(min − max): 0.75 at t = 0, 0.25 at t = 1, and 0.75 −
  // 0.5·0.5 = 0.5 at t = 0.5.
  EXPECT_EQ(range.blend(0.0f), 0.75f);
  EXPECT_EQ(range.blend(1.0f), 0.25f);
  EXPECT_EQ(range.blend(0.5f), 0.5f);
  // Equality compares the class only, so (0.25, 0.75) equals (9, 10).
  EXPECT_TRUE(range == vtr_Range(9, 10));
}

TEST(VtrBases, ConversionsAndEquality) {
  vte_init();
  vte_ScriptedRevisor revisor;
  vtr_Range range;
  // Assigning from a different class throws, and the message names the source reference type and
  // the target reference type.
  EXPECT_EQ(
      ebs_errorOf([&] { revisor.vtr_Revisor::operator=(static_cast<const ebs_Object&>(range)); }),
      "ert_Error ebs_Object& vtr_Revisor::operator=( const ebs_Object& objectA ) : cannot "
      "convert class 'vtr_Range&' into 'vte_ScriptedRevisor&'");
  vte_ScriptedFlow flow;
  vtr_RigidFilter rigid;
  EXPECT_NE(ebs_errorOf([&] { flow.vtr_Flow::operator=(static_cast<const ebs_Object&>(rigid)); })
                .find("vtr_Flow::operator=( const ebs_Object& objectA ) : cannot convert class "
                      "'vtr_RigidFilter&'"),
            std::string::npos);
  // Two siblings derived from vtr_Filter still refuse assignment to each other.
  EXPECT_NE(ebs_errorOf([&] { rigid = static_cast<const ebs_Object&>(vtr_RigidPlanarFilter()); })
                .find("vtr_RigidFilter::operator=( const ebs_Object& objectA ) : cannot convert "
                      "class 'vtr_RigidPlanarFilter&' into 'vtr_RigidFilter&'"),
            std::string::npos);
  vtr_KalmanScalarFilter kalman;
  EXPECT_NE(ebs_errorOf([&] { kalman = static_cast<const ebs_Object&>(range); })
                .find("vtr_KalmanScalarFilter::operator=( const ebs_Object& objectA ) : cannot "
                      "convert class 'vtr_Range&'"),
            std::string::npos);

  // Equality tests the class only.
  vte_ScriptedFlow other;
  other.scriptE.shiftE = 4;
  EXPECT_TRUE(flow == other);
  vtr_KalmanScalarFilter noisy;
  noisy.rE = 3;
  // Different field values do not break equality.
  EXPECT_TRUE(kalman == noisy);
  EXPECT_FALSE(kalman == rigid);
  EXPECT_TRUE(rigid == vtr_RigidPlanarFilter());  // both are filters
  EXPECT_TRUE(revisor == vte_ScriptedRevisor());
  EXPECT_FALSE(revisor == range);

  // The base's weighted update forwards to the plain one.
  vte_OffsetScalarFilter offset;
  EXPECT_EQ(offset.update(1.0, 5.0f, 9.0f), offset.update(1.0, 5.0f));
}

// A revisor that keeps every default of the base.
class PlainRevisor : public vtr_Revisor {
 public:
  // The only override; every other member keeps the base's behaviour.
  float process(const eim_Image&, const egp_SpatialGraph&, egp_SpatialGraph&) const override {
    return 0;
  }
};

TEST(VtrBases, RevisorDefaults) {
  vtr_init();
  PlainRevisor revisor;
  vte_NullDetector detector;
  // By default the revisor needs no external detector, ignores a detector pointer that is handed
  // to it, and rejects a sensitivity by returning false.
  EXPECT_FALSE(revisor.requiresExternalDetector());
  revisor.detectorPtr(&detector);
  EXPECT_EQ(revisor.detectorPtr(), nullptr);
  EXPECT_FALSE(revisor.setSensitivity(0.5f));
  // pid() reports the base's name for this class.
  EXPECT_STREQ(revisor.pid().name(), "vtr_Revisor");
}

TEST(VtrBases, PlainTrackImplementsNothing) {
  vtr_init();
  vtr_Track track;
  const eim_ByteImage image(4, 4, false);
  const egp_SpatialGraph graph;
  // The whole message is compared: the error type, the full signature, then the fixed text.
  EXPECT_EQ(ebs_errorOf([&] { track.confidence(); }),
            "ert_Error float vtr_Track::confidence() const:\nfunction is not implemented in "
            "vtr_Track");
  // Each entry pairs the signature that must appear in the error with a call to that member.
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"const egp_SpatialGraph& vtr_Track::graph() const", [&] { track.graph(); }},
      {"float vtr_Track::timestamp() const", [&] { track.timestamp(); }},
      {"int32 vtr_Track::trackId() const", [&] { track.trackId(); }},
      {"vde_TrackInfo vtr_Track::trackInfo() const", [&] { track.trackInfo(); }},
      {"void vtr_Track::quality( float qualityA )", [&] { track.quality(1); }},
      {"void vtr_Track::smoothness( float smoothnessA )", [&] { track.smoothness(1); }},
      {"void vtr_Track::timestamp( float timeA )", [&] { track.timestamp(1.0f); }},
      {"void vtr_Track::init( vde_Detector* detectorPtrA, const eim_Image& imageA, const "
       "egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA )",
       [&] { track.init(nullptr, image, graph, 1, 0, 0); }},
      {"void vtr_Track::initDormant( vde_Detector* detectorPtrA, const eim_Image& imageA, const "
       "egp_SpatialGraph& graphA, float confidenceA, double timeA, int32 idA )",
       [&] { track.initDormant(nullptr, image, graph, 1, 0, 0); }},
      {"float vtr_Track::process( const eim_Image& imageA, double timeA )",
       [&] { track.process(image, 0); }},
      {"void vtr_Track::inject( const eim_Image& imageA, const egp_SpatialGraph& graphA, float "
       "confidenceA, double timeA )",
       [&] { track.inject(image, graph, 1, 0); }},
  };
  for (const auto& call : calls) {
    // Every member of the plain track must throw the same not-implemented message, with its own
    // signature.
    EXPECT_EQ(ebs_errorOf(call.second), std::string("ert_Error ") + call.first +
                                            ":\nfunction is not implemented in vtr_Track");
  }
  track.registerShared(graph);  // nothing to hand down
}

TEST(VtrPlainSim, Cases) {
  vtr_init();
  const egp_SpatialGraph pair = egp_testGraph({{{0, 0, 0, 5}}, {{1, 2, 0, -5}}});
  // Radius 1 about the centre (1, 0); the shifted copy is 1 away: 1 / 2.
  const egp_SpatialGraph shifted = egp_testGraph({{{7, 1, 0, 0}}, {{8, 3, 0, 0}}});
  const egp_SpatialGraph point = egp_testGraph({{{0, 4, 4, 0}}, {{1, 4, 4, 0}}});
  struct Case {
    const egp_SpatialGraph* g1;
    const egp_SpatialGraph* g2;
    float expected;
  };
  const egp_SpatialGraph empty;
  // The first three cases show the similarity is symmetric for these graphs; the empty graph and
  // the graph whose nodes coincide both give 0.
  const Case cases[] = {
      {&pair, &pair, 1.0f},   {&pair, &shifted, 0.5f}, {&shifted, &pair, 0.5f},
      {&empty, &empty, 0.0f}, {&point, &point, 0.0f},
  };
  // EXPECT_FLOAT_EQ tolerates rounding in the computed ratio.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(vtr_plainSim(*c.g1, *c.g2), c.expected);
  const egp_SpatialGraph three = egp_testGraph({{{0, 0, 0, 0}}, {{1, 1, 0, 0}}, {{2, 0, 1, 0}}});
  // Graphs with 2 and 3 nodes must be refused rather than compared.
  EXPECT_EQ(ebs_errorOf([&] { vtr_plainSim(pair, three); }),
            "ert_Error float vtr_plainSim( const egp_SpatialGraph& g1A, const egp_SpatialGraph& "
            "g2A ):\ngraphs differ in size");
}

}  // namespace vtr_tracking_test
