// The tiled detector: settings and records, roll quadrants, blind regions,
// confidences and graphs, its image operations and its scan.
#include "vision/zendrik_legacy/vlf/TiledDetector.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/esm/OutMemStream.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/TestTracers.h"
#include "vision/zendrik_legacy/vop/SclOp.h"

namespace {

using ::testing::HasSubstr;

class TiledDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vtn_init(); }
  void SetUp() override { vtn_counters() = vtn_Counters(); }
};

// An image whose pixel (x, y) is valueA(x, y).
eim_ByteImage tiledImage(int32 widthA, int32 heightA,
                         const std::function<int32(int32, int32)>& valueA) {
  eim_ByteImage image(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) {
      image.pixels()[y * widthA + x] = static_cast<uint8>(valueA(x, y));
    }
  }
  return image;
}

std::vector<int32> pixelsOf(const eim_ByteImage& imageA) {
  return std::vector<int32>(imageA.pixels(), imageA.pixels() + imageA.size());
}

std::vector<bool> flagsOf(const ebs_BoolArr& flagsA) {
  return std::vector<bool>(flagsA.arrPtr(), flagsA.arrPtr() + flagsA.size());
}

TEST_F(TiledDetectorTest, Scale) {
  const eim_ByteImage source = tiledImage(5, 5, [](int32 x, int32 y) { return 10 * y + x; });
  eim_ByteImage result;
  vlf_TiledDetector::scale(source, 1.0, result);
  EXPECT_EQ(pixelsOf(result), pixelsOf(source));
  vlf_TiledDetector::scale(source, 2.0, result);
  EXPECT_EQ(result.width(), 2);
  EXPECT_EQ(pixelsOf(result), (std::vector<int32>{0, 2, 20, 22}));

  // Factor 0.5 on two pixels 0 and 100: 0, 50, then the repeated edge 100,
  // 100; the second row repeats the last source row.
  const eim_ByteImage pair = tiledImage(2, 1, [](int32 x, int32) { return 100 * x; });
  vlf_TiledDetector::scale(pair, 0.5, result);
  EXPECT_EQ(result.height(), 2);
  EXPECT_EQ(pixelsOf(result), (std::vector<int32>{0, 50, 100, 100, 0, 50, 100, 100}));
  // Step 43690 (2/3 x 65536 truncated) gives 3 rows; the second lies 43690
  // below the first: (255 x 21846) / 1024 = 5440 in the row buffer, then
  // 5440 x 65536 >> 22 = 85, truncated at both steps.
  const eim_ByteImage column = tiledImage(1, 2, [](int32, int32 y) { return 255 * (1 - y); });
  vlf_TiledDetector::scale(column, 2.0 / 3.0, result);
  EXPECT_EQ(pixelsOf(result), (std::vector<int32>{255, 85, 0}));

  vlf_TiledDetector::scale(source, 6.0, result);
  EXPECT_EQ(result.height(), 0);
  vlf_TiledDetector::scale(source, 1e30, result);
  EXPECT_EQ(result.size(), 0);
  EXPECT_THAT(ebs_errorOf([&] { vlf_TiledDetector::scale(source, 0.0, result); }),
              HasSubstr("factor 0 is below 1 / 65536"));
  EXPECT_THAT(ebs_errorOf([&] { vlf_TiledDetector::scale(source, std::nan(""), result); }),
              HasSubstr("not a number"));
  const eim_ByteImage wide(65536, 1, false);
  EXPECT_THAT(ebs_errorOf([&] { vlf_TiledDetector::scale(wide, 2.0, result); }),
              HasSubstr("65536 x 1 pixels: sides above 65535 are not supported"));
}

