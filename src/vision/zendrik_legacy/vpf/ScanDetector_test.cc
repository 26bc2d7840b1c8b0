// The bit-image scanner that keeps its resampled gray image and the scan
// detector with a gray stage: the scaled image against the resampling
// formula, bits equal to those of the bit-feature module's scanner,
// detections equal to those of its scan detector, the gray stage's scores,
// proposals, conversions and records.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/vbf/ScanDetector.h"
#include "vision/zendrik_legacy/vbf/TestFeatures.h"
#include "vision/zendrik_legacy/vbf/TestImages.h"
#include "vision/zendrik_legacy/vde/Detections.h"
#include "vision/zendrik_legacy/vpf/PatchFeatures.h"
#include "vision/zendrik_legacy/vpf/ScanDetector.h"
#include "vision/zendrik_legacy/vpf/Scanner.h"
#include "vision/zendrik_legacy/vpf/TestFeatures.h"

namespace vpf_scan_detector_test {
namespace {

using ::testing::HasSubstr;

// Width of the random test images; the scaled image at scale 1 is one column narrower plus its
// borders, so 63 + 2 * 2 = 67 with the borders of scaleOneDetector.
constexpr int32 kWidth = 64;
constexpr int32 kHeight = 48;
// Side of the square scan window used by the templates and constant features below; a patch
// feature wider or taller than this is refused by init().
constexpr int32 kPatch = 16;
// Bit radii for the levels and for assigning the scanners; the second level of the first detector
// test uses (3, 1) instead.
const vbf_BitParam kRadii(2, 0);

// The resampled sample (i, j) of an image at a factor f in [1, 2), worked
// out from the two-pass interpolation: vertical first to 6 fractional bits,
// then horizontal, both truncating.
uint8 sampleAt(const eim_ByteImage& imageA, float factorA, int32 iA, int32 jA) {
  // The factor in 16.16 fixed point: 1.5 gives 98304, so every sample index advances by one and a
  // half pixels.
  const uint64 step = static_cast<uint64>(factorA * 65536.0f);
  // Blends rows y0 and y0 + 1 at column xA with weight fy / 65536; the shift by 10 leaves the
  // value times 64, e.g. pixels 100 and 200 at fy = 32768 give 150 * 64 = 9600.
  auto line = [&](uint64 xA) {
    const uint64 b = jA * step;
    const uint64 y0 = b >> 16, fy = b & 0xFFFF;
    const uint8* p = imageA.pixels();
    return (p[y0 * kWidth + xA] * (65536 - fy) + p[(y0 + 1) * kWidth + xA] * fy) >> 10;
  };
  // Horizontal source position of sample i in 16.16 fixed point, split below into the left column
  // and its fraction.
  const uint64 e = iA * step;
  const uint64 x0 = e >> 16, fx = e & 0xFFFF;
  // The horizontal blend adds 16 fraction bits to the 6 kept by line, so the shift by 22 yields
  // the 8-bit sample: two lines of 9600 give 9600 * 65536 >> 22 = 150.
  return static_cast<uint8>((((65536 - fx) * line(x0) + fx * line(x0 + 1)) >> 22) & 0xFF);
}

// A detector at scale 1 only, with borders 2 x 3 and no overlap removal.
vpf_ScanDetector scaleOneDetector() {
  vpf_ScanDetector detector;
  // Minimum, maximum and step all pin the scan to scale 1, so each case scores exactly one scale.
  detector.scaleRange(1.0f, 1.0f, 1.25f);
  // These borders put the top-left sample of window (x, y) at (x + 2, y + 3) in the scaled image,
  // which the gray stage test checks.
  detector.borders(2, 3);
  detector.overlapThr(1.0f);
  return detector;
}

// Module initialisation runs once per suite; each test starts with an empty list of recorded patch
// scores, so counts and pointers seen there come from that test alone.
class VpfScanDetectorTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    vbe_init();
    vpe_init();
  }
  void SetUp() override { vpe_patches().clear(); }
};

