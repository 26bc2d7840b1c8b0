// Bit parameters and the multi-scale bit-image scanner: records, scales,
// window stepping, jumps, positions and overlap removal.
#include <cstdint>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/Scanner.h"
#include "vision/zendrik_legacy/vbf/TestImages.h"

namespace scanner_test {
namespace {

// Registers the vbf classes once for the whole suite, before any test creates objects by class id.
class VbfScannerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vbf_init(); }

  // A scanner with small windows and no borders.
  static vbf_Scanner smallScanner(int32 pwA, int32 phA) {
    vbf_Scanner scanner;
    scanner.patchWidth(pwA);
    scanner.patchHeight(phA);
    // A negative max scale removes the cap, so the image size alone sets the scale limit.
    scanner.maxScale(-1.0f);
    return scanner;
  }
};

// vbf_create builds objects from their class ids. The scanner values it checks are the rawInit
// defaults.
TEST_F(VbfScannerTest, RegistryCreatesScannerAndBitParam) {
  ebs_ObjectPtr scanner;
  scanner.adopt(vbf_create(0x416001));
  const vbf_Scanner& s = dynamic_cast<const vbf_Scanner&>(*scanner);
  EXPECT_EQ(s.patchWidth(), 24);
  EXPECT_EQ(s.scaleStep(), 1.1f);
  EXPECT_EQ(s.maxScale(), 6.0f);
  EXPECT_EQ(s.minWidth(), -1);
  ebs_ObjectPtr param;
  param.adopt(vbf_create(0x416004));
  EXPECT_EQ(dynamic_cast<const vbf_BitParam&>(*param).outerRadius(), 1);
  EXPECT_EQ(dynamic_cast<const vbf_BitParam&>(*param).innerRadius(), 0);
}

TEST_F(VbfScannerTest, BitParamRecordsOldAndNew) {
  vbf_BitParam param(3, 1);
  ebs_expectRoundTrip(param);
  EXPECT_EQ(ebs_textOf(param), "vbf_BitParam 1.01\nouter radius = 3\ninner radius = 1\n");
  vbf_BitParam old(5, 2);
  // A 1.00 record holds one radius, read as the outer radius, and the inner radius keeps its
  // earlier value.
  ebs_readText(old, "vbf_BitParam 1.00\nradius = 4\n");
  EXPECT_EQ(old.outerRadius(), 4);
  EXPECT_EQ(old.innerRadius(), 2);  // kept
  vbf_BitParam binary(5, 2);
  // The binary 1.00 layout is the header followed by a single int32 radius.
  ebs_readRecord(binary, ebs_binaryHeader(0x416004, 100) + ebs_rawBytes<int32>(7), esm_IO_BINARY);
  EXPECT_EQ(binary.outerRadius(), 7);
  EXPECT_EQ(binary.innerRadius(), 2);
  // A version newer than the reader knows is refused.
  EXPECT_THROW(ebs_readText(old, "vbf_BitParam 1.02\nouter radius = 3\ninner radius = 1\n"),
               ert_Error);
  EXPECT_TRUE(vbf_BitParam(3, 1) == vbf_BitParam(3, 1));
  EXPECT_FALSE(vbf_BitParam(3, 1) == vbf_BitParam(3, 0));
  EXPECT_FALSE(vbf_BitParam(3, 1) == vbf_Scanner());
  // Assigning a scanner to a bit parameter fails, and the error names both classes.
  EXPECT_EQ(ebs_errorOf([&] { param = vbf_Scanner(); }),
            "ert_Error ebs_Object& vbf_BitParam::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vbf_Scanner&' into 'vbf_BitParam&'");
}

