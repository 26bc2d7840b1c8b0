// The local scanner of the landmark refiners and the cascade scan record.
#include <cfloat>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/LocalDetector.h"
#include "vision/zendrik_legacy/vbf/LocalScanner.h"
#include "vision/zendrik_legacy/vbf/TestImages.h"

namespace local_scanner_test {
namespace {

// The patch word of a column for top row y, from the bits.
uint32 expectedWord(const vbf_BitImage& bitsA, int32 columnA, int32 topA) {
  // Bit b is the bit of column columnA at row topA + b; rows past the bit image stay 0, so a
  // window near the bottom only sets the rows left.
  uint32 word = 0;
  for (int32 b = 0; b < 32; ++b) {
    if (topA + b < bitsA.height() && bitsA.bit(columnA, topA + b)) word |= 1u << b;
  }
  return word;
}

// Only the settings; the scanner has no image until assign.
vbf_LocalScanner scanner(int32 pwA, int32 phA, int32 scaleExpA) {
  vbf_LocalScanner result;
  result.patchWidth(pwA);
  result.patchHeight(phA);
  result.scaleExp(scaleExpA);
  return result;
}

class VbfLocalScannerTest : public testing::Test {
 protected:
  // Runs once before the suite, ahead of any vbf_create or class-record use in the tests.
  static void SetUpTestSuite() { vbf_init(); }
};

TEST_F(VbfLocalScannerTest, GetPatchPicturesTheBitsOfTheCurrentWindow) {
  const std::vector<uint8> image = vbf_spotsImage();
  vbf_LocalScanner s = scanner(6, 5, 0);
  // Radii (1, 0) on 20 x 20: 20 > 3 passes the surround box check.
  s.assign(image.data(), 20, 20, vbf_BitParam(1, 0));
  eim_ByteImage patch;
  s.getPatch(patch);
  EXPECT_EQ(eim_pixelsOf(patch), vbf_spotsPicture(0, 0, 6, 5));
  s.goTo(2, 1);
  s.getPatch(patch);
  EXPECT_EQ(patch.width(), 6);
  EXPECT_EQ(patch.height(), 5);
  EXPECT_EQ(eim_pixelsOf(patch), vbf_spotsPicture(2, 1, 6, 5));
  // 20 - 6 leaves windows up to x 13, so next stays on row 1 and moves to x 3.
  ASSERT_TRUE(s.next());
  s.getPatch(patch);
  EXPECT_EQ(eim_pixelsOf(patch), vbf_spotsPicture(3, 1, 6, 5));
}

TEST_F(VbfLocalScannerTest, RecordAndSettingChecks) {
  vbf_LocalScanner s = scanner(12, 10, 2);
  ebs_expectRoundTrip(s);
  // Version 100 appears as "1.00" and each key is padded to 15 characters.
  EXPECT_EQ(ebs_textOf(s),
            "vbf_LocalScanner 1.00\npatch width =  12\npatch height = 10\nscale exp =    2\n");
  ebs_ObjectPtr created;
  created.adopt(vbf_create(0x416013));
  // A scanner created by class id has the rawInit defaults.
  EXPECT_EQ(dynamic_cast<const vbf_LocalScanner&>(*created).patchWidth(), 24);
  const std::string function = "ert_Error esm_InStream& vbf_LocalScanner::read( esm_InStream& inA ):\n";
  // checkSettings runs after read, so the error names read.
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readText(s, "vbf_LocalScanner 1.00\npatch width = 8\npatch height = 33\n"
                              "scale exp = 0\n");
            }),
            function + "patch height 33 does not fit a word (0 to 32 rows)");
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readText(s, "vbf_LocalScanner 1.00\npatch width = 8\npatch height = 8\n"
                              "scale exp = 31\n");
            }),
            function + "scale exp 31 is out of range (0 to 15)");
  // vbf_BitParam is no vbf_LocalScanner, so ebs_assignAs refuses it.
  EXPECT_EQ(ebs_errorOf([&] { s = vbf_BitParam(); }),
            "ert_Error ebs_Object& vbf_LocalScanner::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'vbf_BitParam&' into 'vbf_LocalScanner&'");
}

