/*
 * Exercises the forwarding rules of the vde interface bases: each pair of alternative entry points
 * (byte image or any image, range or scale range, graph with or without image) calls whichever
 * side a subclass overrides, and a base with neither side overridden throws an ert_Error. Small
 * subclasses each override one side and record or return what they were given, so every test can
 * trace which form ran. ebs_errorOf turns a thrown error into its message, which the tests compare
 * in full. The warp-box test checks vde_localWarpBox's size and coordinate limits case by case,
 * and the last test covers class-checked assignment and comparison.
 */
#include "vision/zendrik_legacy/vde/Interfaces.h"

#include <cmath>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"

namespace interfaces_test {
namespace {

class InterfacesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The second call checks that a repeated initialization is accepted, since a throw here fails
    // the whole suite.
    vde_init();
    vde_init();
  }
};

// Shared tail of every "not implemented" refusal from vde_Detector.
const char kNotImplemented[] = "function is not implemented in vde_Detector";

// A detector with a 24 x 24 patch; each test overrides the sides it needs.
class PatchDetector : public vde_Detector {
 public:
  int32 patchWidth() const override { return 24; }
  int32 patchHeight() const override { return 24; }
};

// Overrides only the byte-image scan: records the regions it was given and,
// for an image wider than 4, scans its left 4 x 4 part through the form on
// any image (an override may call back into the other side).
class ByteScanner : public PatchDetector {
 public:
  using vde_Detector::process;
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override {
    regionsE.push_back(regionA);
    if (imageA.width() > 4) {
      eim_ByteImage part = eim_testGray(4, 4, std::vector<uint8>(16, 0));
      // The part is 4 wide, so the nested call comes back here once more and stops; an 8-wide
      // image therefore records two regions per outer call.
      process(static_cast<const eim_Image&>(part), regionA, infoArrA);
    }
    return static_cast<int32>(regionsE.size());
  }
  mutable std::vector<ets_IntRect> regionsE;
};

// Overrides only the scan of any image.
class ImageScanner : public PatchDetector {
 public:
  using vde_Detector::process;
  int32 process(const eim_Image& imageA, const ets_IntRect&, vde_DetInfoArr&) const override {
    // Returning the width lets a test see that a byte image reached this form.
    return imageA.width();
  }
};

class RangeDetector : public PatchDetector {
 public:
  bool setRange(float minA, float maxA) override {
    rangeE = ets_Float2DVec(minA, maxA);
    // Returning false shows what the forwarding base passes on: setScaleRange still reports true,
    // setRange reports this false.
    return false;
  }
  ets_Float2DVec rangeE;
};

class ScaleRangeDetector : public PatchDetector {
 public:
  bool setScaleRange(float minA, float maxA) override {
    rangeE = ets_Float2DVec(minA, maxA);
    return false;
  }
  ets_Float2DVec rangeE;
};

class GraphDetector : public PatchDetector {
 public:
  using vde_Detector::createGraph;
  bool createGraph(const vde_DetInfo&, egp_SpatialGraph& graphA) const override {
    // Adds a node without clearing, so repeated calls on one graph accumulate nodes.
    graphA.addNode();
    return true;
  }
};

TEST_F(InterfacesTest, DetectorRangesForwardToTheOverriddenSide) {
  RangeDetector onlyRange;
  // The base setScaleRange forwards to the overridden setRange and reports true even though the
  // override answered false.
  EXPECT_TRUE(onlyRange.setScaleRange(2, 8));
  EXPECT_EQ(onlyRange.rangeE.xE, 2);
  EXPECT_EQ(onlyRange.rangeE.yE, 8);

  ScaleRangeDetector onlyScale;
  // The base setRange forwards to the overridden setScaleRange and returns its false.
  EXPECT_FALSE(onlyScale.setRange(3, 9));
  EXPECT_EQ(onlyScale.rangeE.xE, 3);
  EXPECT_EQ(onlyScale.rangeE.yE, 9);

  PatchDetector neither;
  // With neither side overridden, each call is refused in the name of the other form: setRange's
  // message names setScaleRange, and the reverse.
  EXPECT_EQ(ebs_errorOf([&] { neither.setRange(1, 2); }),
            std::string("ert_Error bool vde_Detector::setScaleRange( float minA, float maxA ):\n") +
                kNotImplemented);
  EXPECT_EQ(ebs_errorOf([&] { neither.setScaleRange(1, 2); }),
            std::string("ert_Error bool vde_Detector::setRange( float minA, float maxA ):\n") +
                kNotImplemented);
  // A refusal leaves nothing behind: the next call is refused the same way.
  EXPECT_EQ(ebs_errorOf([&] { neither.setRange(1, 2); }),
            ebs_errorOf([&] { neither.setRange(1, 2); }));
  // These setters have no counterpart to forward to and just answer false without throwing.
  EXPECT_FALSE(neither.setRollRange(0, 90));
  EXPECT_FALSE(neither.setPanRange(0, 90));
  EXPECT_FALSE(neither.setTiltRange(0, 90));
  EXPECT_FALSE(neither.setSensitivity(0.5f));
  EXPECT_FALSE(neither.setMaxObjects(3));
  EXPECT_FALSE(neither.addBlindRegion(ets_IntRect(0, 0, 1, 1)));
  EXPECT_FALSE(neither.clearBlindRegions());
  // The base leaves a confidence unchanged: 0.25 in the range 0 to 1 comes back as 0.25.
  EXPECT_EQ(neither.convertConfidence(0.25f, 0, 1), 0.25f);
}

