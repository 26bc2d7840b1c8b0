// The local topology detector: its record and read post-processing, the
// crop it cuts or warps, its sequence of detectors, fits and commands, and
// the mirrored detections. Node detectors are scripted (TestDetectors.h).
#include "vision/zendrik_legacy/vtp/LocalTopologyDetector.h"

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/IntAssoc.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtp/TestDetectors.h"
#include "vision/zendrik_legacy/vtp/Topology.h"
#include "vision/zendrik_legacy/vtp/TopologyFit.h"

namespace vtp_ltd_test {

// Four nodes symmetric about x = 0, not in one plane; nodes 0 and 1 lie 40
// apart (the default crop distance), so the model needs no scaling.
const float kModel[4][3] = {{-20, 0, 0}, {20, 0, 0}, {0, 20, -10}, {0, -20, -10}};

// Ids 0 .. 3 with their coordinates, plus one set of six precision values for each of the six node
// pairs of four nodes.
vtp_Topology model() {
  ebs_IntArr ids;
  ets_FloatVec positions, precisions;
  for (int32 i = 0; i < 4; ++i) {
    ids.add(i);
    for (float c : kModel[i]) positions.add(c);
  }
  for (int32 pair = 0; pair < 6; ++pair) {
    for (float value : {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f}) precisions.add(value);
  }
  vtp_Topology topology;
  topology.init(ids, positions, precisions);
  return topology;
}

// The model's x/y scaled by m about (cx, cy).
egp_SpatialGraph faceAt(float cxA, float cyA, float mA) {
  // Nodes keep the model's ids, and z is set to 0 as in a 2D landmark graph.
  egp_SpatialGraph graph;
  for (int32 i = 0; i < 4; ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(i);
    node.position(ets_Float3DVec(cxA + mA * kModel[i][0], cyA + mA * kModel[i][1], 0));
  }
  return graph;
}

// Pixel (x, y) = x / 2, for widths up to 512.
eim_ByteImage gradient(int32 widthA, int32 heightA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    // Dividing by 2 keeps the value within uint8 up to width 512 (511 / 2 = 255). A crop's first
    // and last pixel then reveal which image columns it came from.
    for (int32 x = 0; x < widthA; ++x) image.pixels()[y * widthA + x] = static_cast<uint8>(x / 2);
  }
  return image;
}

// Swaps nodes 0 and 1, the pair that is symmetric about x = 0. Nodes 2 and 3 lie on the axis and
// have no entry.
ebs_ObjectISet leftRight() {
  ebs_ObjectISet map;
  map.set(0, ebs_IntObj(1));
  map.set(1, ebs_IntObj(0));
  return map;
}

ebs_ObjectArr sequenceOf(const std::vector<const ebs_Object*>& stepsA) {
  ebs_ObjectArr sequence;
  // Each step is copied into the array, so the steps passed in are not shared with the detector.
  for (const ebs_Object* step : stepsA) sequence.add() = *step;
  return sequence;
}

// A detector with the test model, the given steps and, when asked, the left-right symmetry map.
// All other settings keep their defaults.
vtp_LocalTopologyDetector refiner(const std::vector<const ebs_Object*>& stepsA, bool mirrorA) {
  vtp_LocalTopologyDetector detector;
  detector.topology() = model();
  detector.sequence() = sequenceOf(stepsA);
  if (mirrorA) detector.symmetryMap() = leftRight();
  return detector;
}

void expectGraphNear(const egp_SpatialGraph& aA, const egp_SpatialGraph& bA, float dxA,
                     float dyA, float toleranceA) {
  ASSERT_EQ(aA.numberOfNodes(), bA.numberOfNodes());
  for (int32 i = 0; i < aA.numberOfNodes(); ++i) {
    EXPECT_EQ(aA.id(i), bA.id(i));
    EXPECT_NEAR(aA.position(i).xE, bA.position(i).xE + dxA, toleranceA) << "node " << i;
    EXPECT_NEAR(aA.position(i).yE, bA.position(i).yE + dyA, toleranceA) << "node " << i;
  }
}

// The only command a sequence accepts.
const ebs_StringObj kReset(ebs_String("reset detection"));
const std::string kProcess =
    "ert_Error float vtp_LocalTopologyDetector::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const:\n";

class VtpLocalTopologyDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vlm_init(); }
  // Each test starts and ends with an empty log of detector calls.
  void SetUp() override { vlm_calls().clear(); }
  void TearDown() override { vlm_calls().clear(); }
};