TEST_F(VbfLocalScannerTest, ImagesNotLargerThanTheSurroundBoxAreRefused) {
  std::vector<uint8> image(64, 10);
  vbf_LocalScanner s = scanner(1, 1, 0);
  // Outer radius 1 gives a box side of 3: 3 x 3 is refused, 4 x 4 passes.
  EXPECT_EQ(ebs_errorOf([&] { s.assign(image.data(), 3, 3, vbf_BitParam(1, 0)); }),
            "ert_Error void vbf_LocalScanner::createBitImage() const:\n image is too small");
  EXPECT_EQ(ebs_errorOf([&] { s.assign(image.data(), 4, 4, vbf_BitParam(1, 0)); }), "no error");
  // Radii (0, 0) fail the radius check before the size check.
  EXPECT_EQ(ebs_errorOf([&] { s.assign(image.data(), 8, 8, vbf_BitParam(0, 0)); }),
            "ert_Error void vbf_LocalScanner::createBitImage() const:\n outer radius <= inner "
            "radius");
  // Reduced by 2: 8 x 8 becomes 4 x 4 and passes; 7 x 7 becomes 3 x 3.
  vbf_LocalScanner reduced = scanner(1, 1, 1);
  EXPECT_EQ(ebs_errorOf([&] { reduced.assign(image.data(), 8, 8, vbf_BitParam(1, 0)); }),
            "no error");
  EXPECT_NE(ebs_errorOf([&] { reduced.assign(image.data(), 7, 7, vbf_BitParam(1, 0)); }),
            "no error");
}

TEST_F(VbfLocalScannerTest, ScaleExpZeroScansTheImageItself) {
  const int32 width = 30, height = 40;
  std::vector<uint8> image = vbf_randomImage(width, height, 2);
  vbf_LocalScanner s = scanner(6, 5, 0);
  s.assign(image.data(), width, height, vbf_BitParam(2, 0));
  EXPECT_EQ(s.workWidth(), width);
  // At s = 0 the work image is a copy of the input.
  for (int32 i = 0; i < width * height; ++i) ASSERT_EQ(s.workImage()[i], image[i]);
  // Rows start at y 7 while y + 1 < 30 - 5, so y runs 7 .. 24, 18 rows.
  s.origScanRegion(ets_IntRect(4, 7, 20, 30));  // n = 16 - 6 = 10 windows a row
  std::vector<ets_Float2DVec> corners;
  do {
    EXPECT_EQ(s.index(), static_cast<int32>(corners.size()));
    corners.push_back(ets_Float2DVec(static_cast<float>(s.x()), static_cast<float>(s.y())));
    for (int32 c = s.x(); c < s.x() + 6; ++c) {
      // Each column of the window must hold the word for the current top row, which shows next
      // refilled the words on each row change.
      ASSERT_EQ(s.patch()[c], expectedWord(s.bitImage(), c, s.y()));
    }
  } while (s.next());
  // Windows x = 4 .. 13, y = 7 .. 24 (the last start is max - size - 1).
  EXPECT_EQ(corners.size(), 10u * 18u);
  for (int32 i = 0; i < static_cast<int32>(corners.size()); ++i) {
    // At s = 0 and phase (0, 0), pos is the window corner itself.
    EXPECT_EQ(s.pos(i).xE, corners[i].xE);
    EXPECT_EQ(s.pos(i).yE, corners[i].yE);
  }
  // One phase at s = 0: the first call moves offsetY to 1 and stops, the second stops at the first
  // check.
  EXPECT_FALSE(s.nextOffset());
  EXPECT_FALSE(s.nextOffset());
  // goTo by index rebuilds the words of another row.
  s.goTo(35);
  EXPECT_EQ(s.x(), 9);
  EXPECT_EQ(s.y(), 10);
  for (int32 c = 9; c < 15; ++c) EXPECT_EQ(s.patch()[c], expectedWord(s.bitImage(), c, 10));
  const std::string goTo = "ert_Error void vbf_LocalScanner::goTo( int32 xA, int32 yA ) const:\n";
  // 14 = 20 - 6 is not below maxX - pw.
  EXPECT_EQ(ebs_errorOf([&] { s.goTo(14, 10); }), goTo + "xA out of range");
  // 25 = 30 - 5 is not below maxY - ph; x 13 was stored before the row check.
  EXPECT_EQ(ebs_errorOf([&] { s.goTo(13, 25); }), goTo + "yA out of range");
  EXPECT_EQ(s.x(), 13);  // already set when the row is refused
}