// Every field differs from its default except max scale, scale step and min width, so the round
// trip and the padded text layout cover most of the settings.
TEST_F(VbfScannerTest, ScannerRecordsAndTheirOlderVersions) {
  vbf_Scanner scanner;
  scanner.patchWidth(20);
  scanner.patchHeight(16);
  scanner.minScale(1.5f);
  scanner.borderWidth(4);
  scanner.borderHeight(7);
  scanner.preFilter(true);
  scanner.minHeight(30);
  ebs_expectRoundTrip(scanner);
  EXPECT_EQ(ebs_textOf(scanner),
            "vbf_Scanner 1.03\npatch width =   20\npatch height =  16\nmin scale =     1.5\n"
            "max scale =     6\nscale step =    1.1\nborder width =  4\nborder height = 7\n"
            "pre filter = true\nmin width =  -1\nmin height = 30\n");
  // 1.00 ends after the scale step; 1.02 after the pre filter.
  vbf_Scanner old = scanner;
  // Reads into a copy with non-default fields. The 1.00 layout stops after the scale step, so
  // border width 4 and pre filter true survive.
  ebs_readText(old,
               "vbf_Scanner 1.00\npatch width = 8\npatch height = 9\nmin scale = 1\n"
               "max scale = 2\nscale step = 1.5\n");
  EXPECT_EQ(old.patchWidth(), 8);
  EXPECT_EQ(old.scaleStep(), 1.5f);
  EXPECT_EQ(old.borderWidth(), 4);
  EXPECT_TRUE(old.preFilter());
  // The binary 1.02 layout holds the int32 patch sizes, three floats, two int32 borders and a
  // single zero byte for pre filter false.
  std::string binary = ebs_binaryHeader(0x416001, 102) + ebs_rawBytes<int32>(10) +
                       ebs_rawBytes<int32>(12) + ebs_rawBytes(1.0f) + ebs_rawBytes(3.0f) +
                       ebs_rawBytes(1.25f) + ebs_rawBytes<int32>(1) + ebs_rawBytes<int32>(2) +
                       std::string(1, '\0');
  vbf_Scanner fromBinary = scanner;
  // readRecord returns the number of bytes consumed, which must equal the whole record.
  EXPECT_EQ(ebs_readRecord(fromBinary, binary, esm_IO_BINARY), static_cast<int64>(binary.size()));
  EXPECT_EQ(fromBinary.patchHeight(), 12);
  EXPECT_EQ(fromBinary.borderHeight(), 2);
  EXPECT_FALSE(fromBinary.preFilter());
  EXPECT_EQ(fromBinary.minHeight(), 30);  // not in 1.02
}

TEST_F(VbfScannerTest, SettingsThatCannotScanAreRefusedAtReadAndAssign) {
  const std::string head = "vbf_Scanner 1.00\npatch width = 8\n";
  struct Case {
    std::string record;
    std::string message;
  };
  // Every case fails inside read with the read signature. A border height of 32 hits readSettings'
  // own check before checkSettings.
  const Case cases[] = {
      {head + "patch height = 33\nmin scale = 1\nmax scale = 2\nscale step = 1.5\n",
       "patch height 33 does not fit a word (0 to 32 rows)"},
      {"vbf_Scanner 1.00\npatch width = 65536\npatch height = 8\nmin scale = 1\nmax scale = 2\n"
       "scale step = 1.5\n",
       "patch width 65536 is wider than any bit image (65535)"},
      {head + "patch height = 8\nmin scale = 1\nmax scale = 2\nscale step = 1\n",
       "scale step 1 does not increase the scale"},
      {head + "patch height = 8\nmin scale = 1\nmax scale = 2\nscale step = 0.5\n",
       "scale step 0.5 does not increase the scale"},
      {"vbf_Scanner 1.01\npatch width = 8\npatch height = 8\nmin scale = 1\nmax scale = 2\n"
       "scale step = 1.5\nborder width = 0\nborder height = 32\n",
       "border height 32 exceeds 31"},
  };
  for (const Case& c : cases) {
    vbf_Scanner scanner;
    EXPECT_EQ(ebs_errorOf([&] { ebs_readText(scanner, c.record); }),
              "ert_Error esm_InStream& vbf_Scanner::read( esm_InStream& inA ):\n" + c.message);
  }
  std::vector<uint8> image(64 * 48, 100);
  vbf_Scanner scanner = smallScanner(8, 8);
  scanner.scaleStep(1.0f);
  // assign runs checkSettings too, so values set directly through the setters are refused as well,
  // under the assign signature.
  EXPECT_EQ(ebs_errorOf([&] { scanner.assign(image.data(), 64, 48, vbf_BitParam()); }),
            "ert_Error void vbf_Scanner::assign( const eim_ByteImage& imageA, const vbf_BitParam& "
            "bitParamA ) const:\nscale step 1 does not increase the scale");
  scanner.scaleStep(1.1f);
  scanner.borderHeight(32);
  EXPECT_EQ(ebs_errorOf([&] { scanner.assign(image.data(), 64, 48, vbf_BitParam()); }),
            "ert_Error void vbf_Scanner::assign( const eim_ByteImage& imageA, const vbf_BitParam& "
            "bitParamA ) const:\n borderHeightE >= 32");
}

