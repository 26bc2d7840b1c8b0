/*
 * Exercises the Image module's colour image classes: the RGB colour image, the chroma-pair plane,
 * and the segmented image. The segmented image holds a luminance plane plus a chroma plane
 * subsampled by 2^log2SizeRatio on a grid that may be offset. Tests convert between these types,
 * resample and paste them, and read back pixels as int vectors built by the rgb and uv helpers.
 * Failures are checked through the message text that ebs_errorOf captures. The fixture runs
 * eim_init before any test so the module's classes are registered before images are built or read
 * from ASCII, binary and picture records.
 */
#include <functional>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/egr/TestGraphics.h"
#include "vision/zendrik_legacy/eim/PreImage.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/eim/Warp.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// eim_init registers the module's classes once per process, so one call per suite, before any
// image is built, copied or read, is enough.
class ColorImageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

// Holds one pixel's channels as ints so matchers print numbers rather than bytes; the chroma
// helpers reuse it for two-element {u, v} pairs.
typedef std::vector<int> Triple;

// Copies the given pixels into the front of the image in row order; with fewer than width x height
// pixels the rest stay as the constructor left them, so callers passing none rely only on the
// size.
eim_RGBByteImage colours(int32 widthA, int32 heightA, std::vector<ebs_RGBByte> pixelsA) {
  eim_RGBByteImage result(widthA, heightA, false);
  std::copy(pixelsA.begin(), pixelsA.end(), result.pixels());
  return result;
}

eim_UVByteImage pairs(int32 widthA, int32 heightA, std::vector<ebs_UVByte> pixelsA) {
  eim_UVByteImage result(widthA, heightA, false);
  std::copy(pixelsA.begin(), pixelsA.end(), result.pixels());
  return result;
}

// Flattens a colour image row by row, one triple per pixel, over size() pixels.
std::vector<Triple> rgb(const eim_RGBByteImage& imageA) {
  std::vector<Triple> result;
  for (int32 i = 0; i < imageA.size(); ++i) {
    const ebs_RGBByte& c = imageA.pixels()[i];
    result.push_back({c.rE, c.gE, c.bE});
  }
  return result;
}

// Same for chroma planes, one {u, v} pair per pixel.
std::vector<std::vector<int>> uv(const eim_UVByteImage& imageA) {
  std::vector<std::vector<int>> result;
  for (int32 i = 0; i < imageA.size(); ++i) {
    result.push_back({imageA.pixels()[i].uE, imageA.pixels()[i].vE});
  }
  return result;
}

// A segmented record typed from its planes (version 1.01, or 1.00 without
// the ratio and offsets).
std::string segmentedText(const eim_ByteImage& yA, const eim_UVByteImage& uvA, int32 ratioA,
                          int32 offsetXA, int32 offsetYA, bool keysA = true) {
  // The ratio and offset keys are appended only when keysA is set, so a 1.00 text leaves the
  // reader to derive the ratio from the two plane sizes.
  std::string text = std::string("eim_SegmLCByteImage eim_SegmLCByteImage version = ") +
                     (keysA ? "1.01" : "1.00") + "\nluminance image (y):\n" +
                     ebs_recordOf(yA, esm_IO_ASCII);
  if (keysA) {
    text += "log2SizeRatio = " + std::to_string(ratioA) + "\nuvOffsetX = " +
            std::to_string(offsetXA) + "\nuvOffsetY = " + std::to_string(offsetYA) + "\n";
  }
  return text + "chrominance image (uv):\n" + ebs_recordOf(uvA, esm_IO_ASCII);
}