TEST_F(VbfLocalScannerTest, ScaleExpOneVisitsTheFourPhases) {
  const int32 width = 20, height = 16;
  std::vector<uint8> image = vbf_randomImage(width, height, 4);
  vbf_LocalScanner s = scanner(3, 3, 1);
  s.assign(image.data(), width, height, vbf_BitParam(1, 0));
  // In work coordinates (1, 1) - (9, 7) at s = 1.
  s.origScanRegion(ets_IntRect(2, 2, 18, 14));
  std::vector<std::pair<int32, int32>> phases;
  do {
    phases.push_back({s.offsetX(), s.offsetY()});
    int32 ox = s.offsetX(), oy = s.offsetY();
    // The work image halves the image from the phase on.
    int32 w = (width - ox) / 2;
    ASSERT_EQ(s.workWidth(), w);
    ASSERT_EQ(s.workHeight(), (height - oy) / 2);
    for (int32 y = 0; y < s.workHeight(); ++y) {
      for (int32 x = 0; x < w; ++x) {
        auto p = [&](int32 dx, int32 dy) { return image[(oy + 2 * y + dy) * width + ox + 2 * x + dx]; };
        // Each work pixel is the rounded mean of the 2 x 2 block starting at the phase corner.
        ASSERT_EQ(s.workImage()[y * w + x], (p(0, 0) + p(1, 0) + p(0, 1) + p(1, 1) + 2) >> 2);
      }
    }
    // The work region (1, 1) - (9, 7); pos doubles and adds the phase.
    EXPECT_EQ(s.workScanRegion().vecMinE.xE, 1);
    EXPECT_EQ(s.workScanRegion().vecMaxE.yE, 7);
    EXPECT_EQ(s.pos(0).xE, 2.0f + ox);
    // Index 6 is row 1, so y = (1 + 1) * 2 + oy.
    EXPECT_EQ(s.pos(6).yE, 4.0f + oy);  // n = 9 - 1 - 3 = 5: index 6 is row 1
  } while (s.nextOffset());
  EXPECT_EQ(phases, (std::vector<std::pair<int32, int32>>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // After the fourth phase offsetY equals 2, so further calls return false.
  EXPECT_FALSE(s.nextOffset());
  // A new assign restarts at phase (0, 0).
  s.assign(image.data(), width, height, vbf_BitParam(1, 0));
  EXPECT_EQ(s.offsetX(), 0);
  EXPECT_EQ(s.offsetY(), 0);
}

TEST_F(VbfLocalScannerTest, NarrowRegionsHoldOneWindowOrNone) {
  std::vector<uint8> image = vbf_randomImage(40, 40, 6);
  vbf_LocalScanner s = scanner(8, 6, 0);
  s.assign(image.data(), 40, 40, vbf_BitParam(1, 0));
  // 9 columns and 7 rows leave exactly one window.
  s.origScanRegion(ets_IntRect(5, 5, 14, 12));  // pw + 1 by ph + 1
  EXPECT_EQ(s.index(), 0);
  // x + 1 = 6 is not below 14 - 8, nor y + 1 = 6 below 12 - 6.
  EXPECT_FALSE(s.next());
  EXPECT_EQ(s.pos(0).xE, 5.0f);
  const std::string refused =
      "ert_Error void vbf_LocalScanner::setWorkScanRegion() const:\nscan region (5, 5) - (13, "
      "12) leaves no window of 8 columns";
  // 8 columns minus pw 8 leave no window.
  EXPECT_EQ(ebs_errorOf([&] { s.origScanRegion(ets_IntRect(5, 5, 13, 12)); }), refused);
  EXPECT_EQ(s.workScanRegion().vecMaxE.xE, 14);  // unchanged
  // Reduced by 4, a request 20 columns wide leaves 5 columns: none for 8.
  vbf_LocalScanner reduced = scanner(8, 2, 2);
  std::vector<uint8> large = vbf_randomImage(80, 80, 8);
  reduced.assign(large.data(), 80, 80, vbf_BitParam(1, 0));
  EXPECT_NE(ebs_errorOf([&] { reduced.origScanRegion(ets_IntRect(20, 20, 40, 40)); }),
            "no error");
}

TEST_F(VbfLocalScannerTest, BitParamRebuildsOnlyForOtherRadii) {
  std::vector<uint8> image = vbf_randomImage(30, 30, 10);
  vbf_LocalScanner s = scanner(4, 4, 0);
  s.assign(image.data(), 30, 30, vbf_BitParam(1, 0));
  s.origScanRegion(ets_IntRect(3, 3, 20, 20));
  s.next();
  // Same radii: no rebuild, only a return to the region start, so x is back to 3.
  s.bitParam(vbf_BitParam(1, 0));
  EXPECT_EQ(s.x(), 3);
  EXPECT_EQ(s.workScanRegion().vecMaxE.xE, 20);
  // Other radii rebuild, and the region becomes the whole 30-wide bit image.
  s.bitParam(vbf_BitParam(2, 1));
  EXPECT_EQ(s.workScanRegion().vecMaxE.xE, 30);  // the whole bit image
  EXPECT_EQ(s.x(), 0);
  EXPECT_EQ(s.bitParam(), vbf_BitParam(2, 1));
}

TEST_F(VbfLocalScannerTest, WeightedPositionAveragesWindowCentres) {
  std::vector<uint8> image = vbf_randomImage(40, 40, 12);
  vbf_LocalScanner s = scanner(4, 6, 1);
  s.assign(image.data(), 40, 40, vbf_BitParam(1, 0));
  // At s = 1 the 40 x 40 image gives a 20 x 20 work region.
  s.origScanRegion(ets_IntRect(0, 0, 40, 40));  // n = 20 - 4 = 16
  ebs_IntArr idx;
  ebs_FloatArr act;
  ets_Float2DVec pos(9.0f, 9.0f);
  // No candidates: confidence 0 and position (0, 0), overwriting (9, 9).
  EXPECT_EQ(s.weightedPosition(idx, act, pos), 0.0f);
  EXPECT_EQ(pos.xE, 0.0f);
  // 17 = 1 * 16 + 1; corner (1, 1) * 2, and halfWindow (4 * 2 / 2, 6 * 2 / 2) = (4, 6).
  idx.add(17);  // window (1, 1): corner (2, 2), centre (2 + 4, 2 + 6)
  act.add(0.4f);
  EXPECT_FLOAT_EQ(s.weightedPosition(idx, act, pos), 0.4f);
  EXPECT_EQ(pos.xE, 6.0f);
  EXPECT_EQ(pos.yE, 8.0f);
  idx.add(3);  // window (3, 0): corner (6, 0)
  act.add(-0.4f);
  // 0.4 + (-0.4) sums to 0, so no position is produced.
  EXPECT_EQ(s.weightedPosition(idx, act, pos), 0.0f);  // sum 0
}

TEST_F(VbfLocalScannerTest, ScanRecordsFollowTheCascade) {
  std::vector<uint8> image = vbf_randomImage(40, 40, 14);
  vbf_LocalScanner s = scanner(4, 4, 0);
  s.assign(image.data(), 40, 40, vbf_BitParam(1, 0));
  // Region 10 .. 20 minus pw 4 gives n = 6.
  s.origScanRegion(ets_IntRect(10, 10, 20, 20));  // n = 6
  vbf_LocalScanInfo info;
  // One window above 0 scoring 0.5, 0.4, 0.3 on three levels.
  info.reset();
  info.update(0, -0.2f);
  info.update(7, 0.5f);
  info.update(8, 0.0f);  // not stored, not the best
  EXPECT_EQ(info.idxArr().size(), 1);
  info.closeLevel(0, s);
  for (int32 level = 1; level < 3; ++level) {
    info.update(level, 0, 0.5f - 0.1f * level);
    info.closeLevel(level, s);
  }
  EXPECT_FLOAT_EQ(info.bestAct(), 0.3f);
  EXPECT_EQ(info.bestLvl(), 2);
  EXPECT_EQ(info.levels(), 3);
  EXPECT_FLOAT_EQ(info.act(), 0.3f);
  // Window 7 is (11, 11): centre (13, 13).
  EXPECT_EQ(info.bestPos().xE, 13.0f);
  EXPECT_EQ(info.bestPos().yE, 13.0f);

  // No window above 0 at level 0: (a + 1) / L - 1 after L levels.
  info.reset();
  info.update(0, -0.5f);
  info.update(1, -0.25f);
  for (int32 level = 0; level < 4; ++level) info.closeLevel(level, s);
  EXPECT_EQ(info.bestIdx(), 1);
  // Best activity -0.25 over 4 closed levels.
  EXPECT_FLOAT_EQ(info.act(), (-0.25f + 1.0f) / 4.0f - 1.0f);
  // A score of 0 is stored nowhere but can still be the best.
  info.reset();
  info.update(4, 0.0f);
  EXPECT_EQ(info.idxArr().size(), 0);
  EXPECT_EQ(info.bestIdx(), 4);
  EXPECT_EQ(info.bestAct(), 0.0f);
  // The first candidate of a deeper level becomes the best whatever it
  // scores; a candidate at 0 is dropped at the close.
  info.reset();
  info.update(2, 0.9f);
  info.update(3, 0.8f);
  info.closeLevel(0, s);
  info.update(1, 0, -0.5f);
  info.update(1, 1, 0.0f);
  EXPECT_EQ(info.bestIdx(), 3);
  EXPECT_EQ(info.bestAct(), 0.0f);
  info.closeLevel(1, s);
  EXPECT_EQ(info.idxArr().size(), 0);
  // Expected (0 + 1 + 1) / 2 - 1 = 0 after two closed levels.
  EXPECT_FLOAT_EQ(info.act(), (0.0f + 1.0f + 1.0f) / 2.0f - 1.0f);
  EXPECT_THROW(info.update(2, 0, 1.0f), ert_RangeError);
  // A weighted close: 1 - 0.5 * 0.5 at the mean of the two centres.
  info.reset();
  info.weightedBestPosition(true);
  info.update(0, 0.5f);   // (10, 10), centre (12, 12)
  // 13 = 2 * 6 + 1 is window (11, 12); the mean of centres (12, 12) and (13, 14) is (12.5, 13).
  info.update(13, 0.5f);  // (11, 12), centre (13, 14)
  info.closeLevel(0, s);
  EXPECT_FLOAT_EQ(info.bestAct(), 0.75f);
  EXPECT_FLOAT_EQ(info.bestPos().xE, 12.5f);
  EXPECT_FLOAT_EQ(info.bestPos().yE, 13.0f);
  ebs_expectRoundTrip(info);
  EXPECT_EQ(ebs_textOf(info).substr(0, 41), "vbf_LocalScanInfo 1.00\nidx arr =  ebs_Int");
  vbf_LocalScanInfo fresh;
  EXPECT_EQ(fresh.bestAct(), -1.0f);
  EXPECT_EQ(fresh.levels(), 0);
}

TEST_F(VbfLocalScannerTest, LocalDetectorInterfaceRefusesActArr) {
  struct Null : vbf_LocalDetector {
    float process(const eim_ByteImage&, const egp_SpatialGraph&, egp_SpatialGraph&) const override {
      return 0.0f;
    }
  } detector;
  EXPECT_EQ(ebs_errorOf([&] { detector.actArr(); }),
            "ert_Error const ebs_FloatArr& vbf_LocalDetector::actArr() const:\nFunction is not "
            "implemented");
  // Null compares equal to itself and unequal to another class.
  EXPECT_TRUE(detector == detector);
  EXPECT_FALSE(detector == vbf_LocalScanInfo());
  // Creating the interface by class id is refused.
  EXPECT_EQ(ebs_errorOf([&] { vbf_create(0x416024); }),
            "ert_Error ebs_Object* vbf_create( uint32 classIdA ): creation of class "
            "'vbf_LocalDetector' is disabled or not implemented");
}

}  // namespace
}  // namespace local_scanner_test