TEST_F(VbfScannerTest, BitImageChecksComeBeforeAnyChange) {
  std::vector<uint8> image = vbf_randomImage(40, 30, 1);
  vbf_Scanner scanner = smallScanner(8, 8);
  scanner.assign(image.data(), 40, 30, vbf_BitParam());
  const int32 width = scanner.bitImageWidth();
  const std::string prefix = "ert_Error void vbf_Scanner::createBitImage() const:\n";
  vbf_Scanner half = smallScanner(8, 8);
  // A min scale of 0.5 needs no halving, so the factor is 0.5, which is below 1.
  half.minScale(0.5f);  // the sample grid would leave the work image
  EXPECT_EQ(ebs_errorOf([&] { half.assign(image.data(), 40, 30, vbf_BitParam()); }),
            prefix + " scale 0.5 is below 1 or not finite");
  // These messages carry the createBitImage signature because sampling is called with it. Equal
  // radii are refused before the factor is computed.
  EXPECT_EQ(ebs_errorOf([&] { scanner.bitParam(vbf_BitParam(2, 2)); }),
            prefix + " outer radius <= inner radius");
  // Outer radius 20 gives a 41-wide box, and the 40 x 30 samples at scale 1 are not larger than
  // it.
  EXPECT_EQ(ebs_errorOf([&] { scanner.bitParam(vbf_BitParam(20, 0)); }),
            prefix + " scaled image is too small");
  // Neither refusal changed the bit image or the stored radii.
  EXPECT_EQ(scanner.bitImageWidth(), width);
  EXPECT_EQ(scanner.bitParam(), vbf_BitParam());
  // A 4-wide image gives 4 samples before the exact-multiple reduction: not
  // larger than... 4 > 3 passes for R = 1; 3 x 3 does not.
  std::vector<uint8> tiny(16, 50);
  vbf_Scanner small = smallScanner(1, 1);
  EXPECT_EQ(ebs_errorOf([&] { small.assign(tiny.data(), 3, 3, vbf_BitParam()); }),
            prefix + " scaled image is too small");
  EXPECT_EQ(ebs_errorOf([&] { small.assign(tiny.data(), 4, 4, vbf_BitParam()); }), "no error");
  EXPECT_EQ(small.bitImageWidth(), 3);
  // The pre-filter needs 5 x 5 pixels; the size check refuses smaller first.
  small.preFilter(true);
  EXPECT_EQ(ebs_errorOf([&] { small.assign(tiny.data(), 3, 3, vbf_BitParam()); }),
            prefix + " scaled image is too small");
}

// At scale 1 the step is 65536, so 40 x 30 pixels give 39 x 29 samples. The borders add 2 * 6
// columns and 2 * 8 rows.
TEST_F(VbfScannerTest, ScaleOneSamplesTheSourceWithOneColumnLess) {
  const int32 width = 40, height = 30;
  std::vector<uint8> image = vbf_randomImage(width, height, 5);
  vbf_Scanner scanner = smallScanner(8, 8);
  scanner.borderWidth(6);
  scanner.borderHeight(8);
  scanner.assign(image.data(), width, height, vbf_BitParam(2, 0));
  EXPECT_EQ(scanner.bitImageWidth(), 39 + 12);
  EXPECT_EQ(scanner.bitImageHeight(), 29 + 16);
  // The samples equal the source, so the bits are those of the source's
  // first 39 x 29 pixels.
  std::vector<uint8> cropped;
  for (int32 y = 0; y < 29; ++y) {
    cropped.insert(cropped.end(), image.begin() + y * width, image.begin() + y * width + 39);
  }
  for (int32 y = 0; y < 29; ++y) {
    for (int32 x = 0; x < 39; ++x) {
      // The reference bit is set when the centre pixel times 25 exceeds the sum of its 5 x 5 box.
      // Box pixels outside the 39 x 29 samples add nothing to the sum.
      int64_t outer = 0, inner = cropped[y * 39 + x];
      for (int32 dy = -2; dy <= 2; ++dy) {
        for (int32 dx = -2; dx <= 2; ++dx) {
          int32 sx = x + dx, sy = y + dy;
          if (sx >= 0 && sy >= 0 && sx < 39 && sy < 29) outer += cropped[sy * 39 + sx];
        }
      }
      EXPECT_EQ(scanner.bitImage().bit(6 + x, 8 + y), inner * 25 > outer) << x << "," << y;
    }
  }
}