TEST_F(VpfScanDetectorTest, ScaledImageHoldsTheSamplesOfTheBits) {
  const eim_ByteImage image = vbf_randomByteImage(kWidth, kHeight, 7);
  vbf_Scanner bits;
  bits.patchWidth(8);
  bits.patchHeight(8);
  bits.borderWidth(3);
  bits.borderHeight(5);
  bits.scaleStep(1.5f);
  bits.maxScale(-1.0f);
  vpf_Scanner gray;
  // Assigning the bit scanner copies its settings only; both scanners then get the same image and
  // radii, so their bits must agree at every scale.
  gray = bits;
  ASSERT_EQ(gray.scaleStep(), 1.5f);
  bits.assign(image.pixels(), kWidth, kHeight, kRadii);
  gray.assign(image.pixels(), kWidth, kHeight, kRadii);
  auto sameBits = [&](const char* whatA) {
    ASSERT_EQ(gray.bitImageWidth(), bits.bitImageWidth()) << whatA;
    ASSERT_EQ(gray.bitImageHeight(), bits.bitImageHeight()) << whatA;
    // Compares the whole bit image word by word, one word row at a time.
    for (int32 w = 0; w < bits.bitImage().wordRows(); ++w) {
      for (int32 c = 0; c < bits.bitImageWidth(); ++c) {
        ASSERT_EQ(gray.bitImage().word(c, w), bits.bitImage().word(c, w)) << whatA;
      }
    }
  };
  // Scales 1, 1.5, 2.25 (one halving), 3.375 and 5.0625 (two) below the
  // limit 48 / 9.
  int32 scales = 0;
  // Runs until either scanner has no further scale, checking bits and scaled samples at each one.
  do {
    ++scales;
    sameBits("scale");
    const eim_ByteImage& scaled = gray.scaledImage();
    ASSERT_EQ(scaled.width(), gray.bitImageWidth());
    ASSERT_EQ(scaled.height(), gray.bitImageHeight());
    // The sampled area is the scaled image minus the borders on both sides: 3 + 3 columns and 5 +
    // 5 rows.
    const int32 wide = scaled.width() - 6;
    const int32 high = scaled.height() - 10;
    for (int32 y = 0; y < scaled.height(); ++y) {
      for (int32 x = 0; x < scaled.width(); ++x) {
        const uint8 value = scaled.pixels()[y * scaled.width() + x];
        const bool inside = x >= 3 && x < 3 + wide && y >= 5 && y < 5 + high;
        if (!inside) {
          // Border samples stay zero at every scale.
          ASSERT_EQ(value, 0) << x << ", " << y;
        } else if (gray.halvings() == 0) {
          // sampleAt only models a factor in [1, 2), so samples are checked against it only before
          // the first halving.
          ASSERT_EQ(value, sampleAt(image, gray.scale(), x - 3, y - 5)) << x << ", " << y;
        }
      }
    }
    if (gray.scale() == 1.0f) {
      // Sample (x, y) is pixel (x, y); the last column and row are dropped.
      EXPECT_EQ(wide, kWidth - 1);
      // Sample (10, 0) sits at border offset (3, 5) and equals input pixel 10 of the first row.
      EXPECT_EQ(scaled.pixels()[5 * scaled.width() + 3 + 10], image.pixels()[10]);
    }
  } while (gray.nextScale() && bits.nextScale());
  EXPECT_EQ(scales, 5);
  EXPECT_EQ(gray.halvings(), 2);

  // Other radii rebuild the bits from the same samples.
  const std::vector<uint8> before(gray.scaledImage().pixels(),
                                  gray.scaledImage().pixels() + gray.scaledImage().size());
  // Changing the radii rebuilds the bits of the current scale from the kept samples; the scaled
  // image must stay unchanged.
  gray.bitParam(vbf_BitParam(3, 1));
  bits.bitParam(vbf_BitParam(3, 1));
  sameBits("radii 3, 1");
  EXPECT_EQ(std::vector<uint8>(gray.scaledImage().pixels(),
                               gray.scaledImage().pixels() + gray.scaledImage().size()),
            before);

  // Bits of another size than the scaled image are refused; the messages
  // name this class.
  gray.borderWidth(4);
  // A border width of 4 no longer matches the 3 used for the scaled image, so the bits cannot be
  // made.
  EXPECT_EQ(ebs_errorOf([&] { gray.createBitImage(); }),
            "ert_Error void vpf_Scanner::createBitImage() const:\n work image was not created");
  gray.borderWidth(3);
  // Once a scan region is set, goTo is refused.
  gray.scanRegion(ets_IntRect(1, 1, 20, 20));
  EXPECT_EQ(ebs_errorOf([&] { gray.goTo(0, 0); }),
            "ert_Error void vpf_Scanner::goTo( int32 xA, int32 yA ) const:\nThis function may "
            "not be used when a (sub-) scan region was specified");
  // A border height of 32 is refused when the work image is made.
  gray.borderHeight(32);
  EXPECT_EQ(ebs_errorOf([&] { gray.createWorkImage(); }),
            "ert_Error void vpf_Scanner::createWorkImage() const:\n borderHeightE >= 32");
  // The refused calls left the scaled image at its former size.
  EXPECT_EQ(gray.scaledImage().size(), static_cast<int32>(before.size()));

  // A scaled image beyond 2^31 - 1 bytes is refused before the scan starts.
  vpf_Scanner wide;
  wide.patchWidth(4);
  wide.patchHeight(4);
  // Width 8 - 1 + 2 * 65535 = 131077 by height 16400 - 1 = 16399 gives about 2.15e9 bytes, above
  // 2^31 - 1, so assign fails.
  wide.borderWidth(65535);
  const eim_ByteImage tall(8, 16400, false);
  EXPECT_EQ(ebs_errorOf([&] { wide.assign(tall.pixels(), 8, 16400, vbf_BitParam(1, 0)); }),
            "ert_Error void vpf_Scanner::createBitImage() const:\n a scaled image of 131077 x "
            "16399 bytes is too large");
  // Nothing was built, so the work width stays zero.
  EXPECT_EQ(wide.workWidth(), 0);
}