TEST_F(TiledDetectorTest, HalvingsAndTurns) {
  // 5 x 3: the blocks (1, 2, 2, 2) and (1, 1, 1, 2); the last column and row
  // are dropped.
  eim_ByteImage image = tiledImage(5, 3, [](int32 x, int32 y) {
    const int32 values[3][5] = {{1, 2, 1, 1, 9}, {2, 2, 1, 2, 9}, {9, 9, 9, 9, 9}};
    return values[y][x];
  });
  vlf_TiledDetector::downScaleBy2(image);
  EXPECT_EQ(image.width(), 2);
  EXPECT_EQ(image.height(), 1);
  EXPECT_EQ(pixelsOf(image), (std::vector<int32>{2, 1}));

  const eim_ByteImage source = tiledImage(3, 2, [](int32 x, int32 y) { return 3 * y + x; });
  eim_ByteImage right;
  eim_ByteImage left;
  eim_ByteImage back;
  vlf_TiledDetector::rollR90(source, right);
  EXPECT_EQ(right.width(), 2);
  EXPECT_EQ(pixelsOf(right), (std::vector<int32>{3, 0, 4, 1, 5, 2}));
  vlf_TiledDetector::rollL90(source, left);
  EXPECT_EQ(pixelsOf(left), (std::vector<int32>{2, 5, 1, 4, 0, 3}));
  vlf_TiledDetector::rollL90(right, back);
  EXPECT_EQ(pixelsOf(back), pixelsOf(source));
  vlf_TiledDetector::roll180(source, back);
  EXPECT_EQ(pixelsOf(back), (std::vector<int32>{5, 4, 3, 2, 1, 0}));
  vlf_TiledDetector::roll180(back, back);
  EXPECT_EQ(pixelsOf(back), pixelsOf(source));

  const struct {
    int32 kind;
    float x;
    float y;
  } positions[] = {{1, 0, 40}, {2, 40, 30}, {3, 30, 0}, {0, 0, 0}};
  for (const auto& p : positions) {
    const ets_Float2DVec mapped =
        vlf_TiledDetector::origPos(ets_Float2DVec(0, 0), 40, 30, p.kind, 2);
    EXPECT_EQ(mapped.xE, 2 * p.x) << p.kind;
    EXPECT_EQ(mapped.yE, 2 * p.y) << p.kind;
  }
}