TEST_F(VbfScannerTest, ScalesHalveTheWorkImageAndStopAtTheLimit) {
  std::vector<uint8> image = vbf_randomImage(100, 80, 9);
  vbf_Scanner scanner = smallScanner(10, 10);
  scanner.scaleStep(1.5f);
  scanner.assign(image.data(), 100, 80, vbf_BitParam());
  // Limit min(100 / 11, 80 / 11) = 7.27.
  EXPECT_FLOAT_EQ(scanner.scaleLimit(), 80.0f / 11.0f);
  std::vector<float> scales = {scanner.scale()};
  std::vector<int32> halvings = {scanner.halvings()};
  while (scanner.nextScale()) {
    scales.push_back(scanner.scale());
    halvings.push_back(scanner.halvings());
  }
  // Scale 2.25 exceeds 2 and needs one halving, and 5.0625 exceeds 4 and needs two. The next
  // scale, 7.59, reaches the 7.27 limit.
  EXPECT_EQ(scales, (std::vector<float>{1.0f, 1.5f, 2.25f, 3.375f, 5.0625f}));
  EXPECT_EQ(halvings, (std::vector<int32>{0, 0, 1, 1, 2}));
  // The work width is 100 >> 2 = 25.
  EXPECT_EQ(scanner.workWidth(), 25);
  // s / 4 = 1.265625: step 82944, Ws = 25 * 65536 / 82944 = 19.
  EXPECT_EQ(scanner.bitImageWidth(), 19);
  // goToScale: the current scale at once, a smaller one is refused, one
  // above the limit returns false and changes nothing.
  EXPECT_TRUE(scanner.goToScale(5.0625f));
  EXPECT_EQ(ebs_errorOf([&] { scanner.goToScale(2.0f); }),
            "ert_Error void goToScale( float scaleA ) const:\nscaleA < scaleE: This function can "
            "only handle increasing scales");
  EXPECT_FALSE(scanner.goToScale(8.0f));
  EXPECT_EQ(scanner.scale(), 5.0625f);
  // 7.27 is below 8, so the halving count stays at 2.
  EXPECT_TRUE(scanner.goToScale(80.0f / 11.0f));  // the limit itself is reached
  EXPECT_EQ(scanner.halvings(), 2);
}

TEST_F(VbfScannerTest, SteppingCarriesThePatchWordsDownTheRows) {
  const int32 width = 30, height = 80;
  std::vector<uint8> image = vbf_randomImage(width, height, 11);
  vbf_Scanner scanner = smallScanner(6, 12);
  // At scale 1 the bit image is 29 x 79 with no borders.
  scanner.assign(image.data(), width, height, vbf_BitParam(1, 0));
  const vbf_BitImage& bits = scanner.bitImage();
  int32 rowsVisited = 1;
  while (scanner.y() < 32) {
    ASSERT_TRUE(scanner.next(1));
    if (scanner.x() == 0) ++rowsVisited;
  }
  // Starting at y = 0, each of the 32 row changes adds one row.
  EXPECT_EQ(rowsVisited, 33);
  for (int32 c = 0; c < bits.width(); ++c) EXPECT_EQ(scanner.patch()[c], bits.word(c, 1)) << c;
  // Windows of a row: x0 .. Wbit - pw - 1; goTo reaches Wbit - pw.
  int32 lastX = 0;
  while (scanner.next(1) && scanner.y() == 32) lastX = scanner.x();
  // Within a row, next stops at 29 - 6 - 1 = 22, while goTo still accepts 23.
  EXPECT_EQ(lastX, bits.width() - 6 - 1);
  EXPECT_TRUE(scanner.goTo(bits.width() - 6, 40));
  EXPECT_FALSE(scanner.goTo(bits.width() - 5, 40));
  EXPECT_FALSE(scanner.goTo(-1, 40));
  // Row 79 - 12 = 67 is refused because the y bound is exclusive.
  EXPECT_FALSE(scanner.goTo(0, bits.height() - 12));
  EXPECT_FALSE(scanner.goTo(0, -3));
  // The refused jumps left the position where the successful goTo put it.
  EXPECT_EQ(scanner.x(), bits.width() - 6);
  EXPECT_EQ(scanner.y(), 40);
  for (int32 c = 0; c < bits.width(); ++c) {
    uint32 expected = 0;
    // Bit b of a column's patch word is bit-image row 40 + b, and rows past the bottom read as 0.
    for (int32 b = 0; b < 32; ++b) {
      if (40 + b < bits.height() && bits.bit(c, 40 + b)) expected |= 1u << b;
    }
    EXPECT_EQ(scanner.patch()[c], expected);
  }
  // Words beyond the bit image read as 0.
  for (int32 c = bits.width(); c < bits.width() + 6; ++c) EXPECT_EQ(scanner.patch()[c], 0u);
}