TEST_F(VpfScanDetectorTest, ScannerPicturesTheBitsOfTheCurrentWindow) {
  const std::vector<uint8> image = vbf_spotsImage();
  vpf_Scanner scanner;
  scanner.patchWidth(6);
  scanner.patchHeight(5);
  // A 20 x 20 spots image with a 6 x 5 window; getPatch must reproduce the bits under the window
  // at (2, 1).
  scanner.assign(image.data(), 20, 20, vbf_BitParam(1, 0));
  ASSERT_TRUE(scanner.goTo(2, 1));
  eim_ByteImage patch;
  scanner.getPatch(patch);
  EXPECT_EQ(patch.width(), 6);
  EXPECT_EQ(eim_pixelsOf(patch), vbf_spotsPicture(2, 1, 6, 5));
}

TEST_F(VpfScanDetectorTest, ScannerRecordsAndAssignment) {
  ebs_ObjectPtr created;
  // Created by class id, the scanner carries its defaults: patch width 24, step 1.1 and minimum
  // width -1.
  created.adopt(vpf_create(0x41C005));
  vpf_Scanner& scanner = dynamic_cast<vpf_Scanner&>(*created);
  EXPECT_EQ(scanner.patchWidth(), 24);
  EXPECT_EQ(scanner.scaleStep(), 1.1f);
  EXPECT_EQ(scanner.minWidth(), -1);
  scanner.patchWidth(10);
  scanner.patchHeight(12);
  scanner.borderWidth(2);
  scanner.preFilter(true);
  scanner.minHeight(30);
  ebs_expectRoundTrip(scanner);
  EXPECT_EQ(ebs_textOf(scanner),
            "vpf_Scanner 1.00\npatch width =   10\npatch height =  12\nmin scale =     1\n"
            "max scale =     6\nscale step =    1.1\nborder width =  2\nborder height = 0\n"
            "pre filter = true\nmin width =  -1\nmin height = 30\n");
  // Binary: int32, int32, three floats, int32, int32, bool, int32, int32.
  vpf_Scanner binary;
  // Fields follow the text order: patch 9 x 7, scales 2 and 5, step 1.25, borders 4 and 6, pre
  // filter on, minimum size 40 x 41.
  const std::string bytes = ebs_binaryHeader(0x41C005, 100) + ebs_rawBytes<int32>(9) +
                            ebs_rawBytes<int32>(7) + ebs_rawBytes(2.0f) + ebs_rawBytes(5.0f) +
                            ebs_rawBytes(1.25f) + ebs_rawBytes<int32>(4) + ebs_rawBytes<int32>(6) +
                            ebs_rawBytes(true) + ebs_rawBytes<int32>(40) + ebs_rawBytes<int32>(41);
  // The whole record is consumed, with no trailing bytes left.
  EXPECT_EQ(ebs_readRecord(binary, bytes, esm_IO_BINARY), static_cast<int64>(bytes.size()));
  EXPECT_EQ(binary.patchHeight(), 7);
  EXPECT_EQ(binary.scaleStep(), 1.25f);
  EXPECT_EQ(binary.borderHeight(), 6);
  EXPECT_TRUE(binary.preFilter());
  EXPECT_EQ(binary.minHeight(), 41);
  // A later version number is refused.
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(binary, "vpf_Scanner 1.01\n"); }), "no error");

  // A vbf_Scanner gives its settings, but is no vpf_Scanner.
  vbf_Scanner bits;
  bits.patchWidth(5);
  // The typed assignment takes the bit scanner's settings; the generic ebs_Object assignment below
  // refuses it in both directions.
  scanner = bits;
  EXPECT_EQ(scanner.patchWidth(), 5);
  EXPECT_EQ(ebs_errorOf([&] { scanner = static_cast<const ebs_Object&>(bits); }),
            "ert_Error ebs_Object& vpf_Scanner::operator=( const ebs_Object& objectA ) : cannot "
            "convert class 'vbf_Scanner&' into 'vpf_Scanner&'");
  EXPECT_NE(ebs_errorOf([&] { bits = static_cast<const ebs_Object&>(scanner); }), "no error");
  EXPECT_TRUE(scanner == vpf_Scanner());
  EXPECT_FALSE(scanner == bits);
}