TEST_F(InterfacesTest, DetectorScansForwardByImageClass) {
  eim_ByteImage gray = eim_testGray(8, 2, std::vector<uint8>(16, 5));
  eim_TestRGBImage colour(2, 1, {ebs_RGBByte(), ebs_RGBByte()});
  vde_DetInfoArr found;

  ByteScanner bytes;
  // The whole image: the region (0, 0, 0, 0); the nested scan of a part
  // through the other side is no recursion.
  EXPECT_EQ(bytes.process(gray, found), 2);
  // Trace for the 8 x 2 image: the byte form records region 1 and scans the 4 x 4 part, which
  // records region 2 and stops, so the call returns 2.
  ASSERT_EQ(bytes.regionsE.size(), 2u);
  EXPECT_EQ(bytes.regionsE[0], ets_IntRect(0, 0, 0, 0));
  // The any-image form hands the byte image to the override: it records region 3, the nested part
  // records region 4, and the call returns 4, leaving the given rectangle at index 2.
  EXPECT_EQ(bytes.process(static_cast<const eim_Image&>(gray), ets_IntRect(1, 2, 3, 4), found), 4);
  EXPECT_EQ(bytes.regionsE[2], ets_IntRect(1, 2, 3, 4));
  // The any-image base handles byte images only, so a colour image is refused by its class name.
  EXPECT_EQ(ebs_errorOf([&] { bytes.process(colour, ets_IntRect(), found); }),
            "ert_Error int32 process( const eim_Image& imageA, const ets_IntRect& regionA, "
            "vde_DetInfoArr& infoArrA ) const:\neim_RGBByteImage is not handled in vde_Detector");

  ImageScanner images;
  // The two-argument byte form reaches the overridden any-image form, which returns the width 8.
  EXPECT_EQ(images.process(gray, found), 8);

  PatchDetector neither;
  const std::string fromBytes =
      "ert_Error int32 process( const eim_Image& imageA, const ets_IntRect& regionA, "
      "vde_DetInfoArr& infoArrA ) const:\n";
  const std::string fromImage =
      "ert_Error int32 vde_Detector::process( const eim_ByteImage& imageA, const ets_IntRect& "
      "regionA, vde_DetInfoArr& infoArrA ) const:\n";
  // As with the ranges, each refusal names the opposite form: calling the byte form yields the
  // any-image message, and calling the any-image form yields the byte message.
  EXPECT_EQ(ebs_errorOf([&] { neither.process(gray, found); }), fromBytes + kNotImplemented);
  EXPECT_EQ(ebs_errorOf([&] {
              neither.process(static_cast<const eim_Image&>(gray), ets_IntRect(), found);
            }),
            fromImage + kNotImplemented);
}