TEST_F(VbfScannerTest, GetPatchPicturesTheBitsOfTheCurrentWindow) {
  const std::vector<uint8> image = vbf_spotsImage();
  vbf_Scanner scanner = smallScanner(6, 5);
  scanner.assign(image.data(), 20, 20, vbf_BitParam(1, 0));
  eim_ByteImage patch;
  // goTo and then next move along one row, and getPatch draws from the new column each time
  // without any refill.
  ASSERT_TRUE(scanner.goTo(2, 1));
  scanner.getPatch(patch);
  EXPECT_EQ(patch.width(), 6);
  EXPECT_EQ(patch.height(), 5);
  EXPECT_EQ(eim_pixelsOf(patch), vbf_spotsPicture(2, 1, 6, 5));
  ASSERT_TRUE(scanner.next(1));
  scanner.getPatch(patch);
  EXPECT_EQ(eim_pixelsOf(patch), vbf_spotsPicture(3, 1, 6, 5));
  ASSERT_TRUE(scanner.goTo(4, 3));
  scanner.getPatch(patch);
  EXPECT_EQ(eim_pixelsOf(patch), vbf_spotsPicture(4, 3, 6, 5));
}

TEST_F(VbfScannerTest, RegionsClipAndNarrowRegionsVisitTheirStartOnly) {
  std::vector<uint8> image = vbf_randomImage(50, 50, 13);
  vbf_Scanner scanner = smallScanner(8, 8);
  scanner.assign(image.data(), 50, 50, vbf_BitParam());
  // With 8 x 8 windows, neither next test passes (11 < 11, 6 < 6), so only the start window is
  // visited.
  scanner.scanRegion(ets_IntRect(10, 5, 19, 14));  // pw + 1 by ph + 1
  EXPECT_EQ(scanner.x(), 10);
  EXPECT_EQ(scanner.y(), 5);
  EXPECT_FALSE(scanner.next(1));
  EXPECT_EQ(ebs_errorOf([&] { scanner.goTo(0, 0); }),
            "ert_Error void vbf_Scanner::goTo( int32 xA, int32 yA ) const:\nThis function may not "
            "be used when a (sub-) scan region was specified");
  // Clamping gives back the whole bit image as the region, which lets goTo work again.
  scanner.scanRegion(ets_IntRect(-5, -5, 1000, 1000));
  EXPECT_EQ(scanner.scanRegion().vecMaxE.xE, scanner.bitImageWidth());
  EXPECT_TRUE(scanner.goTo(3, 3));
  // Around index of (20, 30) with 3 x 3: x0 = 19, x1 = 20 + 3 + 8 - 1 = 30.
  int32 w = scanner.bitImageWidth();
  scanner.scanRegion(20 + 30 * w, 3, 3);
  EXPECT_EQ(scanner.scanRegion().vecMinE.xE, 19);
  EXPECT_EQ(scanner.scanRegion().vecMinE.yE, 29);
  EXPECT_EQ(scanner.scanRegion().vecMaxE.xE, 30);
  EXPECT_EQ(scanner.scanRegion().vecMaxE.yE, 40);
  std::vector<std::pair<int32, int32>> visited = {{scanner.x(), scanner.y()}};
  while (scanner.next(1)) visited.push_back({scanner.x(), scanner.y()});
  // The visited windows are x 19 to 21 (below 30 - 8) and y 29 to 31 (below 40 - 8), which makes 3
  // x 3 of them.
  EXPECT_EQ(visited.size(), 9u);
  EXPECT_EQ(visited.back(), (std::pair<int32, int32>{21, 31}));
}