TEST_F(TiledDetectorTest, SettingsAndRecords) {
  vlf_TiledDetector detector;
  ebs_expectRoundTrip(detector);
  const std::string text = ebs_recordOf(detector, esm_IO_ASCII);
  EXPECT_EQ(text.substr(0, 53), "vlf_TiledDetector 1.03\n{\n\tmin distance =           10");
  EXPECT_EQ(text.substr(text.size() - 20), "\ttiled method = 1\n}\n");

  detector.setScaleRange(10.05f, -1.0f);
  EXPECT_EQ(detector.minDistanceE, 10.0f);
  detector.setScaleRange(10.2f, -1.0f);
  EXPECT_EQ(detector.minDistanceE, 10.2f);
  EXPECT_FALSE(detector.setPanRange(0, 10));

  // A configured detector in both forms, then with a tracer of the test
  // library.
  detector.setRollRange(60.0f, 10.0f);
  detector.scalesPerOctaveE = 3;
  detector.tileSizeE = vlf_PatchSize(8, 6);
  detector.setSensitivity(0.5f);
  detector.globalLoggerE.collectDistanceE = 4.0f;
  detector.sensSclOpE = vop_LogitSclOp(2.0f, 0.0f, 0.0f, 1.0f);
  detector.patchWidthE = 24;
  detector.tiledMethodE = 2;
  ebs_expectRoundTrip(detector);
  detector.scanTracerE = vtn_SpotTracer();
  ebs_ObjectPtr back = ebs_expectRoundTrip(detector, false);
  const vlf_TiledDetector& read = static_cast<const vlf_TiledDetector&>(*back);
  EXPECT_EQ(flagsOf(read.quadrants()), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(read.globalLoggerE.collectDistanceE, 4.0f);
  EXPECT_EQ(read.tiledMethodE, 2);

  // Binary records of older versions end early; the rest keeps its values.
  std::string v103 = ebs_recordOf(detector, esm_IO_BINARY);
  const size_t end = v103.size();
  esm_OutMemStream emptyRef(esm_IO_BINARY);
  ebs_ObjectRef().write(emptyRef);
  const size_t sharedData = static_cast<size_t>(emptyRef.size());
  const struct {
    int32 version;
    size_t cut;  // bytes the older record lacks
  } versions[] = {{102, 4}, {101, 4 + sharedData}, {100, 4 + sharedData + 8}};
  for (const auto& v : versions) {
    std::string older = v103.substr(0, end - v.cut);
    const int32 number = v.version;
    older.replace(6, 4, reinterpret_cast<const char*>(&number), 4);
    vlf_TiledDetector target;
    target.patchWidthE = 11;
    target.tiledMethodE = 7;
    EXPECT_EQ(ebs_readRecord(target, older, esm_IO_BINARY), static_cast<int64>(older.size()))
        << v.version;
    EXPECT_EQ(target.scalesPerOctaveE, 3) << v.version;
    EXPECT_EQ(target.tiledMethodE, 7) << v.version;
    EXPECT_EQ(target.patchWidthE, v.version >= 101 ? 24 : 11) << v.version;
  }

  // Text keys in any order; unknown keys and newer versions are refused.
  vlf_TiledDetector typed;
  ebs_readText(typed,
               "vlf_TiledDetector 1.00 { tiled method = 3 min distance = 4 "
               "tile size = ( 2, 3 ) }");
  EXPECT_EQ(typed.tiledMethodE, 3);
  EXPECT_EQ(typed.minDistanceE, 4.0f);
  EXPECT_EQ(typed.tileSizeE.heightE, 3);
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(typed, "vlf_TiledDetector 1.03 { min dist = 1 }"); }),
              HasSubstr("'}' expected"));
  EXPECT_THAT(ebs_errorOf([&] { ebs_readText(typed, "vlf_TiledDetector 1.04 { }"); }),
              HasSubstr("newer"));
  EXPECT_EQ(typed.tiledMethodE, 3);
  const std::string opinion = ebs_recordOf(vlf_Opinion(), esm_IO_ASCII);
  for (const char* key : {"scan tracer", "local tracer", "sens scl op"}) {
    const std::string record = std::string("vlf_TiledDetector 1.03 { ") + key +
                               " = ebs_ObjectRef to " + opinion + " min distance = 1 }";
    EXPECT_THAT(ebs_errorOf([&] { ebs_readText(typed, record); }),
                HasSubstr(std::string(key) + " is a 'vlf_Opinion', not a"))
        << key;
  }
  EXPECT_EQ(typed.minDistanceE, 4.0f);

  // free() drops the tracers, the operator and the quadrants only.
  detector.free();
  EXPECT_TRUE(detector.scanTracerE.empty());
  EXPECT_TRUE(detector.sensSclOpE.empty());
  EXPECT_EQ(detector.quadrants().size(), 0);
  EXPECT_EQ(detector.tiledMethodE, 2);
  EXPECT_THAT(ebs_errorOf([&] { detector = vlf_Opinion(); }),
              HasSubstr("cannot convert class 'vlf_Opinion&' into 'vlf_TiledDetector&'"));
  ebs_ObjectPtr created;
  created.adopt(vlf_create(0x425022));
  EXPECT_TRUE(*created == detector);
}

TEST_F(TiledDetectorTest, RollQuadrants) {
  vlf_TiledDetector detector;
  const struct {
    float start;
    float extent;
    std::vector<bool> flags;
  } cases[] = {
      {-15.0f, 30.0f, {true, false, false, false}},
      {-180.0f, 360.0f, {true, true, true, true}},
      {60.0f, 10.0f, {false, false, false, true}},
      {39.375f, 11.25f, {true, false, false, false}},  // 4 steps each: the lower quadrant
      {-105.0f, 30.0f, {false, true, false, false}},
      {170.0f, 0.0f, {true, false, false, false}},
      {100.0f, 1000.0f, {true, true, true, true}},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(detector.setRollRange(c.start, c.extent));
    EXPECT_EQ(flagsOf(detector.quadrants()), c.flags) << c.start << " " << c.extent;
  }
}