TEST_F(ColorImageTest, ColourConvertsToLuminanceAndChrominanceAndBack) {
  eim_SegmLCByteImage segmented(colours(
      4, 1, {ebs_RGBByte(255, 0, 0), ebs_RGBByte(0, 255, 0), ebs_RGBByte(0, 0, 255),
             ebs_RGBByte(255, 255, 255)}));
  // Built from a colour image, the segmented image keeps full chroma: ratio 0, one pair per pixel.
  EXPECT_EQ(segmented.log2SizeRatio(), 0);
  // Red, green, blue and white give luminance 76, 150, 29 and 255; white's pair is neutral (128,
  // 128), and red's v is held to 255.
  EXPECT_THAT(eim_pixelsOf(segmented.yImage()), ElementsAre(76, 150, 29, 255));
  EXPECT_THAT(uv(segmented.uvImage()),
              ElementsAre(Triple{91, 255}, Triple{55, 0}, Triple{239, 102}, Triple{128, 128}));

  // The reverse path: luminance 128 with pair (128, 255) gives (255, 55, 128), while luminance 0
  // and 255 with neutral pairs come back black and white.
  EXPECT_THAT(rgb(eim_RGBByteImage(eim_SegmLCByteImage(
                  eim_testGray(3, 1, {128, 0, 255}), pairs(3, 1, {ebs_UVByte(128, 255),
                                                                  ebs_UVByte(128, 128),
                                                                  ebs_UVByte(128, 128)})))),
              ElementsAre(Triple{255, 55, 128}, Triple{0, 0, 0}, Triple{255, 255, 255}));

  // Gray in, gray out.
  eim_SegmLCByteImage gray(eim_testGray(4, 2, {0, 10, 20, 30, 40, 50, 60, 70}));
  EXPECT_EQ(gray.log2SizeRatio(), 0);
  EXPECT_EQ(gray.uvImage().width(), 4);
  EXPECT_THAT(uv(gray.uvImage()), testing::Each(Triple{128, 128}));
  std::vector<Triple> back = rgb(eim_RGBByteImage(gray));
  // back[5] is pixel (1, 1) of the 4 x 2 image, luminance 50, so all three channels are 50.
  EXPECT_EQ(back[5], (Triple{50, 50, 50}));

  // Ratio 1: one pair serves each 2 x 2 block.
  eim_SegmLCByteImage coarse(4, 2, 1, false);
  // Ratio 1 on a 4 x 2 image leaves a 2 x 1 chroma plane: pair 0 serves columns 0 and 1, pair 1
  // columns 2 and 3, in both rows.
  coarse.init(100, ebs_UVByte(128, 128));
  coarse.uvImage().pixels()[0] = ebs_UVByte(128, 200);
  coarse.uvImage().pixels()[1] = ebs_UVByte(50, 128);
  // The colours of luminance 100 with pair (128, 200) and with pair (50, 128).
  const Triple first{182, 58, 100};
  const Triple second{100, 131, 0};
  EXPECT_THAT(rgb(eim_RGBByteImage(coarse)),
              ElementsAre(first, first, second, second, first, first, second, second));
  // With the chroma grid shifted by one pixel: pairs 0, 1, 1, 2 across.
  eim_SegmLCByteImage shifted;
  ebs_readRecord(shifted,
                 segmentedText(eim_testGray(4, 2, {100, 100, 100, 100, 100, 100, 100, 100}),
                               pairs(3, 1, {ebs_UVByte(128, 200), ebs_UVByte(50, 128),
                                            ebs_UVByte(128, 128)}),
                               1, 1, 0),
                 esm_IO_ASCII);
  EXPECT_EQ(shifted.uvOffsetX(), 1);
  // With uvOffsetX 1, pixel x takes pair (x + 1) >> 1: x = 0 gives 0, x = 1 and 2 give 1, and x =
  // 3 gives pair 2, whose neutral value leaves gray 100.
  EXPECT_THAT(rgb(eim_RGBByteImage(shifted)),
              ElementsAre(first, second, second, Triple{100, 100, 100}, first, second, second,
                          Triple{100, 100, 100}));
  // Resizing keeps ratio and offsets, and the plane needs (width + offset + 1) >> 1 columns: (5 +
  // 1 + 1) >> 1 = 3, and (3 + 0 + 1) >> 1 = 2 rows.
  shifted.size(5, 3);
  EXPECT_EQ(shifted.uvImage().width(), 3);
  EXPECT_EQ(shifted.uvImage().height(), 2);
  // (6 + 1 + 1) >> 1 = 4 columns.
  shifted.size(6, 3);
  EXPECT_EQ(shifted.uvImage().width(), 4);

  // The colour image built from a segmented one at the colour's own ratio.
  eim_SegmLCByteImage halved;
  // Setting ratio 1 on the empty image first makes import subsample the chroma of the colour image
  // it brings in.
  halved.size(0, 0, 1);
  halved.import(colours(2, 2, {ebs_RGBByte(255, 0, 0), ebs_RGBByte(255, 0, 0),
                               ebs_RGBByte(255, 0, 0), ebs_RGBByte(0, 0, 255)}),
                UVSampleFast);
  EXPECT_EQ(halved.log2SizeRatio(), 1);
  // One pair for the 2 x 2 block, the mean of three red pairs and one blue pair: (273 + 239) >> 2
  // = 128 and (765 + 102) >> 2 = 216.
  EXPECT_THAT(uv(halved.uvImage()), ElementsAre(Triple{(91 * 3 + 239) >> 2, (255 * 3 + 102) >> 2}));

  // Assignment from an image type the segmented class does not convert is refused, and the message
  // names the class.
  EXPECT_THAT(ebs_errorOf([&] { segmented = eim_TestFloatImage(1, 1, {0}); }),
              HasSubstr("attempt to copy an unhandled type 'eim_FloatImage'"));
}