TEST_F(VtpLocalTopologyDetectorTest, DefaultRecordAndTheOlderBinaryVersion) {
  vtp_LocalTopologyDetector detector;
  const std::string text =
      "vtp_LocalTopologyDetector 1.01\n{\n"
      "\ttopology =       ebs_ObjectRef to NULL \n"
      "\tpose estimator = ebs_ObjectRef to NULL \n"
      "\tcrop distance =  ebs_ObjectRef to vde_RefDistance 1.00 \n"
      "\tid1 =  0\n\tid2 =  1\n\tvalue = 40\n\n"
      "\tcrop offset =    ( 0, 0, 0 )\n"
      "\tcrop width =     200\n"
      "\tcrop height =    200\n"
      "\tsymmetry map =   ebs_ObjectRef to NULL \n"
      "\tsequence =       ebs_ObjectRef to NULL \n"
      "\tdetector overrides = ebs_ObjectRef to NULL \n"
      "\tfilter warp coord adjust = false\n"
      "}\n";
  // The default record shows the crop distance's fields nested under its reference line.
  EXPECT_EQ(ebs_recordOf(detector, esm_IO_ASCII), text);
  ebs_expectRoundTrip(detector);

  // Version 1.00 in binary ends before the flag; a crop of 120 x 80.
  esm_OutMemStream fields(esm_IO_BINARY);
  // Fields of a version 1.00 binary record in write order: topology, pose estimator, crop distance
  // (2, 3, 50), offset (1, 2, 3), crop 120 x 80, then three empty references and no flag.
  ebs_ObjectRef().write(fields);
  ebs_ObjectRef().write(fields);
  ebs_ObjectRef(vde_RefDistance(2, 3, 50.0f)).write(fields);
  ets_Float3DVec(1, 2, 3).write(fields);
  fields.write(int32{120});
  fields.write(int32{80});
  for (int32 i = 0; i < 3; ++i) ebs_ObjectRef().write(fields);
  const std::string old = ebs_binaryHeader(0x42F00A, 100) + ebs_bytesOf(fields);
  vtp_LocalTopologyDetector read;
  // The whole old record is consumed, so nothing is left for a missing flag to read.
  EXPECT_EQ(ebs_readRecord(read, old, esm_IO_BINARY), static_cast<int64>(old.size()));
  EXPECT_FALSE(read.filterWarpCoordAdjust());
  EXPECT_EQ(read.cropWidth(), 120);
  EXPECT_EQ(read.cropHeight(), 80);
  EXPECT_EQ(read.cropOffset().zE, 3.0f);
  EXPECT_EQ(dynamic_cast<vde_RefDistance&>(*read.cropDistance().ptr()).id2E, 3);
  // The version 1.01 record holds the flag as its last byte.
  read.filterWarpCoordAdjust(true);
  std::string current = ebs_recordOf(read, esm_IO_BINARY);
  EXPECT_EQ(current.substr(current.size() - 1), std::string(1, '\1'));
  // Apart from the first ten bytes, the new record repeats the old one and then adds the flag
  // byte.
  EXPECT_EQ(current.substr(10, old.size() - 10), old.substr(10));
}

TEST_F(VtpLocalTopologyDetectorTest, ConfiguredRecordsRoundTrip) {
  vtp_TopologyFit fit;
  // A fit step, a command and a symmetry map must all survive a write and a read.
  vtp_LocalTopologyDetector detector = refiner({&fit, &kReset}, true);
  detector.cropOffset(ets_Float3DVec(0, 5, 0));
  detector.cropSize(120, 140);
  detector.filterWarpCoordAdjust(true);
  ebs_expectRoundTrip(detector);
  ebs_ObjectPtr created;
  // The class id creates the detector by name through the class registry.
  created.adopt(vtp_create(0x42F00A));
  EXPECT_EQ(created->pid().name(), std::string("vtp_LocalTopologyDetector"));
  vlm_ScriptedDetector scripted(1, 2, true);
  // A scripted detector with its settings also survives a round trip.
  ebs_expectRoundTrip(refiner({&scripted, &fit}, false), false);
}