TEST_F(TiledDetectorTest, BlindRegions) {
  vlf_TiledDetector detector;
  ets_IntRectArr regions;
  const ets_IntRect roi(10, 20, 110, 70);
  EXPECT_FALSE(detector.getScaledBlindRegions(roi, 2.0f, 0, regions));
  detector.addBlindRegion(ets_IntRect(0, 0, 10, 30));   // touches the border only
  detector.addBlindRegion(ets_IntRect(0, 30, 20, 40));  // crosses it
  const struct {
    int32 quadrant;
    ets_IntRect expected;  // W = 50, H = 25 at scale 2
  } cases[] = {{0, ets_IntRect(-5, 5, 5, 10)},
               {1, ets_IntRect(15, -5, 20, 5)},
               {2, ets_IntRect(45, 15, 55, 20)},
               {3, ets_IntRect(5, 45, 10, 55)}};
  for (const auto& c : cases) {
    ASSERT_TRUE(detector.getScaledBlindRegions(roi, 2.0f, c.quadrant, regions));
    ASSERT_EQ(regions.size(), 1);
    EXPECT_TRUE(regions[0] == c.expected) << c.quadrant;
  }

  ebs_IntArr spans;
  spans.add(99);
  EXPECT_TRUE(detector.getBlindRowInfo(regions, 46, spans));
  EXPECT_EQ(spans.size(), 2);
  EXPECT_EQ(spans[0], 5);
  EXPECT_TRUE(detector.blindPosition(spans, 5));
  EXPECT_FALSE(detector.blindPosition(spans, 10));
  EXPECT_FALSE(detector.getBlindRowInfo(regions, 55, spans));
  EXPECT_EQ(spans.size(), 0);
  EXPECT_FALSE(detector.blindPosition(spans, 5));

  vlf_TiledDetector copy(detector);
  EXPECT_EQ(copy.blindRegions().size(), 0);
  detector.clearBlindRegions();
  EXPECT_FALSE(detector.getScaledBlindRegions(roi, 2.0f, 0, regions));
  EXPECT_EQ(regions.size(), 0);
}