TEST_F(ColorImageTest, ChromaResolutionChangesFilterAsTheSampleTypeSays) {
  eim_SegmLCByteImage image(4, 4, 0, false);
  image.init(0, ebs_UVByte(0, 0));
  const uint8 corner[] = {0, 4, 8, 12};
  // Writes four pairs into the top-left 2 x 2 block of the full chroma plane: i = 0..3 gives
  // indices 0, 1, 4, 5.
  for (int32 i = 0; i < 4; ++i) {
    image.uvImage().pixels()[(i / 2) * 4 + i % 2] = ebs_UVByte(corner[i], corner[i]);
  }
  eim_SegmLCByteImage fast(image);
  // UVSampleFast halves the plane to 2 x 2 and takes the block mean: (0 + 4 + 8 + 12) / 4 = 6.
  fast.log2SizeRatio(1, UVSampleFast);
  EXPECT_EQ(fast.log2SizeRatio(), 1);
  EXPECT_EQ(fast.uvImage().width(), 2);
  EXPECT_EQ(uv(fast.uvImage())[0], (Triple{6, 6}));

  eim_SegmLCByteImage smooth(4, 2, 0, false);
  smooth.init(0, ebs_UVByte(0, 0));
  const uint8 row[] = {10, 20, 30, 41};
  for (int32 i = 0; i < 8; ++i) smooth.uvImage().pixels()[i] = ebs_UVByte(row[i % 4], row[i % 4]);
  smooth.log2SizeRatio(1, UVSampleSmooth);
  // (10 + 2 x 20 + 30) >> 2 and (30 + 15 + 2 x 41 + 20) >> 2.
  EXPECT_THAT(uv(smooth.uvImage()), ElementsAre(Triple{20, 20}, Triple{36, 36}));

  eim_SegmLCByteImage up(4, 2, 1, false);
  up.init(0, ebs_UVByte(0, 0));
  up.uvImage().pixels()[0] = ebs_UVByte(10, 10);
  up.uvImage().pixels()[1] = ebs_UVByte(20, 20);
  // Going back to ratio 0 with UVSampleSmooth blends neighbouring pairs: the 2 x 1 plane becomes 4
  // x 2 with 10, 10, 15, 20 in each row.
  up.log2SizeRatio(0, UVSampleSmooth);
  EXPECT_THAT(uv(up.uvImage()), ElementsAre(Triple{10, 10}, Triple{10, 10}, Triple{15, 15},
                                            Triple{20, 20}, Triple{10, 10}, Triple{10, 10},
                                            Triple{15, 15}, Triple{20, 20}));

  // Three steps down and back up keep the planes consistent.
  eim_SegmLCByteImage steps(16, 8, 0, false);
  steps.init(1, ebs_UVByte(8, 12));
  // Ratio 3 divides both sizes by 8, so 16 x 8 gives a 2 x 1 plane; a uniform pair stays the same
  // through every step down and back up.
  steps.log2SizeRatio(3, UVSampleSmooth);
  EXPECT_EQ(steps.uvImage().width(), 2);
  EXPECT_EQ(steps.uvImage().height(), 1);
  steps.log2SizeRatio(0, UVSampleFast);
  EXPECT_EQ(steps.uvImage().width(), 16);
  EXPECT_THAT(uv(steps.uvImage()), testing::Each(Triple{8, 12}));

  // Asking for the ratio the image already has leaves it as it is.
  steps.log2SizeRatio(0, UVSampleFast);
  EXPECT_EQ(steps.log2SizeRatio(), 0);
  eim_SegmLCByteImage empty;
  // An empty image takes any ratio in 0..16, since there are no planes to resample.
  empty.log2SizeRatio(5, UVSampleFast);
  EXPECT_EQ(empty.log2SizeRatio(), 5);
  // Each call must fail with a message holding the given text: the ratio is checked against 0..16
  // in both the setter and the constructor, and a sample type outside the enumeration is refused.
  const struct {
    std::function<void()> call;
    const char* message;
  } errors[] = {
      {[&] { steps.log2SizeRatio(-1, UVSampleFast); }, "log2( size ratio ) must be >= 0"},
      {[&] { steps.log2SizeRatio(17, UVSampleFast); }, "log2( size ratio ) 17 is outside 0..16"},
      {[&] { eim_SegmLCByteImage(4, 4, 40, false); }, "log2( size ratio ) 40 is outside 0..16"},
      {[&] { steps.log2SizeRatio(1, static_cast<eim_YuvSampleType>(3)); }, "undefined UV sample type"},
      {[&] {
         eim_UVByteImage a;
         eim_UVByteImage b;
         eim_SegmLCByteImage::downsampleBy2(a, b, UVSampleFast);
       },
       "dst and src image are identical"},
  };
  for (const auto& e : errors) EXPECT_THAT(ebs_errorOf(e.call), HasSubstr(e.message));

  // Sample types convert to and from their names, and parsing matches case exactly, so a
  // lower-case name fails.
  EXPECT_EQ(eim_string(UVSampleSmooth), ebs_String("UVSampleSmooth"));
  eim_YuvSampleType type = UVSampleFast;
  ebs_String("UVSampleSmooth") >> type;
  EXPECT_EQ(type, UVSampleSmooth);
  EXPECT_THAT(ebs_errorOf([&] { ebs_String("uvsamplefast") >> type; }),
              HasSubstr("could not parse 'uvsamplefast'"));
}