TEST_F(InterfacesTest, DetectorBaseAnswersAndRefusals) {
  PatchDetector detector;
  // The indexed call forwards to the argument-free refGraph, whose refusal is the one reported.
  EXPECT_EQ(ebs_errorOf([&] { detector.refGraph(3); }),
            std::string("ert_Error const egp_SpatialGraph& vde_Detector::refGraph() const:\n") +
                kNotImplemented);
  eim_ByteImage gray = eim_testGray(1, 1, {0});
  eim_ByteImage heat;
  // This refusal uses its own wording, "Function is not available", not kNotImplemented.
  EXPECT_EQ(ebs_errorOf([&] { detector.createHeatMap(gray, heat); }),
            "ert_Error void vde_Detector::createHeatMap( const eim_Image& inImageA, eim_Image& "
            "outImageA ) const:\nFunction is not available in vde_Detector");
  EXPECT_STREQ(detector.createGraphPreferredCid().name(), "egp_SpatialGraph");

  vde_DetInfo info;
  info.actE = 0.75f;
  egp_SpatialGraph graph;
  float confidence = -1;
  // The base answers false and leaves the confidence untouched at -1.
  EXPECT_FALSE(detector.createGraph(info, gray, graph, &confidence));
  EXPECT_EQ(confidence, -1);
  GraphDetector graphs;
  EXPECT_TRUE(graphs.createGraph(info, gray, graph, nullptr));
  // With a confidence pointer, the forwarding form copies info.actE (0.75) into it; with nullptr
  // it skips that.
  EXPECT_TRUE(graphs.createGraph(info, gray, graph, &confidence));
  EXPECT_EQ(confidence, 0.75f);
  // Each of the two successful calls added one node to the same graph.
  EXPECT_EQ(graph.numberOfNodes(), 2);
}

class ByteRefiner : public vde_LocalDetector {
 public:
  using vde_LocalDetector::process;
  float process(const eim_ByteImage& imageA, const egp_SpatialGraph&,
                egp_SpatialGraph&) const override {
    return static_cast<float>(imageA.width());
  }
};

class GraphPose : public vde_PoseEstimator {
 public:
  using vde_PoseEstimator::process;
  void process(const egp_SpatialGraph&, ets_Float3DMat& outPoseMatA) const override {
    outPoseMatA = ets_Float3DMat(1, 2, 3, 4, 5, 6, 7, 8, 9);
  }
};

TEST_F(InterfacesTest, RefinersAndEstimatorsForwardOrRefuse) {
  eim_ByteImage gray = eim_testGray(3, 1, {1, 2, 3});
  eim_TestRGBImage colour(1, 1, {ebs_RGBByte()});
  egp_SpatialGraph graph;

  ByteRefiner refiner;
  // The any-image form forwards a byte image to the byte override, which returns the width 3.
  EXPECT_EQ(refiner.process(static_cast<const eim_Image&>(gray), graph, graph), 3.0f);
  EXPECT_EQ(refiner.refDepthPose(), ets_Float2DVec(0, 0));
  // A colour image is refused by class name before any override is reached.
  EXPECT_EQ(ebs_errorOf([&] { refiner.process(colour, graph, graph); }),
            "ert_Error float vde_LocalDetector::process( const eim_Image& imageA, const "
            "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const:\neim_RGBByteImage is "
            "not handled in vde_LocalDetector");
  vde_LocalDetector neither;
  EXPECT_EQ(ebs_errorOf([&] { neither.process(gray, graph, graph); }),
            "ert_Error float vde_LocalDetector::process( const eim_Image& imageA, const "
            "egp_SpatialGraph& inGraphA, egp_SpatialGraph& outGraphA ) const:\nfunction is not "
            "implemented in vde_LocalDetector");

  // A colour image falls back to the graph-only form.
  GraphPose pose;
  // Both the colour and the byte image end in the graph-only override, so both give the same
  // matrix.
  EXPECT_EQ(pose.poseMat(colour, graph), ets_Float3DMat(1, 2, 3, 4, 5, 6, 7, 8, 9));
  EXPECT_EQ(pose.poseMat(gray, graph), ets_Float3DMat(1, 2, 3, 4, 5, 6, 7, 8, 9));
  vde_PoseEstimator noPose;
  EXPECT_EQ(
      ebs_errorOf([&] { noPose.poseMat(colour, graph); }),
      "ert_Error void vde_PoseEstimator::process( const egp_SpatialGraph& graphA, ets_Float3DMat& "
      "outPoseMatA ) const:\nfunction is not implemented in vde_PoseEstimator");

  vde_SurfaceEstimator surface;
  // The call operator reaches the graph-only process, whose refusal begins with a capital
  // "Function".
  EXPECT_EQ(
      ebs_errorOf([&] { surface(gray, graph); }),
      "ert_Error void vde_SurfaceEstimator::process( const egp_SpatialGraph& graphA, "
      "egp_SpatialGraph& surfaceA ) const:\nFunction is not implemented in vde_SurfaceEstimator");

  vde_ImageTrafo trafo;
  eim_ByteImage out;
  // The base transform supports no pair of image classes, not even identical ones.
  EXPECT_FALSE(trafo.supports(gray.pid(), gray.pid(), true));
  EXPECT_EQ(ebs_errorOf([&] { trafo.process(gray, graph, out, graph); }),
            "ert_Error void vde_ImageTrafo::process( const eim_Image& inImageA, const "
            "egp_SpatialGraph& inGraphA, eim_Image& outImageA, egp_SpatialGraph& outGraphA ) "
            "const:\nfunction is not implemented in vde_ImageTrafo");
}