TEST_F(TiledDetectorTest, ConfidencesGraphsAndSharedData) {
  vlf_TiledDetector detector;
  EXPECT_EQ(detector.convertConfidence(0.3f, 1.0f, 5.0f), 0.3f);
  // op(x) = 1 / (1 + e^-x): op(0) - op(0) + odds 0.25 / 0.75.
  detector.sensSclOpE = vop_LogitSclOp();
  EXPECT_FLOAT_EQ(detector.convertConfidence(0.25f, 0.0f, 0.0f), 0.25f);
  // op(50) - op(0) = 1/2 added to the odds 1/3: 5/6, or 5/11 as a confidence.
  EXPECT_FLOAT_EQ(detector.convertConfidence(0.25f, 50.0f, 0.0f), 5.0f / 11.0f);
  // A non-positive confidence is its own odds: 1/2 - 1 - 1/4.
  EXPECT_FLOAT_EQ(detector.convertConfidence(-0.25f, 0.0f, 50.0f), -0.75f);
  detector.sensSclOpE = vlf_Opinion();
  EXPECT_THAT(ebs_errorOf([&] { detector.convertConfidence(0.5f, 0, 0); }),
              HasSubstr("cannot cast 'vlf_Opinion&' to 'ets_ScalarOperator&'"));

  // The reference graph (-5, 0, 0) and (5, 0, 1) at scale 2, rolled 90
  // degrees, centred on the 28 x 28 box at (100, 50).
  egp_SpatialGraph graph;
  EXPECT_THAT(ebs_errorOf([&] { detector.createGraph(vde_DetInfo(), graph); }),
              HasSubstr("no object is referenced"));
  detector.scanTracerE = vtn_SpotTracer();
  EXPECT_TRUE(detector.createGraph(
      vde_DetInfo(ets_Float3DVec(100.0f, 50.0f, 2.0f), 0.5f, 0.0f, 0.0f, 90.0f, 0, 1), graph));
  ASSERT_EQ(graph.numberOfNodes(), 2);
  EXPECT_NEAR(graph.position(0).xE, 128.0f, 1e-4f);
  EXPECT_NEAR(graph.position(0).yE, 78.0f - 10.0f, 1e-4f);
  EXPECT_NEAR(graph.position(1).yE, 78.0f + 10.0f, 1e-4f);
  EXPECT_NEAR(graph.position(1).zE, 2.0f, 1e-4f);
  EXPECT_NEAR(graph.principalMat().a12E, -1.0f, 1e-6f);

  // Shared data reaches the tracers on assignment and reading.
  detector.localTracerE = vtn_SpotTracer();
  detector.sharedDataE = vlf_Opinion();
  detector.update();
  const auto& scan = static_cast<const vtn_SpotTracer&>(*detector.scanTracerE.ptr());
  EXPECT_EQ(scan.sharedE, detector.sharedDataE.ptr());
  detector.clearShared(*detector.sharedDataE.ptr());
  EXPECT_EQ(scan.sharedE, nullptr);
  vlf_TiledDetector copy(detector);
  const auto& local = static_cast<const vtn_SpotTracer&>(*copy.localTracerE.ptr());
  EXPECT_EQ(local.sharedE, copy.sharedDataE.ptr());
  detector.localTracerE = vlf_Opinion();
  detector.update();
}

TEST_F(TiledDetectorTest, GlobalDeviation) {
  auto hit = [](float xA, float yA, float log2ScaleA) {
    ets_FloatVec vec;
    vec.size(10, false);
    vec.init(0.0f);
    vec[0] = xA;
    vec[1] = yA;
    vec[2] = log2ScaleA;
    vec[9] = 10.0f;
    return vlf_Hit(vec, 1.0f);
  };
  // Positions relative to the mean scale 2: (6^2 + 8^2) / 4.
  EXPECT_EQ(vlf_TiledDetector::globalDev(hit(0, 0, 1), hit(6, 8, 1)), 25.0f);
  // One octave apart at one position: 10^2.
  EXPECT_EQ(vlf_TiledDetector::globalDev(hit(5, 5, 0), hit(5, 5, 1)), 100.0f);
  EXPECT_EQ(ebs_errorOf([&] {
              vlf_TiledDetector::globalDev(hit(0, 0, 0), vlf_Hit(ets_Float2DVec(), 1.0f));
            }),
            "ert_Error float vlf_TiledDetector::globalDev( const vlf_Hit& hit1A, const vlf_Hit& "
            "hit2A ):\nincorrect vector size");
  EXPECT_THAT(ebs_errorOf([&] {
                vlf_TiledDetector::globalDev(vlf_Hit(ets_Float3DVec(), 1.0f), hit(0, 0, 0));
              }),
              HasSubstr("incorrect vector size"));
}

// A detector over spot tracers (reference distance 10) that scans one level
// of scale 1 with 4 x 4 tiles.
vlf_TiledDetector spotDetector() {
  vlf_TiledDetector detector;
  detector.minDistanceE = 10.0f;
  detector.maxDistanceE = 10.0f;
  detector.scalesPerOctaveE = 1;
  detector.tileSizeE = vlf_PatchSize(4, 4);
  detector.scanTracerE = vtn_SpotTracer();
  detector.localTracerE = vtn_SpotTracer();
  detector.localLoggerE.collectDistanceE = 5.0f;
  return detector;
}