TEST_F(ColorImageTest, SharedPlanesAndChromaDifferences) {
  ebs_ObjectPtr y;
  y.adopt(new eim_ByteImage(640, 480, false));
  ebs_ObjectPtr chroma;
  chroma.adopt(new eim_UVByteImage(320, 240, false));
  eim_SegmLCByteImage shared;
  // Handing over a 640 x 480 luminance plane and a 320 x 240 chroma plane makes the image share
  // both and derive ratio 1 from their sizes.
  shared.imagePtr(y, chroma);
  EXPECT_EQ(shared.log2SizeRatio(), 1);
  EXPECT_EQ(&shared.yImage(), y.ptr());
  ebs_ObjectPtr odd;
  odd.adopt(new eim_UVByteImage(320, 241, false));
  // 320 x 241 is no power-of-two reduction of 640 x 480, so the pair of planes is refused.
  EXPECT_THAT(ebs_errorOf([&] { shared.imagePtr(y, odd); }),
              HasSubstr("failed to determine a consistent log2SizeRatio"));
  // With the arguments swapped, the luminance slot would hold a chroma plane, which is refused by
  // its class.
  EXPECT_THAT(ebs_errorOf([&] { shared.imagePtr(odd, y); }),
              HasSubstr("pointer references wrong object 'eim_UVByteImage'"));

  eim_SegmLCByteImage a(4, 3, 0, false);
  a.init(100, ebs_UVByte(128, 128));
  eim_SegmLCByteImage b(a);
  ets_Int2DVec pos(9, 9);
  // For equal images the difference is 0, and pos is reset from (9, 9) to (0, 0).
  EXPECT_EQ(eim_maxUVDiff(a, b, pos), 0);
  EXPECT_EQ(pos, ets_Int2DVec(0, 0));
  b.uvImage().pixels()[2 * 4 + 3] = ebs_UVByte(133, 121);
  // The difference is |133 - 128| + |121 - 128| = 5 + 7 = 12, found at pixel (3, 2).
  EXPECT_EQ(eim_maxUVDiff(a, b, pos), 12);
  EXPECT_EQ(pos, ets_Int2DVec(3, 2));
  // Each image through its own ratio.
  eim_SegmLCByteImage c(4, 3, 1, false);
  c.init(100, ebs_UVByte(128, 128));
  // c has ratio 1 and a 2 x 2 plane; pair 3 covers columns 2..3 of row 2 only, because the image
  // has three rows, so the first pixel reached is (2, 2), with difference 10.
  c.uvImage().pixels()[3] = ebs_UVByte(128, 138);
  EXPECT_EQ(eim_maxUVDiff(a, c, pos), 10);
  EXPECT_EQ(pos, ets_Int2DVec(2, 2));
  EXPECT_THAT(ebs_errorOf([&] { eim_maxUVDiff(a, eim_SegmLCByteImage(4, 2, 0, false), pos); }),
              HasSubstr("image sizes must be equal, but they are 4x3 versus 4x2"));
  // A shared plane shrunk by its other holder is caught, not read past.
  c.uvImage().size(1, 1);
  // After c's plane shrinks to 1 x 1, some pixels have no pair, and the comparison reports this as
  // an error.
  EXPECT_THAT(ebs_errorOf([&] { eim_maxUVDiff(a, c, pos); }), HasSubstr("does not cover"));
}

TEST_F(ColorImageTest, SegmentedRecordsAreChecked) {
  eim_SegmLCByteImage image(2, 2, 1, false);
  image.init(9, ebs_UVByte(3, 4));
  // Round trip through the record formats; the ASCII text must also match the 1.01 layout built by
  // segmentedText.
  ebs_expectRoundTrip(image);
  EXPECT_EQ(ebs_recordOf(image, esm_IO_ASCII),
            segmentedText(image.yImage(), image.uvImage(), 1, 0, 0));
  ebs_expectRoundTrip(eim_SegmLCByteImage(eim_testGray(3, 1, {1, 2, 3})));

  eim_SegmLCByteImage read;
  // A 1.00 record names no ratio: a 4 x 2 luminance plane with a 1 x 1 chroma plane gives ratio 2.
  ebs_readRecord(read, segmentedText(eim_testGray(4, 2, {}), pairs(1, 1, {ebs_UVByte(5, 6)}), 0, 0, 0,
                                     false),
                 esm_IO_ASCII);
  EXPECT_EQ(read.log2SizeRatio(), 2);
  // After each bad record below, read must still equal this copy, so a failed read leaves the
  // image unchanged.
  const eim_SegmLCByteImage before(read);
  const struct {
    std::string record;
    const char* message;
  } bad[] = {
      {segmentedText(eim_testGray(2, 2, {}), pairs(1, 1, {}), 40, 0, 0), "log2SizeRatio 40"},
      {segmentedText(eim_testGray(2, 2, {}), pairs(1, 1, {}), 1, 2, 0), "uv offset ( 2, 0 )"},
      {segmentedText(eim_testGray(2, 2, {}), pairs(1, 1, {}), 1, 0, -1), "uv offset ( 0, -1 )"},
      {segmentedText(eim_testGray(4, 2, {}), pairs(1, 1, {}), 1, 0, 0),
       "the uv image is 1 x 1, the y image ( 4 x 2 ) needs 2 x 1"},
      {segmentedText(eim_testGray(4, 2, {}), pairs(0, 1, {}), 0, 0, 0, false), "is inconsistent"},
  };
  // The cases are: ratio 40 is out of range; offsets must lie in 0 .. 2^ratio - 1, so 2 and -1
  // fail at ratio 1; a 4 x 2 image at ratio 1 needs a 2 x 1 plane, not 1 x 1; and a 0 x 1 plane
  // matches no ratio of 4 x 2.
  for (const auto& b : bad) {
    EXPECT_THAT(ebs_errorOf([&] { ebs_readRecord(read, b.record, esm_IO_ASCII); }),
                HasSubstr(b.message));
  }
  EXPECT_TRUE(read == before);
}