TEST_F(InterfacesTest, RefinerWarpBoxesAreBounded) {
  const float nan = std::nanf("");
  const struct {
    std::vector<ets_Float2DVec> nodes;
    float marginX, marginY;
    ets_FloatRect box;  // when accepted
    const char* error;  // nullptr: accepted
  } cases[] = {
      {{}, 2, 3, ets_FloatRect(-2, -3, 2, 3), nullptr},
      {{{0, 0}}, 0.5f, 0.5f, ets_FloatRect(-0.5f, -0.5f, 0.5f, 0.5f), nullptr},
      {{{0, 0}}, 0.25f, 5, {}, "the warped image of 0.5 x 10 pixels cannot be built"},
      {{{7, 1}, {-32758, 2}}, 1, 1, ets_FloatRect(-32759, 0, 8, 3), nullptr},  // 32767 wide
      {{{7, 1}, {-32759, 2}}, 1, 1, {}, "the warped image of 32768 x 3 pixels cannot be built"},
      {{{0, 0}, {0, 32766}}, 1, 1, {}, "the warped image of 2 x 32768 pixels cannot be built"},
      {{{0, 0}, {4094, 4094}}, 1, 1, ets_FloatRect(-1, -1, 4095, 4095), nullptr},  // 2^24
      {{{0, 0}, {4094, 4095}}, 1, 1, {}, "the warped image of 4096 x 4097 pixels cannot be built"},
      {{{0, 0}}, 1e30f, 1, {}, "the warped image of 2e+30 x 2 pixels cannot be built"},
      {{{-1e9f, 1e9f}}, 64, 128, ets_FloatRect(-1e9f - 64, 1e9f - 128, -1e9f + 64, 1e9f + 128),
       nullptr},
      {{{0, 0}, {-1.1e9f, 0}}, 1, 1, {},
       "node 1 at (-1.1e+09, 0) lies too far out for a warped image"},
      {{{3, 3}, {nan, 4}, {5, 5}}, 1, 1, {},
       "node 1 at (nan, 4) lies too far out for a warped image"},
      {{{3, HUGE_VALF}}, 1, 1, {}, "node 0 at (3, inf) lies too far out for a warped image"},
  };
  for (const auto& c : cases) {
    ege_Cluster2D nodes;
    for (const ets_Float2DVec& p : c.nodes) nodes.add(p);
    ets_FloatRect box;
    std::string error =
        ebs_errorOf([&] { box = vde_localWarpBox("refine", nodes, c.marginX, c.marginY); });
    if (c.error == nullptr) {
      EXPECT_EQ(error, "no error");
      // Streaming the node count identifies which case failed.
      EXPECT_EQ(box, c.box) << c.nodes.size();
    } else {
      EXPECT_EQ(error, std::string("ert_Error refine:\n") + c.error);
    }
  }
}

TEST_F(InterfacesTest, InterfacesAssignAndCompareByClass) {
  ByteScanner scanner;
  ImageScanner other;
  vde_DetInfo info;
  // Two different detector subclasses compare equal, while an object outside the detector class is
  // unequal.
  EXPECT_TRUE(scanner == static_cast<const ebs_Object&>(other));
  EXPECT_FALSE(scanner == static_cast<const ebs_Object&>(info));
  // Assigning another detector through the base reference returns this object itself.
  EXPECT_EQ(&(static_cast<ebs_Object&>(scanner) = static_cast<const ebs_Object&>(other)), &scanner);
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(scanner) = info; }),
            "ert_Error ebs_Object& vde_Detector::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vde_DetInfo&' into 'vde_Detector&'");
  vde_LocalDetector refiner;
  // A plain detector cannot be assigned to a local detector; the message names both class
  // references.
  EXPECT_EQ(ebs_errorOf([&] { static_cast<ebs_Object&>(refiner) = scanner; }),
            "ert_Error ebs_Object& vde_LocalDetector::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vde_Detector&' into 'vde_LocalDetector&'");
}

}  // namespace
}  // namespace interfaces_test