TEST_F(VtpLocalTopologyDetectorTest, ANodeRegistryReadsAsItsSymmetryMap) {
  ebs_IntAssoc registry;
  registry.add("eyeLeftOuter", 3);
  registry.add("eyeRightOuter", 7);
  registry.add("noseTip", 5);
  std::string text = ebs_recordOf(vtp_LocalTopologyDetector(), esm_IO_ASCII);
  const std::string line = "symmetry map =   ebs_ObjectRef to NULL ";
  // A registry record is put where the symmetry map belongs, in an otherwise default record.
  text.replace(text.find(line), line.size(),
               "symmetry map =   " + ebs_textOf(ebs_ObjectRef(registry)));
  vtp_LocalTopologyDetector detector;
  ebs_readText(detector, text);
  const ebs_ObjectISet& map = dynamic_cast<const ebs_ObjectISet&>(*detector.symmetryMap().ptr());
  // Only the left/right outer pair enters the map, mapped both ways; the nose tip gets no entry.
  EXPECT_EQ(map.size(), 2);
  EXPECT_EQ(map.toInt32(3), 7);
  EXPECT_EQ(map.toInt32(7), 3);
  std::string again = ebs_recordOf(detector, esm_IO_ASCII);
  // The converted map is what gets written back; the registry is gone.
  EXPECT_NE(again.find("symmetry map =   ebs_ObjectRef to ebs_ObjectISet"), std::string::npos)
      << again;
  EXPECT_EQ(again.find("ebs_IntAssoc"), std::string::npos);
}

TEST_F(VtpLocalTopologyDetectorTest, ParameterPairsAndOverridesTuneTheDetectorsWhenRead) {
  ebs_ObjectSSet tuning;
  tuning.set("shift x", ebs_FloatObj(5));
  tuning.set("allow mirroring", ebs_BoolObj(true));
  ebs_ObjectArr pair;
  // A (detector, set) pair: the set sets shift x to 5 and turns mirroring on.
  pair.add() = vlm_ScriptedDetector(1, 0, false);
  pair.add() = tuning;
  vlm_ScriptedDetector plain;
  vtp_TopologyFit fit;
  vtp_LocalTopologyDetector detector = refiner({&pair, &plain, &fit}, false);
  ebs_ObjectSSet overrides;
  overrides.set("precision", ebs_FloatObj(4));
  std::string text = ebs_recordOf(detector, esm_IO_ASCII);
  const std::string line = "detector overrides = ebs_ObjectRef to NULL ";
  // Overrides are set only in the record text, so read is what must apply them.
  text.replace(text.find(line), line.size(),
               "detector overrides = " + ebs_textOf(ebs_ObjectRef(overrides)));

  vtp_LocalTopologyDetector read;
  ebs_readText(read, text);
  const ebs_ObjectArr& steps = dynamic_cast<const ebs_ObjectArr&>(*read.sequence().ptr());
  ASSERT_EQ(steps.size(), 3);
  // The pair became one detector, carrying both its set and the override precision of 4.
  const vlm_ScriptedDetector& tuned = dynamic_cast<const vlm_ScriptedDetector&>(steps.object(0));
  EXPECT_EQ(tuned.shiftXE, 5.0f);
  EXPECT_TRUE(tuned.mirrorE);
  EXPECT_EQ(tuned.precisionE, 4.0f);
  // The plain detector receives the overrides too, and the fit is left unchanged.
  EXPECT_EQ(dynamic_cast<const vlm_ScriptedDetector&>(steps.object(1)).precisionE, 4.0f);
  EXPECT_EQ(steps.pid(2).name(), std::string("vtp_TopologyFit"));
  EXPECT_TRUE(read.detectorOverrides().empty());
  std::string again = ebs_recordOf(read, esm_IO_ASCII);
  // The overrides are dropped after read and written back as NULL.
  EXPECT_NE(again.find(line), std::string::npos);
  EXPECT_EQ(again.find("ebs_ObjectSSet"), std::string::npos);
}