TEST_F(ColorImageTest, ColourImageArithmeticBitmapsAndPastes) {
  eim_RGBByteImage a = colours(1, 1, {ebs_RGBByte(200, 100, 3)});
  eim_RGBByteImage b = colours(1, 1, {ebs_RGBByte(100, 200, 0)});
  // Channels are held to 0..255: 200 + 100 = 300 gives 255, and 100 - 200 gives 0.
  EXPECT_THAT(rgb(a + b), ElementsAre(Triple{255, 255, 3}));
  EXPECT_THAT(rgb(a - b), ElementsAre(Triple{100, 0, 3}));
  // Scaling holds then truncates: 171 x 1.5 = 256.5 gives 255 and 3 x 1.5 = 4.5 gives 4, while a
  // negative factor gives 0.
  EXPECT_THAT(rgb(colours(1, 1, {ebs_RGBByte(171, 3, 0)}) * 1.5f), ElementsAre(Triple{255, 4, 0}));
  EXPECT_THAT(rgb(a * -1.0f), ElementsAre(Triple{0, 0, 0}));
  EXPECT_THAT(rgb(a + ebs_RGBByte(60, 0, 0)), ElementsAre(Triple{255, 100, 3}));
  EXPECT_THAT(ebs_errorOf([&] { a += colours(2, 1, {}); }),
              HasSubstr("ert_RangeError eim_Image& eim_RGBByteImage::operator+=( const eim_Image& "
                        "imageA ): sizes do not fit"));
  EXPECT_THAT(ebs_errorOf([&] { a - eim_testGray(1, 1, {1}); }),
              HasSubstr("operator-( const eim_Image& imageA ) const: attempt to subtract an "
                        "unhandled type"));
  EXPECT_THAT(ebs_errorOf([&] { a = eim_TestFloatImage(1, 1, {0}); }),
              HasSubstr("attempt to copy an unhandled type"));
  // Assigning the image to itself through the base type leaves its pixels as they were.
  a = static_cast<const eim_Image&>(a);
  EXPECT_THAT(rgb(a), ElementsAre(Triple{200, 100, 3}));
  // A gray image converts by repeating each value in all three channels.
  EXPECT_THAT(rgb(eim_RGBByteImage(eim_testGray(2, 1, {7, 8}))),
              ElementsAre(Triple{7, 7, 7}, Triple{8, 8, 8}));
  eim_RGBByteImage planes;
  // Three gray planes become r, g and b; the second import replaces only the green channel.
  planes.import(eim_testGray(1, 1, {1}), eim_testGray(1, 1, {2}), eim_testGray(1, 1, {3}));
  planes.import(ebs_GREEN, eim_testGray(1, 1, {9}));
  EXPECT_THAT(rgb(planes), ElementsAre(Triple{1, 9, 3}));

  // Bitmaps in and out.
  egr_Bitmap word;
  word.init(egr_SHORT_555_RGB, 1, 1, 2);
  // 0x7FFF sets all three five-bit fields to 31, which read back as 31 << 3 = 248.
  word.pixel(0, 0, 0x7FFF);
  egr_BitmapObj object;
  object = word;
  EXPECT_THAT(rgb(eim_RGBByteImage(static_cast<const ebs_Object&>(object))),
              ElementsAre(Triple{248, 248, 248}));
  eim_RGBByteImage white = colours(1, 1, {ebs_RGBByte(255, 255, 255)});
  // Converting white back fills each five-bit field, giving 0x7FFF again.
  white.convertTo(word);
  EXPECT_EQ(word.pixel(0, 0), 0x7FFFu);
  egr_Bitmap wide;
  wide.init(egr_SHORT_565_RGB, 3, 3, 2);
  // convertTo resizes the 3 x 3 bitmap to the image's 1 x 1.
  white.convertTo(wide);
  EXPECT_EQ(wide.width(), 1);
  EXPECT_EQ(wide.pixel(0, 0) & 0xFFFF, 0xFFFFu);
  egr_Bitmap mask;
  mask.init(egr_BIT_MASK, 5, 5, 2);
  // A one-bit mask format throws, and the bitmap is expected to be 1 x 1 afterwards.
  EXPECT_THROW(white.convertTo(mask), ert_NotImplementedError);
  EXPECT_EQ(mask.width(), 1);

  // Pastes replicate the source's edges and clip to the destination.
  eim_RGBByteImage source(2, 2, false);
  for (int32 i = 0; i < 4; ++i) source.pixels()[i] = ebs_RGBByte(i, i, i);
  eim_RGBByteImage canvas(4, 4, false);
  canvas.init(ebs_RGBByte(9, 9, 9));
  // Pasting at (-1, -1) puts source pixel (1, 1), value 3, on canvas (0, 0); the rest falls
  // outside, so (1, 0) keeps 9.
  canvas.copy(-1, -1, source, ets_IntRect(0, 0, 2, 2));
  EXPECT_EQ(rgb(canvas)[0], (Triple{3, 3, 3}));
  EXPECT_EQ(rgb(canvas)[1], (Triple{9, 9, 9}));
  // The section starts two columns left of the source, and those columns repeat source column 0,
  // so the first row becomes 0, 0, 0, 1.
  canvas.copy(0, 0, source, ets_IntRect(-2, 0, 2, 1));
  const std::vector<Triple> pasted = rgb(canvas);
  EXPECT_THAT(std::vector<Triple>(pasted.begin(), pasted.begin() + 4),
              ElementsAre(Triple{0, 0, 0}, Triple{0, 0, 0}, Triple{0, 0, 0}, Triple{1, 1, 1}));
  ebs_WarningLog warnings;
  const eim_RGBByteImage before(canvas);
  // At x = 4 nothing lands on the 4-wide canvas: a warning is logged and the canvas is unchanged.
  canvas.copy(4, 0, source, ets_IntRect(0, 0, 2, 2));
  EXPECT_TRUE(canvas == before);
  EXPECT_THAT(warnings.lines(), ElementsAre(HasSubstr("no section shared")));
  // Pasting an image into itself is an error rather than a warning.
  EXPECT_THAT(ebs_errorOf([&] { canvas.copy(canvas, ets_IntRect(0, 0, 1, 1)); }),
              HasSubstr("destination and source is the same image"));

  eim_RGBByteImage mirrored = colours(3, 1, {ebs_RGBByte(1, 0, 0), ebs_RGBByte(2, 0, 0),
                                             ebs_RGBByte(3, 0, 0)});
  // mirrorX reverses each row, so red 3 moves to the front.
  mirrored.mirrorX();
  EXPECT_EQ(rgb(mirrored)[0], (Triple{3, 0, 0}));

  egr_TestGraphics target;
  // The empty image paints nothing; the 1 x 1 segmented image paints one bitmap entry at (2, 3).
  eim_RGBByteImage().paint(target, 0, 0);
  eim_SegmLCByteImage(white).paint(target, 2, 3);
  EXPECT_THAT(target.log(), ElementsAre("bitmap 2 3 1 1 0 0 1 1"));

  EXPECT_EQ(ebs_recordOf(colours(2, 1, {ebs_RGBByte(1, 2, 3), ebs_RGBByte(4, 5, 6)}), esm_IO_ASCII),
            "eim_RGBByteImage eim_RGBByteImage version = 1.00\nwidth = 2\nheight = 1\n[r = 1, g = "
            "2, b = 3], [r = 4, g = 5, b = 6]\n");
  ebs_expectRoundTrip(colours(2, 1, {ebs_RGBByte(1, 2, 3), ebs_RGBByte(4, 5, 6)}));
}