TEST_F(VpfScanDetectorTest, WithoutPatchFeatureFindsWhatTheBitDetectorFinds) {
  const eim_ByteImage image = vbf_randomByteImage(kWidth, kHeight, 3);
  // Templates with the bias -0.1, which most windows of every scale pass
  // with activities that tell their bits apart.
  struct Case {
    const char* what;
    int32 stride;
    float overlap;
  };
  // Each case changes only the pre-scan stride or the overlap threshold, so any difference from
  // the bit detector would come from the gray scanner.
  const Case cases[] = {
      {"every window", 1, 0.25f}, {"strided pre-scan", 2, 0.25f}, {"no overlap removal", 1, 1.0f}};
  for (const Case& c : cases) {
    vbf_ScanDetector bits;
    // A maximum of -1 leaves the scales bounded only by the image, as with the scanner above.
    bits.scaleRange(1.0f, -1.0f, 1.2f);
    bits.overlapThr(c.overlap);
    vbf_Cascade cascade;
    // First level: a cascade of one window template with threshold -2; the second level uses other
    // radii, (3, 1).
    cascade.add(vbe_windowTemplate(image, kRadii, kPatch, 20, 12, 1.1f), -2.0f);
    bits.add(kRadii, cascade);
    bits.add(vbf_BitParam(3, 1), vbe_windowTemplate(image, kRadii, kPatch, 30, 20, 1.1f));
    // Pre-scan with the given stride at level 1; stride 1 visits every window.
    bits.preScan(c.stride, 1);
    vpf_ScanDetector gray;
    // Conversion from the bit detector: same levels and settings, no patch feature, so no gray
    // stage runs.
    gray = bits;
    ets_Float3DVecArr bitPositions, grayPositions;
    ebs_FloatArr bitActs, grayActs;
    const int32 found = bits.process(image, bitPositions, bitActs);
    ASSERT_GT(found, 10) << c.what;
    ASSERT_EQ(gray.process(image, grayPositions, grayActs), found) << c.what;
    bool scales = false;
    // Positions, scales and activities must match exactly, entry by entry and in the same order.
    for (int32 i = 0; i < found; ++i) {
      EXPECT_EQ(grayPositions[i].xE, bitPositions[i].xE) << c.what << " " << i;
      EXPECT_EQ(grayPositions[i].yE, bitPositions[i].yE) << c.what << " " << i;
      EXPECT_EQ(grayPositions[i].zE, bitPositions[i].zE) << c.what << " " << i;
      EXPECT_EQ(grayActs[i], bitActs[i]) << c.what << " " << i;
      // Records whether any entry lies above scale 2.
      scales = scales || bitPositions[i].zE > 2.0f;
    }
    // Across scales, overlaps leave the larger windows only without removal.
    EXPECT_TRUE(scales || c.overlap < 1.0f) << c.what;
    // The positions, by ascending scale, are re-scored alike.
    std::vector<ets_Float3DVec> sorted(&bitPositions[0], &bitPositions[0] + found);
    // Re-scoring needs ascending scales; the stable sort keeps the order of entries within one
    // scale.
    std::stable_sort(
        sorted.begin(), sorted.end(),
        [](const ets_Float3DVec& aA, const ets_Float3DVec& bA) { return aA.zE < bA.zE; });
    ets_Float3DVecArr given, bitOut, grayOut;
    for (const ets_Float3DVec& p : sorted) vde_add(given, p);
    // Without a patch feature, re-scoring must return the same count and activities as the bit
    // detector.
    ASSERT_EQ(gray.process(image, given, grayOut, grayActs),
              bits.process(image, given, bitOut, bitActs));
    for (int32 i = 0; i < grayOut.size(); ++i) EXPECT_EQ(grayActs[i], bitActs[i]) << c.what;
  }

  // Without detections: level 2 rejects with -0.3, the best there. The bit
  // detector maps it to (-0.3 + 2 + 1 - 3) / 3; this one proposes it as it is.
  vbf_ScanDetector bits;
  bits.scaleRange(1.0f, 1.0f, 1.25f);
  bits.borders(0, 0);
  bits.add(kRadii, vbe_windowTemplate(image, kRadii, kPatch, 10, 8, 0.4f));
  bits.add(kRadii, vbe_ConstFeature(0.8f, kPatch, kPatch));
  bits.add(kRadii, vbe_ConstFeature(-0.3f, kPatch, kPatch));
  vpf_ScanDetector gray;
  gray = bits;
  ets_Float3DVecArr positions;
  ebs_FloatArr acts;
  // Level 2 rejects every window, so the only entry is the proposal of the best window.
  ASSERT_EQ(bits.process(image, positions, acts), 1);
  EXPECT_NEAR(acts[0], -0.1f, 1e-6f);
  ASSERT_EQ(gray.process(image, positions, acts), 1);
  EXPECT_EQ(acts[0], -0.3f);
  // The proposal lies at the window the template was cut from, (10, 8).
  EXPECT_EQ(positions[0].xE, 10.0f);
  EXPECT_EQ(positions[0].yE, 8.0f);
}