TEST_F(VtpLocalTopologyDetectorTest, ReadRefusesWrongClassesAndCropSizes) {
  vtp_LocalTopologyDetector detector;
  const std::string intRef = ebs_textOf(ebs_ObjectRef(ebs_IntObj(4)));
  // Each edit is refused with its message: sizes outside 1 .. 32767, a 5000 x 5000 crop over 2^24
  // pixels, and integer objects where a topology, pose estimator, map or sequence belongs.
  ebs_expectEditsRefused(
      detector,
      {{"crop width =     200", "crop width =     0",
        "crop size 0 x 200 is not 1 .. 32767 pixels a side within 16777216 pixels"},
       {"crop height =    200", "crop height =    32768", "crop size 200 x 32768"},
       {"crop width =     200\n\tcrop height =    200",
        "crop width =     5000\n\tcrop height =    5000", "crop size 5000 x 5000"},
       {"topology =       ebs_ObjectRef to NULL ", "topology =       " + intRef,
        "cannot cast 'ebs_IntObj&' to 'vtp_Topology&'"},
       {"pose estimator = ebs_ObjectRef to NULL ", "pose estimator = " + intRef, "to 'vde_PoseEstimator&'"},
       {"symmetry map =   ebs_ObjectRef to NULL ", "symmetry map =   " + intRef, "to 'ebs_ObjectISet&'"},
       {"sequence =       ebs_ObjectRef to NULL ", "sequence =       " + intRef, "to 'ebs_ObjectArr&'"}});
  // A refused size leaves the crop at 200 x 200.
  EXPECT_THROW(detector.cropSize(-1, 10), ert_Error);
  EXPECT_EQ(detector.cropWidth(), 200);
}

TEST_F(VtpLocalTopologyDetectorTest, TheCropIsCutBelowModelScaleAndWarpedAboveIt) {
  vlm_ScriptedDetector scripted;
  vtp_LocalTopologyDetector detector = refiner({&scripted}, false);
  const eim_ByteImage image = gradient(512, 512);
  egp_SpatialGraph out;

  // m = 0.5: the section (200, 200) - (300, 300), unscaled.
  const egp_SpatialGraph small = faceAt(250, 250, 0.5f);
  // One scripted call returns a confidence of 1. The crop spans columns 200 .. 299, so its pixels
  // run from 100 to 149. Node 0 at (240, 250) lands at (40, 50).
  EXPECT_EQ(detector.process(image, small, out), 1.0f);
  ASSERT_EQ(vlm_calls().size(), 1u);
  EXPECT_EQ(vlm_calls()[0].widthE, 100);
  EXPECT_EQ(vlm_calls()[0].heightE, 100);
  EXPECT_EQ(vlm_calls()[0].firstPixelE, 100);
  EXPECT_EQ(vlm_calls()[0].lastPixelE, 149);
  EXPECT_NEAR(vlm_calls()[0].graphE.position(0).xE, 40.0f, 1e-3f);
  EXPECT_NEAR(vlm_calls()[0].graphE.position(0).yE, 50.0f, 1e-3f);
  expectGraphNear(out, small, 0, 0, 1e-3f);

  // m = 2: 200 x 200 pixels of the image shrunk by 2 around (250, 250),
  // image columns 50 .. 450.
  const egp_SpatialGraph large = faceAt(250, 250, 2.0f);
  // Columns 50 .. 450 shrunk by 2 give pixels of about 25 .. 224. Node 0 at (210, 250) lands at
  // 0.5 * (210, 250) - (25, 25) = (80, 100).
  detector.process(image, large, out);
  ASSERT_EQ(vlm_calls().size(), 2u);
  EXPECT_EQ(vlm_calls()[1].widthE, 200);
  EXPECT_EQ(vlm_calls()[1].heightE, 200);
  EXPECT_NEAR(vlm_calls()[1].firstPixelE, 25, 1);
  EXPECT_NEAR(vlm_calls()[1].lastPixelE, 224, 1);
  EXPECT_NEAR(vlm_calls()[1].graphE.position(0).xE, 80.0f, 1e-3f);
  EXPECT_NEAR(vlm_calls()[1].graphE.position(0).yE, 100.0f, 1e-3f);
  expectGraphNear(out, large, 0, 0, 1e-3f);

  // Past the border: (-40, -40) - (60, 60) is clipped to (0, 0) - (60, 60);
  // the output is still in image coordinates.
  const egp_SpatialGraph corner = faceAt(10, 10, 0.5f);
  // The clipped crop starts at column 0, so node 0 at image x 0 stays at crop x 0.
  detector.process(image, corner, out);
  EXPECT_EQ(vlm_calls()[2].widthE, 60);
  EXPECT_EQ(vlm_calls()[2].heightE, 60);
  EXPECT_NEAR(vlm_calls()[2].graphE.position(0).xE, 0.0f, 1e-3f);
  expectGraphNear(out, corner, 0, 0, 1e-3f);

  // A huge scale still warps into the configured crop; one beyond the
  // float range of the pose fit is refused.
  detector.process(image, faceAt(250, 250, 1e12f), out);
  ASSERT_EQ(vlm_calls().size(), 4u);
  EXPECT_EQ(vlm_calls()[3].widthE, 200);
  EXPECT_EQ(vlm_calls()[3].heightE, 200);
  // At m = 1e20 the pose fit leaves the float range, and no crop is made.
  EXPECT_EQ(ebs_errorOf([&] { detector.process(image, faceAt(250, 250, 1e20f), out); }),
            kProcess + "the graph gives no finite crop");
}