TEST_F(ColorImageTest, PictureFilesStoreAndLoadTheColourImage) {
  const eim_RGBByteImage image = colours(
      2, 2, {ebs_RGBByte(255, 128, 0), ebs_RGBByte(0, 0, 255), ebs_RGBByte(1, 2, 3),
             ebs_RGBByte(250, 251, 252)});
  // The colour image must come back equal through each picture format.
  for (esm_IOType type : {esm_IO_BMP, esm_IO_TIFF, esm_IO_PPM}) {
    eim_RGBByteImage back;
    ebs_readRecord(back, ebs_recordOf(image, type), type);
    EXPECT_TRUE(back == image) << type;
  }
  // In the PPM record the first pixel's three bytes start at offset 13.
  EXPECT_EQ(ebs_recordOf(image, esm_IO_PPM).substr(13, 3), std::string("\xFF\x80\0", 3));
}

TEST_F(ColorImageTest, ChromaPlanes) {
  eim_UVByteImage plane(3, 2, false);
  plane.init(ebs_UVByte(128, 128));
  EXPECT_THAT(uv(plane), testing::Each(Triple{128, 128}));
  EXPECT_TRUE(eim_UVByteImage() == eim_UVByteImage());
  // Equality compares sizes, so 2 x 1 and 1 x 2 differ.
  EXPECT_FALSE(pairs(2, 1, {}) == pairs(1, 2, {}));
  // A chroma plane does not accept a colour image; the message names the class.
  EXPECT_THAT(ebs_errorOf([&] { plane = colours(1, 1, {}); }),
              HasSubstr("attempt to copy an unhandled type \"RGBByteImage\""));

  eim_UVByteImage row(3, 1, false);
  row.init(ebs_UVByte(0, 0));
  // As with colour pastes, the section column left of the source repeats its first pair, giving 1,
  // 1, then 2.
  row.copy(0, 0, pairs(2, 1, {ebs_UVByte(1, 1), ebs_UVByte(2, 2)}), ets_IntRect(-1, 0, 2, 1));
  EXPECT_THAT(uv(row), ElementsAre(Triple{1, 1}, Triple{1, 1}, Triple{2, 2}));
  ebs_WarningLog warnings;
  // A paste landing wholly outside the plane logs exactly one warning.
  row.copy(3, 0, pairs(1, 1, {}), ets_IntRect(0, 0, 1, 1));
  EXPECT_EQ(warnings.lines().size(), 1u);
  EXPECT_THAT(ebs_errorOf([&] { row.copy(0, 0, eim_testGray(1, 1, {1})); }),
              HasSubstr("source image (eim_ByteImage) not handled"));

  eim_UVByteImage square = pairs(2, 2, {ebs_UVByte(1, 2), ebs_UVByte(3, 4), ebs_UVByte(5, 6),
                                        ebs_UVByte(7, 8)});
  ebs_expectRoundTrip(square);
  // After the binary header, the pairs follow as u, v bytes in row order.
  EXPECT_EQ(ebs_recordOf(square, esm_IO_BINARY).substr(18),
            std::string("\1\2\3\4\5\6\7\x08", 8));
  // mirrorY swaps the rows, so pair (5, 6) from row 1 comes first.
  square.mirrorY();
  EXPECT_EQ(uv(square)[0], (Triple{5, 6}));
}