TEST_F(VpfScanDetectorTest, GrayStageScoresSurvivorsOnTheScaledImage) {
  const eim_ByteImage image = vbf_randomByteImage(kWidth, kHeight, 5);
  // tanh(1) in float; the level activity as the template computes it.
  const float tanhOne = 0.7615941559557649f;
  // The template's level activity, 0.4 up to float rounding; the cases compare exact float
  // results.
  const float level = 1.0f - (1.0f - 0.4f);
  struct Case {
    float h;
    float act;      // of the one entry
    bool detected;  // else the proposal: the gray score itself
  };
  // h = 2 gives o = tanh(1) > 0 and the activity (0.4 + 0.7616) / 2; h = 0 gives o = 0, which is
  // not above zero, so the proposal 0 is returned; h = -2 proposes -tanh(1); h = 200 saturates o
  // at 1, giving 0.7.
  const Case cases[] = {
      {2.0f, (level + tanhOne) / 2.0f, true},
      {0.0f, 0.0f, false},
      {-2.0f, -tanhOne, false},
      {200.0f, (level + 1.0f) / 2.0f, true},
  };
  for (const Case& c : cases) {
    vpe_patches().clear();
    // A fresh detector for each case, so init() and the recorded patches start anew.
    vpf_ScanDetector detector = scaleOneDetector();
    detector.add(kRadii, vbe_windowTemplate(image, kRadii, kPatch, 10, 8, 0.4f));
    detector.patchFeature(vpe_ConstFeature(c.h, 6, 4));
    ets_Float3DVecArr positions;
    ebs_FloatArr acts;
    ASSERT_EQ(detector.process(image, positions, acts), 1) << c.h;
    EXPECT_EQ(acts[0], c.act) << c.h;
    EXPECT_EQ(acts[0] > 0.0f, c.detected) << c.h;
    EXPECT_EQ(positions[0].xE, 10.0f) << c.h;
    EXPECT_EQ(positions[0].yE, 8.0f) << c.h;
    // One gray score, on the window's top-left sample (10 + 2, 8 + 3).
    const eim_ByteImage& scaled = detector.scanner().scaledImage();
    ASSERT_EQ(vpe_patches().size(), 1u) << c.h;
    // Window (10, 8) plus borders (2, 3) puts the scored sample at row 11, column 12 of the scaled
    // image, read with the image width as stride.
    EXPECT_EQ(vpe_patches()[0].first, scaled.pixels() + 11 * scaled.width() + 12) << c.h;
    EXPECT_EQ(vpe_patches()[0].second, scaled.width()) << c.h;
    EXPECT_EQ(scaled.width(), kWidth - 1 + 4);
  }

  // The gray stage runs only on windows that passed the levels, and not
  // when given positions are re-scored.
  vpe_patches().clear();
  vpf_ScanDetector detector = scaleOneDetector();
  // The single level rejects every window with -0.5, so the gray stage never scores and the
  // proposal is the level's -0.5.
  detector.add(kRadii, vbe_ConstFeature(-0.5f, kPatch, kPatch));
  detector.patchFeature(vpe_ConstFeature(2.0f, 6, 4));
  ets_Float3DVecArr positions, out;
  ebs_FloatArr acts;
  ASSERT_EQ(detector.process(image, positions, acts), 1);
  EXPECT_EQ(acts[0], -0.5f);
  EXPECT_TRUE(vpe_patches().empty());
  vpf_ScanDetector rescoring = scaleOneDetector();
  rescoring.add(kRadii, vbe_ConstFeature(0.5f, kPatch, kPatch));
  // The level passes with 0.5 and the gray score -2 would reject, yet re-scoring ignores the gray
  // stage and returns 0.5.
  rescoring.patchFeature(vpe_ConstFeature(-2.0f, 6, 4));
  ets_Float3DVecArr given;
  vde_add(given, ets_Float3DVec(4.0f, 6.0f, 1.0f));
  ASSERT_EQ(rescoring.process(image, given, out, acts), 1);
  EXPECT_EQ(acts[0], 0.5f);
  EXPECT_TRUE(vpe_patches().empty());

  // A patch feature larger than the window is refused.
  detector.patchFeature(vpe_ConstFeature(2.0f, 17, 4));
  EXPECT_EQ(ebs_errorOf([&] { detector.process(image, positions, acts); }),
            "ert_Error void vpf_ScanDetector::init() const:\nthe patch feature of 17 x 4 pixels "
            "does not fit the 16 x 16 window");
}