TEST_F(VtpLocalTopologyDetectorTest, ALoneResetReturnsTheInputGraph) {
  vtp_LocalTopologyDetector detector = refiner({&kReset}, true);
  const eim_ByteImage image = gradient(300, 300);
  for (float m : {0.5f, 2.0f}) {
    egp_SpatialGraph graph = faceAt(150, 140, m);
    // A pose of 2I checks that the matrix is normalised on the way out in both the cut and the
    // warp branch.
    graph.principalMat(ets_Float3DMat(2, 0, 0, 0, 2, 0, 0, 0, 2));
    egp_SpatialGraph out;
    // A reset calls no detector, so the confidence is 0 and the graph comes back where it started.
    EXPECT_EQ(detector.process(image, graph, out), 0.0f);
    expectGraphNear(out, graph, 0, 0, 1e-3f);
    // The pose matrix comes back divided by its first row's length.
    EXPECT_NEAR(out.principalMat().a11E, 1.0f, 1e-6f);
    EXPECT_NEAR(out.principalMat().a33E, 1.0f, 1e-6f);
    // Input and output may be one graph.
    detector.process(image, graph, graph);
    expectGraphNear(graph, out, 0, 0, 1e-3f);
  }
}

TEST_F(VtpLocalTopologyDetectorTest, MirroredDetectionsJoinAtAFit) {
  vlm_ScriptedDetector mirrored(3, 2, true);
  vlm_ScriptedDetector counting;
  vtp_TopologyFit fit;
  vtp_LocalTopologyDetector detector =
      refiner({&mirrored, &counting, &fit, &counting, &kReset, &counting}, true);
  egp_SpatialGraph out;
  // Five detector calls at 1 each: the mirrored detector runs on both crops, and the counting
  // detector runs three times.
  EXPECT_EQ(detector.process(gradient(300, 300), faceAt(150, 150, 0.5f), out), 5.0f);
  const std::vector<vlm_DetectorCall>& calls = vlm_calls();
  ASSERT_EQ(calls.size(), 5u);
  // The mirrored crop and graph: node 0 at (40, 50) appears as node 1 at
  // (100 - 40, 50) in a crop whose first pixel is the last one's.
  EXPECT_EQ(calls[1].detectionsBeforeE, 0);
  // Mirroring x turns the main crop's last pixel into the mirrored crop's first.
  EXPECT_EQ(calls[1].firstPixelE, calls[0].lastPixelE);
  EXPECT_EQ(calls[1].graphE.id(0), 1);
  EXPECT_NEAR(calls[1].graphE.position(0).xE, 60.0f, 1e-3f);
  // The main detections hold only the main crop's until the fit joins the
  // mirrored ones; a fit does not empty them, a reset does.
  EXPECT_EQ(calls[2].detectionsBeforeE, 4);
  // The mirrored detector leaves 4 detections and the counting detector brings them to 8. The fit
  // then joins the 4 mirrored ones, giving 12. The reset empties the set, so the last call sees 0.
  EXPECT_EQ(calls[3].detectionsBeforeE, 12);
  EXPECT_EQ(calls[4].detectionsBeforeE, 0);
}