// A 64 x 64 dark image with a bright 9 x 9 square from (28, 28) on, shifted
// by (dxA, dyA) in an image grown by the shift.
eim_ByteImage spotImage(int32 dxA = 0, int32 dyA = 0) {
  return tiledImage(64 + 2 * dxA, 64 + 2 * dyA, [dxA, dyA](int32 x, int32 y) {
    return x - dxA >= 28 && x - dxA <= 36 && y - dyA >= 28 && y - dyA <= 36 ? 255 : 0;
  });
}

TEST_F(TiledDetectorTest, ScanFindsTheSpot) {
  // Each bright grid point: margin m = 127 / 255 over the threshold 128,
  // confidence 1 + m at stage 1, weight ((1 + m) - 1) x 2.
  const float m = 127.0f / 255.0f;
  const float weight = ((1.0f + m) - 1.0f) * 2.0f;
  auto activity = [](double weightA) {
    const double t = std::log2(weightA);
    return static_cast<float>(t / (t + 1.0));
  };
  const struct {
    const char* name;
    std::function<void(vlf_TiledDetector&)> setUp;
    eim_ByteImage image;
    ets_IntRect roi;
    float x;
    float y;
    float roll;
    float act;
  } cases[] = {
      // Grid points (28 .. 36)^2 form one cluster around (32, 32).
      {"whole image", [](vlf_TiledDetector&) {}, spotImage(), ets_IntRect(), 18, 18, 0,
       activity(9 * weight)},
      {"region", [](vlf_TiledDetector&) {}, spotImage(16, 8), ets_IntRect(16, 8, 80, 72), 34, 26, 0,
       activity(9 * weight)},
      {"region outside", [](vlf_TiledDetector&) {}, spotImage(), ets_IntRect(70, 0, 90, 10), 18, 18,
       0, activity(9 * weight)},
      // Turned clockwise the square covers columns 27 .. 35: six points
      // around (30, 32), which maps back to (32, 64 - 30).
      {"quadrant 1", [](vlf_TiledDetector& dA) { dA.setRollRange(-105.0f, 30.0f); }, spotImage(),
       ets_IntRect(), 18, 20, -90, activity(6 * weight)},
      // Grid hits weighted by activity m; the refinement adds m to the mean
      // activity: confidence (1 + m) + (1 + 2m) at stage 2.
      {"tiled method 2", [](vlf_TiledDetector& dA) { dA.tiledMethodE = 2; }, spotImage(),
       ets_IntRect(), 18, 18, 0, activity(((1.0f + m) + (1.0f + 2.0f * m) - 2.0f) * 4.0f)},
  };
  for (const auto& c : cases) {
    vlf_TiledDetector detector = spotDetector();
    c.setUp(detector);
    vde_DetInfoArr found;
    ASSERT_EQ(detector.process(c.image, c.roi, found), 1) << c.name;
    EXPECT_NEAR(found[0].ulsE.xE, c.x, 1e-3f) << c.name;
    EXPECT_NEAR(found[0].ulsE.yE, c.y, 1e-3f) << c.name;
    EXPECT_NEAR(found[0].ulsE.zE, 1.0f, 1e-6f) << c.name;
    EXPECT_NEAR(found[0].rollE, c.roll, 1e-3f) << c.name;
    EXPECT_NEAR(found[0].tiltE, 0.0f, 1e-3f) << c.name;
    EXPECT_NEAR(found[0].actE, c.act, 1e-5f) << c.name;
    EXPECT_EQ(found[0].hitE, 1) << c.name;
  }
  // One pass over the 64 x 64 image: 17 x 17 grid points from (-4, -4).
  EXPECT_EQ(vtn_counters().tilingE[0], -4);
  EXPECT_EQ(vtn_counters().tilingE[4], 17);
}