// A pre-image with a luminance plane, a chroma plane, both or neither.
class TestPreImage : public eim_PreImage {
 public:
  // Reports a 4 x 2 image and delivers a plane only where its flag is set; otherwise the base
  // class method runs, and its errors are what the tests check.
  TestPreImage(bool byteA, bool uvA) : byteE(byteA), uvE(uvA) {}
  int32 width() const override { return 4; }
  int32 height() const override { return 2; }
  bool hasByteImage() const override { return byteE; }
  void getByteImage(eim_ByteImage& imageA) const override {
    if (!byteE) return eim_PreImage::getByteImage(imageA);
    imageA = eim_testGray(4, 2, {10, 20, 30, 40, 50, 60, 70, 80});
  }
  bool hasUVByteImage() const override { return uvE; }
  void getUVByteImage(eim_UVByteImage& imageA) const override {
    if (!uvE) return eim_PreImage::getUVByteImage(imageA);
    // A 2 x 1 chroma plane for the 4 x 2 luminance, which implies ratio 1.
    imageA.size(2, 1);
    imageA.init(ebs_UVByte(100, 150));
  }

 private:
  bool byteE;
  bool uvE;
};

TEST_F(ColorImageTest, PreImagesDeliverPlanes) {
  TestPreImage neither(false, false);
  eim_ByteImage gray;
  eim_SegmLCByteImage segmented;
  // With no luminance, getImage on a gray image reaches the base getByteImage, which throws.
  EXPECT_EQ(ebs_errorOf([&] { neither.getImage(gray); }),
            "ert_Error void eim_PreImage::getByteImage( eim_ByteImage& imageA ) const:\nFunction "
            "is not available in eim_PreImage");
  EXPECT_THAT(ebs_errorOf([&] { neither.getImage(segmented); }),
              HasSubstr("getSegmLCByteImage( eim_SegmLCByteImage& imageA ) const:\npre image has "
                        "no byte image"));
  eim_TestFloatImage floats(1, 1, {0});
  // A float image is not among the targets a pre image converts to.
  EXPECT_THAT(ebs_errorOf([&] { neither.getImage(floats); }),
              HasSubstr("cannot convert to image eim_FloatImage"));

  TestPreImage luminance(true, false);
  // Assignment from a pre image goes through its planes; a colour image built from luminance alone
  // repeats it in all three channels.
  gray = static_cast<const ebs_Object&>(luminance);
  EXPECT_EQ(gray.width(), 4);
  eim_RGBByteImage colour(static_cast<const ebs_Object&>(luminance));
  EXPECT_EQ(rgb(colour)[1], (Triple{20, 20, 20}));
  // With only luminance, the segmented image gets ratio 0 and neutral pairs.
  luminance.getImage(segmented);
  EXPECT_EQ(segmented.log2SizeRatio(), 0);
  EXPECT_THAT(uv(segmented.uvImage()), testing::Each(Triple{128, 128}));

  TestPreImage both(true, true);
  // With both planes, the ratio is 1 from 4 x 2 against 2 x 1, and the pairs are taken as
  // delivered.
  segmented = static_cast<const ebs_Object&>(both);
  EXPECT_EQ(segmented.log2SizeRatio(), 1);
  EXPECT_THAT(uv(segmented.uvImage()), ElementsAre(Triple{100, 150}, Triple{100, 150}));
  both.getImage(colour);
  // Converting the pre image to colour must agree with converting its segmented image.
  EXPECT_EQ(rgb(colour)[0], rgb(eim_RGBByteImage(segmented))[0]);
  eim_UVByteImage chroma(static_cast<const ebs_Object&>(both));
  EXPECT_EQ(chroma.width(), 2);

  // A creator makes new objects of its pre-image class.
  class Creator : public eim_PreImageCreator {
   public:
    // Row 0x05 is the one eim_byteImageRow returns; preImage refuses it because that class is not
    // a pre image, as the message below shows.
    const ebs_ClassId& preImageId() const override { return eim_classIdArrG[0x05]; }
    void createPreImage(const eim_Image&, eim_PreImage&) const override {}
    void createPreImage(const char*, eim_PreImage&) const override {}
  };
  EXPECT_THAT(ebs_errorOf([&] { Creator().preImage(gray); }),
              HasSubstr("class 'eim_ByteImage' is not a pre image"));
  // A creator is not an image, so assigning it to a gray image is refused.
  EXPECT_THAT(ebs_errorOf([&] { gray = static_cast<const ebs_Object&>(Creator()); }),
              HasSubstr("cannot convert eim_PreImageCreator into eim_ByteImage"));
}