TEST_F(VtpLocalTopologyDetectorTest, AFitMovesTheGraphToTheDetections) {
  vlm_ScriptedDetector shifting(3, 2, true);
  // A high precision lets the fit follow the shifted detections closely.
  shifting.precisionE = 100;
  vtp_TopologyFit fit;
  const egp_SpatialGraph face = faceAt(150, 150, 0.5f);
  egp_SpatialGraph out;
  // Main detections only: the whole shift.
  refiner({&shifting, &fit}, false).process(gradient(300, 300), face, out);
  // The graph moves by (3, 2), and the pose stays a rotation with no skew.
  expectGraphNear(out, face, 3, 2, 0.05f);
  EXPECT_NEAR(out.principalMat().a11E, 1.0f, 1e-3f);
  EXPECT_NEAR(out.principalMat().a12E, 0.0f, 1e-3f);
  // The mirrored crop's detections come back shifted by -3 in x.
  refiner({&shifting, &fit}, true).process(gradient(300, 300), face, out);
  // Mirrored detections shifted by +3 come back at -3 in x, which cancels the main shift; y keeps
  // its 2.
  expectGraphNear(out, face, 0, 2, 0.05f);
  // A fit without detections fails and leaves the graph.
  refiner({&fit}, true).process(gradient(300, 300), face, out);
  // The fit has no detections and fails, so the input graph is returned unchanged.
  expectGraphNear(out, face, 0, 0, 1e-3f);
}

TEST_F(VtpLocalTopologyDetectorTest, InvalidStepsImagesAndConfigurationsRaise) {
  const eim_ByteImage image = gradient(300, 300);
  const egp_SpatialGraph face = faceAt(150, 150, 0.5f);
  egp_SpatialGraph out;
  const ebs_StringObj typo(ebs_String("reset detections"));
  // Command, class and image errors each name what was refused.
  EXPECT_EQ(ebs_errorOf([&] { refiner({&typo}, false).process(image, face, out); }),
            kProcess + "invalid command 'reset detections'");
  const ebs_IntObj number(3);
  EXPECT_EQ(ebs_errorOf([&] { refiner({&number}, false).process(image, face, out); }),
            kProcess + "invalid object in sequence 'ebs_IntObj'");
  eim_RGBByteImage colour;
  colour.size(10, 10);
  EXPECT_EQ(ebs_errorOf([&] { refiner({&kReset}, false).process(colour, face, out); }),
            kProcess + "imageA (eim_RGBByteImage) must be eim_ByteImage");

  vtp_LocalTopologyDetector detector = refiner({&kReset}, false);
  // Id 9 is not in the topology, so the model distance is not positive.
  detector.cropDistance() = vde_RefDistance(0, 9, 40);
  EXPECT_EQ(ebs_errorOf([&] { detector.process(image, face, out); }),
            kProcess + "crop distance ids 0 and 9 are not two separate nodes of the topology");
  // Both ids are node 1, which gives a distance of 0 and is refused in the same way.
  detector.cropDistance() = vde_RefDistance(1, 1, 40);
  EXPECT_THROW(detector.process(image, face, out), ert_Error);
  detector.cropDistance() = vde_RefDistance(0, 1, 40);
  egp_SpatialGraph broken = face;
  // One NaN node makes the pose fit non-finite.
  broken.position(2, ets_Float3DVec(std::numeric_limits<float>::quiet_NaN(), 0, 0));
  EXPECT_EQ(ebs_errorOf([&] { detector.process(image, broken, out); }),
            kProcess + "the graph gives no finite crop");
  // Each case is refused before any detector runs.
  EXPECT_EQ(vlm_calls().size(), 0u);
}

TEST_F(VtpLocalTopologyDetectorTest, AReadRecordWithoutARequiredReferenceNamesItsKeyOnAFace) {
  const eim_ByteImage image = gradient(300, 300);
  const egp_SpatialGraph face = faceAt(150, 150, 0.5f);
  const std::string record = ebs_recordOf(refiner({&kReset}, false), esm_IO_ASCII);
  // Each key with the key after it, where its reference's record ends.
  const std::pair<const char*, const char*> keys[] = {{"topology", "\tpose estimator ="},
                                                      {"crop distance", "\tcrop offset ="},
                                                      {"sequence", "\tdetector overrides ="}};
  for (const auto& [key, after] : keys) {
    // The value runs from the key's reference line up to the next key, which spans the nested crop
    // distance record.
    const size_t value = record.find("ebs_ObjectRef to ", record.find(std::string(key) + " ="));
    const size_t next = record.find(after, value);
    ASSERT_NE(next, std::string::npos) << key;
    std::string edited = record;
    edited.replace(value, next - value, "ebs_ObjectRef to NULL \n");
    vtp_LocalTopologyDetector read;
    // Read accepts empty references; process refuses them and names the key.
    ebs_readText(read, edited);
    egp_SpatialGraph out;
    EXPECT_EQ(ebs_errorOf([&] { read.process(image, face, out); }),
              kProcess + "'" + key + "' is empty");
  }
}

}  // namespace vtp_ltd_test