TEST_F(TiledDetectorTest, ScanWithoutAFace) {
  const struct {
    const char* name;
    std::function<void(vlf_TiledDetector&)> setUp;
    eim_ByteImage image;
    float x;  // the fallback's upper-left corner (28 x 28 box, scale 1)
    float y;
  } cases[] = {
      // Equal confidences everywhere: the first grid point (0, 0) is best.
      {"dark", [](vlf_TiledDetector&) {}, tiledImage(64, 48, [](int32, int32) { return 0; }), -14,
       -14},
      // Nothing evaluated: centred in the region.
      {"no levels", [](vlf_TiledDetector& dA) { dA.scalesPerOctaveE = 0; }, spotImage(), 18, 18},
      {"blind", [](vlf_TiledDetector& dA) { dA.addBlindRegion(ets_IntRect(20, 20, 44, 44)); },
       spotImage(), -14, -14},
      // The first bright grid point (28, 28) has the highest confidence.
      {"tiled method 3", [](vlf_TiledDetector& dA) { dA.tiledMethodE = 3; }, spotImage(), 14, 14},
      // Above a sensitivity offset of 4 stages, log2(9 x 0.996) does not
      // reach zero.
      {"insensitive",
       [](vlf_TiledDetector& dA) { dA.sensSclOpE = vop_LogitSclOp(0.0f, 0.0f, 4.0f, 4.0f); },
       spotImage(), 14, 14},
  };
  for (const auto& c : cases) {
    vlf_TiledDetector detector = spotDetector();
    c.setUp(detector);
    vde_DetInfoArr found;
    found.add(vde_DetInfo());
    ASSERT_EQ(detector.process(c.image, ets_IntRect(), found), 1) << c.name;
    EXPECT_EQ(found[0].actE, -1.0f) << c.name;
    EXPECT_EQ(found[0].ulsE.xE, c.x) << c.name;
    EXPECT_EQ(found[0].ulsE.yE, c.y) << c.name;
    EXPECT_EQ(found[0].ulsE.zE, 1.0f) << c.name;
    EXPECT_EQ(found[0].rollE, 0.0f) << c.name;
  }
}

TEST_F(TiledDetectorTest, ScanRefusals) {
  const eim_ByteImage image = spotImage();
  vde_DetInfoArr found;

  vlf_TiledDetector untiled = spotDetector();
  untiled.tileSizeE = vlf_PatchSize();
  EXPECT_EQ(ebs_errorOf([&] { untiled.process(image, found); }),
            "ert_Error int32 vlf_TiledDetector::process( const eim_Image& imageA, const "
            "ets_IntRect& roiA, vde_DetInfoArr& infoArrA ) const:\ntile size 0 x 0: both sides "
            "must be at least 1");
  EXPECT_EQ(vtn_counters().tilingsE, 0);
  EXPECT_EQ(vtn_counters().evaluationsE, 0);

  vlf_TiledDetector missing = spotDetector();
  missing.localTracerE.free();
  EXPECT_THAT(ebs_errorOf([&] { missing.process(image, found); }),
              HasSubstr("no object is referenced"));

  vlf_TiledDetector unscaled = spotDetector();
  static_cast<vtn_SpotTracer&>(*unscaled.scanTracerE.ptr()).refDistanceE = 0.0f;
  EXPECT_THAT(ebs_errorOf([&] { unscaled.process(image, found); }),
              HasSubstr("reference distance 0 of the scan tracer is not positive"));
  EXPECT_EQ(vtn_counters().evaluationsE, 0);

  // A failing tracer's error reaches the caller and leaves no scratch
  // object behind on the way point (which would be reported as a leak).
  vlf_TiledDetector failing = spotDetector();
  static_cast<vtn_SpotTracer&>(*failing.scanTracerE.ptr()).failE = true;
  ebs_WarningLog warnings;
  EXPECT_THAT(ebs_errorOf([&] { failing.process(image, found); }), HasSubstr("failing on purpose"));
  EXPECT_EQ(found.size(), 0);
  EXPECT_TRUE(ebs_WarningLog::lines().empty());
}

}  // namespace