TEST_F(ColorImageTest, WarpsOfColourChromaAndSegmentedImages) {
  const ets_Float2DAlt identity(ets_Float2DVec(0, 0), ets_Float2DMat(1, 0, 0, 1));
  eim_RGBByteImage source(3, 2, false);
  for (int32 i = 0; i < 6; ++i) source.pixels()[i] = ebs_RGBByte(i, 10 * i, 255 - i);
  eim_RGBByteImage warped;
  for (bool interpolate : {true, false}) {
    // The identity transform at the source's own size reproduces it, with and without
    // interpolation.
    eim_filterWarp(warped, source, identity, 3, 2, 1.0f, interpolate, interpolate);
    EXPECT_TRUE(warped == source);
  }
  // Halving first: each channel by itself.
  eim_RGBByteImage large(4, 4, false);
  for (int32 i = 0; i < 16; ++i) large.pixels()[i] = ebs_RGBByte(i, 10 * i, 255 - i);
  ebs_RGBByteArr buffer;
  // Scaling by 0.5 to 1 x 1 averages the top-left 2 x 2 block per channel, rounded by adding 2
  // before the shift.
  eim_filterWarp(warped, large, ets_Float2DAlt(ets_Float2DVec(0, 0), ets_Float2DMat(0.5f, 0, 0, 0.5f)),
                 1, 1, buffer, 1.0f, false, false);
  EXPECT_THAT(rgb(warped), ElementsAre(Triple{(0 + 1 + 4 + 5 + 2) >> 2, (0 + 10 + 40 + 50 + 2) >> 2,
                                              (255 + 254 + 251 + 250 + 2) >> 2}));

  eim_UVByteImage chroma = pairs(2, 1, {ebs_UVByte(1, 2), ebs_UVByte(3, 4)});
  eim_UVByteImage chromaOut;
  // Chroma planes warp only with interpolation; pixel replication is refused.
  eim_filterWarp(chromaOut, chroma, identity, 2, 1, 1.0f, true, true);
  EXPECT_TRUE(chromaOut == chroma);
  EXPECT_EQ(ebs_errorOf([&] { eim_filterWarp(chromaOut, chroma, identity, 2, 1, 1.0f, false, false); }),
            "ert_Error void eim_filterWarp( eim_UVByteImage& dstImageA, .... ):\nPixel replication "
            "is not implemented for this image type. Use interpolation.");

  eim_SegmLCByteImage full(source);
  eim_SegmLCByteImage out(8, 8, 2, false);
  // The output takes the source's size and ratio 0, replacing its own 8 x 8 ratio-2 planes.
  eim_filterWarp(out, full, identity, 3, 2, 1.0f, true, true);
  EXPECT_TRUE(out == full);
  eim_SegmLCByteImage coarse(4, 4, 1, false);
  // A ratio-1 source is refused.
  EXPECT_THAT(ebs_errorOf([&] { eim_filterWarp(out, coarse, identity, 2, 2, 1.0f, true, true); }),
              HasSubstr("Luminance and crominance images differ in size."));

  ebs_RGBByte block[] = {ebs_RGBByte(0, 1, 2), ebs_RGBByte(4, 5, 6), ebs_RGBByte(8, 9, 10),
                         ebs_RGBByte(12, 13, 14)};
  // Halving 2 x 2 in place: (0 + 4 + 8 + 12 + 2) >> 2 = 6, and likewise 7 and 8.
  eim_downscale(block, block, 2, 2, 2);
  EXPECT_EQ(block[0], ebs_RGBByte(6, 7, 8));
  ebs_UVByte quad[] = {ebs_UVByte(1, 200), ebs_UVByte(3, 100), ebs_UVByte(5, 0), ebs_UVByte(7, 50)};
  eim_downscale(quad, quad, 2, 2, 2);
  // (1 + 3 + 5 + 7 + 2) >> 2 = 4 and (200 + 100 + 0 + 50 + 2) >> 2 = 88.
  EXPECT_EQ(quad[0], ebs_UVByte(4, 88));
}

}  // namespace