TEST_F(VbfScannerTest, PositionsAndIndicesConvertBetweenImageAndBitImage) {
  std::vector<uint8> image = vbf_randomImage(120, 90, 17);
  vbf_Scanner scanner = smallScanner(10, 10);
  scanner.borderWidth(6);
  scanner.borderHeight(8);
  scanner.scaleStep(2.0f);
  scanner.assign(image.data(), 120, 90, vbf_BitParam());
  // With step 2, the next scale is 2, below the limit 90 / 11, and 2 is not above 2, so no halving
  // happens.
  ASSERT_TRUE(scanner.nextScale());  // scale 2
  int32 w = scanner.bitImageWidth();
  ets_Float3DVec p = scanner.pos(9 + 20 * w);
  EXPECT_EQ(p.xE, (9 - 6) * 2.0f);
  EXPECT_EQ(p.yE, (20 - 8) * 2.0f);
  EXPECT_EQ(p.zE, 2.0f);
  // scanIndex inverts pos; points round to the scale grid, ties to even.
  EXPECT_EQ(scanner.scanIndex(ets_Float2DVec(6.0f, 24.0f)), 9 + 20 * w);
  EXPECT_EQ(scanner.scanIndex(ets_Float2DVec(5.0f, 23.0f)), 8 + 20 * w);   // 2.5 -> 2, 11.5 -> 12
  EXPECT_EQ(scanner.scanIndex(ets_Float2DVec(7.0f, 25.0f)), 10 + 20 * w);  // 3.5 -> 4, 12.5 -> 12
  EXPECT_TRUE(scanner.goTo(ets_Float3DVec(6.0f, 24.0f, 2.0f)));
  EXPECT_EQ(scanner.x(), 9);
  EXPECT_EQ(scanner.y(), 20);
  // A position at scale 1 lies below the current scale 2, so goToScale throws.
  EXPECT_THROW(scanner.goTo(ets_Float3DVec(6.0f, 24.0f, 1.0f)), ert_Error);
}

TEST_F(VbfScannerTest, OverlapRemovalKeepsTheStrongestWindows) {
  std::vector<uint8> image = vbf_randomImage(60, 60, 19);
  vbf_Scanner scanner = smallScanner(10, 10);
  scanner.assign(image.data(), 60, 60, vbf_BitParam());
  int32 w = scanner.bitImageWidth();
  // Windows are 10 x 10, so each has an area of 100, and the overlap limit is the threshold times
  // 100.
  auto run = [&](float thresholdA) {
    ebs_IntArr indices;
    ebs_FloatArr acts;
    for (auto window : {std::tuple<int32, int32, float>{0, 0, 0.2f},
                        {5, 0, 0.5f},    // overlaps (0, 0) by 5 x 10 = 50
                        {0, 9, 0.3f},    // overlaps (0, 0) by 10 x 1 = 10
                        {30, 30, 0.1f}}) {
      indices.add(std::get<0>(window) + std::get<1>(window) * w);
      acts.add(std::get<2>(window));
    }
    int32 n = scanner.removeOverlaps(thresholdA, indices, acts);
    std::vector<std::pair<int32, float>> kept;
    for (int32 i = 0; i < n; ++i) kept.push_back({indices[i], acts[i]});
    // removeOverlaps shrinks both arrays to the kept count.
    EXPECT_EQ(indices.size(), n);
    return kept;
  };
  // A threshold of 1 removes nothing.
  EXPECT_EQ(run(1.0f).size(), 4u);
  // Limit 0.3 * 100 = 30: (5, 0) removes (0, 0); (0, 9) overlaps (5, 0) by
  // 5 x 1 only and stays.
  EXPECT_EQ(run(0.3f), (std::vector<std::pair<int32, float>>{
                           {5, 0.5f}, {9 * w, 0.3f}, {30 + 30 * w, 0.1f}}));
  // Limit 0: any overlap with a stronger kept window removes.
  EXPECT_EQ(run(0.0f), (std::vector<std::pair<int32, float>>{{5, 0.5f}, {30 + 30 * w, 0.1f}}));
}

}  // namespace
}  // namespace scanner_test