TEST_F(VpfScanDetectorTest, ConversionsRangesAndRecords) {
  egp_SpatialGraph graph;
  // Two nodes with ids 0 and 1 at (3, 4) and (13, 4): a reference distance of 10.
  for (int32 i = 0; i < 2; ++i) {
    egp_SpatialNode& node = graph.addNode();
    node.id(i);
    node.position(ets_Float3DVec(3.0f + 10.0f * static_cast<float>(i), 4.0f, 0.0f));
  }
  // A bit detector with the patch size from its feature and a range set.
  vbf_ScanDetector bits;
  // A 12 x 10 bit feature gives the bit detector its patch size, as the detector has none of its
  // own.
  bits.add(kRadii, vbe_ConstFeature(0.5f, 12, 10));
  bits.refGraph(graph, 0, 1);
  bits.setRange(30.0f, 50.0f);
  bits.preScan(3, 2);
  vpf_ScanDetector gray;
  gray.patchFeature(vpe_ConstFeature(1.0f, 2, 2));
  // The conversion resolves the patch size to 12 x 10, keeps the pre-scan level 2, drops the patch
  // feature set before and leaves no current scale range.
  gray = static_cast<const vde_Detector&>(bits);
  EXPECT_EQ(gray.patchWidth(), 12);
  EXPECT_EQ(gray.patchHeight(), 10);
  EXPECT_EQ(gray.minScale(), -1.0f);
  EXPECT_EQ(gray.preScanLevel(), 2);
  EXPECT_TRUE(gray.patchFeatureRef().empty());
  // The resolved size is written as the patch fields, directly after the record header.
  EXPECT_EQ(ebs_textOf(gray).find("patch width =   12\npatch height =  10\n"),
            std::string("vpf_ScanDetector 1.00\n").size());
  // Minimum 40, maximum 20, distance 10: both 2.
  gray.setRange(40.0f, 20.0f);
  EXPECT_EQ(gray.minScale(), 2.0f);
  EXPECT_EQ(gray.maxScale(), 2.0f);
  vpf_ScanDetector copy;
  // A copy keeps the current scale range and the reference graph.
  copy = gray;
  EXPECT_EQ(copy.maxScale(), 2.0f);
  EXPECT_EQ(copy.refGraph().numberOfNodes(), 2);
  // Id 7 is not in the graph, so no reference distance exists and setRange fails.
  gray.refGraph(graph, 0, 7);
  EXPECT_EQ(ebs_errorOf([&] { gray.setRange(40.0f, 20.0f); }),
            "ert_Error void vpf_ScanDetector::setRange( float minDistA, float maxDistA ):\nCould "
            "not determine reference distance in reference graph");
  EXPECT_EQ(ebs_errorOf([&] { gray = static_cast<const ebs_Object&>(graph); }),
            "ert_Error ebs_Object& vpf_ScanDetector::operator=( const ebs_Object& objectA ) : "
            "cannot convert class 'egp_SpatialGraph&' into 'vpf_ScanDetector&'");
  // The interface's scans into detection records stay refused.
  vde_DetInfoArr infos;
  EXPECT_THAT(ebs_errorOf([&] { gray.process(vbf_randomByteImage(kWidth, kHeight, 1), infos); }),
              HasSubstr("not implemented in vpf_ScanDetector"));

  // Records: created by id with the defaults, round trip, a record typed by
  // hand, and refused objects.
  ebs_ObjectPtr created;
  created.adopt(vpf_create(0x41C006));
  const vpf_ScanDetector& defaults = dynamic_cast<const vpf_ScanDetector&>(*created);
  // Defaults of a created detector; the patch width is -1 because it has no bit feature.
  EXPECT_EQ(defaults.scaleStep(), 1.07177f);
  EXPECT_EQ(defaults.borderHeight(), 8);
  EXPECT_EQ(defaults.patchWidth(), -1);
  copy.patchFeature(vpe_ConstFeature(1.5f, 3, 2));
  ebs_expectRoundTrip(copy, false);
  // An empty cascade and a pixel feature must also survive a round trip.
  vpf_ScanDetector modules;
  modules.add(kRadii, vbf_Cascade());
  modules.patchFeature(vpf_PixelFeature());
  ebs_expectRoundTrip(modules);
  // A record typed by hand, with an empty reference graph, reference ids 4 and 5 and a constant
  // patch feature of 3 x 4.
  const std::string text =
      "vpf_ScanDetector 1.00\npatch width =   8\npatch height =  4\nmin def scale = 1.5\n"
      "max def scale = 3\nscale step =    1.25\noverlap thr =   0.5\nborder width =  9\n"
      "border height = 7\nbit param =     ebs_ObjectRef to vbf_BitParam 1.01\nouter radius = "
      "2\ninner radius = 1\n\nbit feature =   ebs_ObjectRef to vbe_ConstFeature value = 0.5\n"
      "width = 8\nheight = 4\nfail = false\n\nref graph = ebs_ObjectRef to NULL \n"
      "ref id 1 =  4\nref id 2 =  5\npre scan stride = 3\npre scan level =  2\npre filter = "
      "true\npatch feature = ebs_ObjectRef to vpe_ConstFeature value = 2\nwidth = 3\nheight = "
      "4\n\n";
  vpf_ScanDetector read;
  // A graph and a current range set before reading; reading resets the range to -1.
  read.refGraph(graph, 0, 1);
  read.setRange(20.0f, 40.0f);
  ebs_readText(read, text);
  EXPECT_EQ(read.patchWidth(), 8);
  EXPECT_EQ(read.maxDefScale(), 3.0f);
  EXPECT_EQ(read.borderHeight(), 7);
  EXPECT_EQ(read.refId2(), 5);
  EXPECT_EQ(read.preScanStride(), 3);
  EXPECT_TRUE(read.preFilter());
  EXPECT_EQ(read.minScale(), -1.0f);
  EXPECT_EQ(vpf_featureOf(read.patchFeatureRef())->patchHeight(), 4);
  // Writing the read detector reproduces the typed record byte for byte.
  EXPECT_EQ(ebs_textOf(read), text);
  const std::string readError =
      "ert_Error esm_InStream& vpf_ScanDetector::read( esm_InStream& inA ):\n";
  auto edited = [&](const std::string& fromA, const std::string& toA) {
    std::string result = text;
    result.replace(result.find(fromA), fromA.size(), toA);
    return result;
  };
  // A bit-module constant feature in the patch feature slot is refused.
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readText(read, edited("vpe_ConstFeature value = 2\nwidth = 3\nheight = 4\n",
                                        "vbe_ConstFeature value = 2\nwidth = 3\nheight = 4\n"
                                        "fail = false\n"));
            }),
            readError + "the patch feature holds 'vbe_ConstFeature', not a vpf_Feature");
  // A bit parameter in the bit feature slot is refused, naming level 0.
  EXPECT_EQ(ebs_errorOf([&] {
              ebs_readText(read, edited("vbe_ConstFeature value = 0.5\nwidth = 8\nheight = "
                                        "4\nfail = false\n",
                                        "vbf_BitParam 1.01\nouter radius = 2\ninner radius = 1\n"));
            }),
            readError + "feature level 0 holds 'vbf_BitParam', not a vbf_Feature");
  // An unknown version is refused.
  EXPECT_NE(ebs_errorOf([&] { ebs_readText(read, "vpf_ScanDetector 1.01\n"); }), "no error");
}

}  // namespace
}  // namespace vpf_scan_detector_test
