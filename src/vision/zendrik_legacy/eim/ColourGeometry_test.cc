// Section copies of segmented images; rescaling of colour and segmented
// images; warps of colour images.
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/TestImages.h"

namespace colour_geometry_test {

using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// eim_init registers the module's classes; one call per suite is enough.
class ColourGeometryTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { eim_init(); }
};

// Pixel channels or chroma pairs as ints, so failures print numbers rather than bytes.
typedef std::vector<int> Ints;

// A segmented image of the ratio whose luminance is 10 y + x and whose
// pair (i, j) is (10 i + j, 200 - 10 i - j).
eim_SegmLCByteImage gridImage(int32 widthA, int32 heightA, int32 ratioA) {
  // Luminance 10 y + x must fit a byte, which the small images here do; the plane sizes come from
  // the constructor, so the pairs fill whatever grid the ratio gives.
  eim_SegmLCByteImage image(widthA, heightA, ratioA, false);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) image.yImage().pixels()[y * widthA + x] = 10 * y + x;
  }
  eim_UVByteImage& uv = image.uvImage();
  for (int32 j = 0; j < uv.height(); ++j) {
    for (int32 i = 0; i < uv.width(); ++i) {
      uv.pixels()[j * uv.width() + i] = ebs_UVByte(10 * i + j, 200 - 10 * i - j);
    }
  }
  return image;
}

// The pair that luminance pixel (x, y) takes through the image's grid.
Ints pairAt(const eim_SegmLCByteImage& imageA, int32 xA, int32 yA) {
  // Maps pixel (x, y) to its pair the way the image does: add the grid offset, then shift by the
  // ratio. The pixel must lie inside the image.
  const int32 n = imageA.log2SizeRatio();
  const eim_UVByteImage& uv = imageA.uvImage();
  const ebs_UVByte& p =
      uv.pixels()[((yA + imageA.uvOffsetY()) >> n) * uv.width() + ((xA + imageA.uvOffsetX()) >> n)];
  return Ints{p.uE, p.vE};
}

int lumaAt(const eim_SegmLCByteImage& imageA, int32 xA, int32 yA) {
  return imageA.yImage().pixels()[yA * imageA.width() + xA];
}

std::vector<Ints> pairsOf(const eim_UVByteImage& imageA) {
  std::vector<Ints> result;
  for (int32 i = 0; i < imageA.size(); ++i) {
    result.push_back({imageA.pixels()[i].uE, imageA.pixels()[i].vE});
  }
  return result;
}

std::vector<Ints> coloursOf(const eim_RGBByteImage& imageA) {
  std::vector<Ints> result;
  for (int32 i = 0; i < imageA.size(); ++i) {
    const ebs_RGBByte& c = imageA.pixels()[i];
    result.push_back({c.rE, c.gE, c.bE});
  }
  return result;
}

// A colour image whose pixel (x, y) is colourA(x, y).
template <class Colour>
eim_RGBByteImage colourImage(int32 widthA, int32 heightA, Colour colourA) {
  eim_RGBByteImage image(widthA, heightA, false);
  for (int32 y = 0; y < heightA; ++y) {
    for (int32 x = 0; x < widthA; ++x) image.pixels()[y * widthA + x] = colourA(x, y);
  }
  return image;
}

// A pure translation by (tx, ty) with the identity matrix.
ets_Float2DAlt shift(float txA, float tyA) {
  return ets_Float2DAlt(ets_Float2DVec(txA, tyA), ets_Float2DMat(1, 0, 0, 1));
}

// The messages put a blank after these names, which end in ": ".
const char kPaste[] =
    "ert_Error eim_SegmLCByteImage::copy( int32, int32, const eim_Image&, const ets_IntRect&, "
    "const "
    "eim_YuvSampleType& ): ";
const char kAligned[] =
    "ert_Error eim_SegmLCByteImage::copyAligned( int32, int32, const eim_SegmLCByteImage&, const "
    "ets_IntRect&, ets_IntRect& ): ";

TEST_F(ColourGeometryTest, ExtractionKeepsEveryPixelsPair) {
  // 8 x 8 with offsets (1, 0), cut from a 10 x 8 image of ratio 1.
  const eim_SegmLCByteImage base = gridImage(10, 8, 1);
  eim_SegmLCByteImage eight;
  // Cutting from column 1 of a ratio-1 image starts mid-pair, so the result keeps ratio 1 with
  // offset 1 and needs (8 + 1 + 1) >> 1 = 5 pair columns.
  eight.copy(base, ets_IntRect(1, 0, 9, 8));
  EXPECT_EQ(eight.uvOffsetX(), 1);
  EXPECT_EQ(eight.uvImage().width(), 5);

  eim_SegmLCByteImage four;
  // Cutting at (2, 2) of eight adds 2 to each offset: x gives (1 + 2) mod 2 = 1 and y gives (0 +
  // 2) mod 2 = 0. The plane is (4 + 1 + 1) >> 1 = 3 by (4 + 0 + 1) >> 1 = 2.
  four.copy(eight, ets_IntRect(2, 2, 6, 6));
  EXPECT_EQ(four.width(), 4);
  EXPECT_EQ(four.log2SizeRatio(), 1);
  EXPECT_EQ(four.uvOffsetX(), 1);
  EXPECT_EQ(four.uvOffsetY(), 0);
  EXPECT_EQ(four.uvImage().width(), 3);
  EXPECT_EQ(four.uvImage().height(), 2);
  EXPECT_EQ(pairsOf(four.uvImage())[0], pairAt(eight, 2, 2));
  // Pixel (2, 2) of eight is base pixel (3, 2), which uses base pair (1, 1): (10 + 1, 200 - 11) =
  // (11, 189).
  EXPECT_EQ(pairsOf(four.uvImage())[0], (Ints{11, 189}));
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 4; ++x) {
      EXPECT_EQ(pairAt(four, x, y), pairAt(eight, x + 2, y + 2)) << x << ", " << y;
      EXPECT_EQ(lumaAt(four, x, y), lumaAt(base, x + 3, y + 2));
    }
  }

  // Other sources arrive at ratio 0; parts outside the source are cut off.
  eim_SegmLCByteImage gray;
  // The section (-2, 0)..(3, 2) is clipped to the source, leaving 3 x 2 with neutral pairs.
  gray.copy(eim_testGray(4, 4, {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33}),
            ets_IntRect(-2, 0, 3, 2));
  EXPECT_EQ(gray.width(), 3);
  EXPECT_EQ(gray.log2SizeRatio(), 0);
  EXPECT_THAT(eim_pixelsOf(gray.yImage()), ElementsAre(0, 1, 2, 10, 11, 12));
  EXPECT_THAT(pairsOf(gray.uvImage()), Each(Ints{128, 128}));

  EXPECT_EQ(ebs_errorOf([&] { four.copy(four, ets_IntRect(0, 0, 1, 1)); }),
            "ert_Error eim_SegmLCByteImage::copy( const eim_Image&, const ets_IntRect& ): "
            "destination and source is the same image");
  eim_SegmLCByteImage broken = gridImage(4, 4, 1);
  // A 4 x 4 image of ratio 1 needs a 2 x 2 plane, so the 1 x 1 plane makes copy refuse the source.
  broken.uvImage().size(1, 1);
  EXPECT_EQ(ebs_errorOf([&] { four.copy(broken, ets_IntRect(0, 0, 2, 2)); }),
            "ert_Error eim_SegmLCByteImage::copy( const eim_Image&, const ets_IntRect& ): size of "
            "uvImage is not consistent with size of yImage: 1x1 versus 4x4");
}

TEST_F(ColourGeometryTest, PastesBringEverySourceToFullChroma) {
  eim_SegmLCByteImage target(4, 4, 0, false);
  target.init(50, ebs_UVByte(10, 20));
  // A gray source: luminance and neutral chroma, only where it lands.
  target.copy(3, 3, eim_testGray(2, 2, {1, 2, 3, 4}), UVSampleFast);
  EXPECT_EQ(lumaAt(target, 3, 3), 1);
  EXPECT_EQ(pairAt(target, 3, 3), (Ints{128, 128}));
  EXPECT_EQ(lumaAt(target, 2, 3), 50);
  EXPECT_EQ(pairAt(target, 3, 2), (Ints{10, 20}));
  // Red: Y = (19596 x 255 + 32768) >> 16 = 76, u = ((-9568 x 255 + 32768)
  // >> 16) + 128 = 91, v = 157 + 128 held to 255.
  target.copy(0, 0, colourImage(1, 1, [](int32, int32) { return ebs_RGBByte(255, 0, 0); }),
              UVSampleFast);
  EXPECT_EQ(lumaAt(target, 0, 0), 76);
  EXPECT_EQ(pairAt(target, 0, 0), (Ints{91, 255}));
  // A subsampled source: each pixel the pair its own pixel had, replicated.
  const eim_SegmLCByteImage coarse = gridImage(4, 2, 1);
  // The 3 x 2 section at (1, 0) of a ratio-1 source lands at (0, 1). The target stays at ratio 0,
  // each pixel getting the pair its source pixel used, and column 3 is left alone.
  target.copy(0, 1, coarse, ets_IntRect(1, 0, 4, 2), UVSampleFast);
  for (int32 x = 0; x < 3; ++x) {
    EXPECT_EQ(lumaAt(target, x, 1), lumaAt(coarse, x + 1, 0));
    EXPECT_EQ(pairAt(target, x, 2), pairAt(coarse, x + 1, 1)) << x;
  }
  EXPECT_EQ(lumaAt(target, 3, 1), 50);

  // An empty source changes nothing; the rest is refused.
  target.copy(0, 0, eim_ByteImage(), UVSampleFast);
  eim_SegmLCByteImage subsampled(4, 4, 1, false);
  const std::string colour = ebs_errorOf([&] {
    subsampled.copy(0, 0, colourImage(1, 1, [](int32, int32) { return ebs_RGBByte(); }),
                    UVSampleFast);
  });
  // A destination with subsampled chroma must be brought to ratio 0 before a colour source can be
  // pasted.
  EXPECT_EQ(colour, std::string(kPaste) + " log2SizeRatioE != 0, do 'log2SizeRatio( 0 )' first!");
  EXPECT_EQ(
      ebs_errorOf([&] {
        // The section (2, 0)..(4, 2) lies wholly right of the 2 x 2 source, which is an error
        // here.
        target.copy(0, 0, eim_testGray(2, 2, {1, 2, 3, 4}), ets_IntRect(2, 0, 4, 2), UVSampleFast);
      }),
      std::string(kPaste) + " no section shared by destination and source rectangle");
  EXPECT_EQ(ebs_errorOf([&] { target.copy(0, 0, eim_UVByteImage(1, 1, false), UVSampleFast); }),
            std::string(kPaste) + " instance of imageA 'eim_UVByteImage' is not handled");
  EXPECT_EQ(ebs_errorOf([&] { target.copy(0, 0, target, UVSampleFast); }),
            std::string(kPaste) + " destination and source is the same image");
  // A chroma plane that no longer matches the luminance size is refused before any pixel is
  // written.
  target.uvImage().size(2, 2);
  EXPECT_EQ(ebs_errorOf([&] { target.copy(0, 0, eim_testGray(1, 1, {0}), UVSampleFast); }),
            std::string(kPaste) + " uvImage has different size than yImage: 2x2 versus 4x4");
}

TEST_F(ColourGeometryTest, AlignedPastesMovePairsAsTheyAre) {
  const eim_SegmLCByteImage source = gridImage(8, 8, 1);
  eim_SegmLCByteImage target(10, 6, 1, false);
  target.init(0, ebs_UVByte(0, 0));
  ets_IntRect placed;
  // copyAligned moves whole pairs. Source column 3 is the second half of pair 1, and pair 1 lands
  // at aligned target column 4, so the section starts at 5 and placed reports (5, 0)..(9, 4).
  target.copyAligned(4, 0, source, ets_IntRect(3, 2, 7, 6), placed);
  EXPECT_EQ(placed, ets_IntRect(5, 0, 9, 4));
  // Pairs (1, 1) .. (3, 2) of the source at (2, 0) .. (4, 1).
  const std::vector<Ints> pairs = pairsOf(target.uvImage());
  EXPECT_EQ(pairs[0 * 5 + 2], (Ints{11, 189}));
  EXPECT_EQ(pairs[1 * 5 + 4], (Ints{32, 168}));
  // Pairs outside the moved block, to its left and below it, keep the init value (0, 0).
  EXPECT_EQ(pairs[0 * 5 + 1], (Ints{0, 0}));
  EXPECT_EQ(pairs[2 * 5 + 2], (Ints{0, 0}));
  for (int32 y = 0; y < 4; ++y) {
    for (int32 x = 0; x < 4; ++x) {
      EXPECT_EQ(lumaAt(target, x + 5, y), lumaAt(source, x + 3, y + 2));
      EXPECT_EQ(pairAt(target, x + 5, y), pairAt(source, x + 3, y + 2));
    }
  }
  // Column 4 shares pair 2 with the section, but its luminance is not written.
  EXPECT_EQ(lumaAt(target, 4, 0), 0);

  // At ratio 1 only even positions start a pair, so x = 3 is refused.
  EXPECT_EQ(
      ebs_errorOf([&] { target.copyAligned(3, 0, source, ets_IntRect(0, 0, 2, 2), placed); }),
      std::string(kAligned) +
          " (3,0) is not an aligned position, it is not a starting position for a color pixel, "
          "but is a position somewhere inside of a color pixel. Pasting to this position "
          "would result in a loss of color information. For this you must use the copy "
          "function. ");
  // Landing at x = 8, the 6 x 4 section needs pair columns 4..7, past the 5 x 3 plane of the 10 x
  // 6 target.
  EXPECT_EQ(ebs_errorOf([&] { target.copyAligned(8, 0, source, ets_IntRect(0, 0, 6, 4), placed); }),
            std::string(kAligned) + " uv-rectangle is [4,0,7,2] but uv-image has size 5x3");
  // A section starting at column 8 of the 8-wide source shares nothing with it.
  EXPECT_EQ(
      ebs_errorOf([&] { target.copyAligned(0, 0, source, ets_IntRect(8, 0, 9, 1), placed); }),
      std::string(kAligned) +
          " intersection of rectangle with image is empty: sectionA [8,0,9,1], yuvImageA 8x8 ");
  const eim_SegmLCByteImage full = gridImage(4, 4, 0);
  EXPECT_EQ(
      ebs_errorOf([&] { target.copyAligned(0, 0, full, ets_IntRect(0, 0, 2, 2), placed); }),
      std::string(kAligned) + " log2SizeRatios of src and dst image are different, 0 versus 1");
  // At ratio 0 every position is aligned.
  eim_SegmLCByteImage fullTarget(4, 4, 0, false);
  // At ratio 0 each pair is one pixel, so (3, 1) is aligned and placed is the 1 x 1 section moved
  // there.
  fullTarget.copyAligned(3, 1, full, ets_IntRect(0, 0, 1, 1), placed);
  EXPECT_EQ(placed, ets_IntRect(3, 1, 4, 2));
  EXPECT_EQ(pairAt(fullTarget, 3, 1), pairAt(full, 0, 0));
}

TEST_F(ColourGeometryTest, ColourRescaleHalvesAndQuantisesTheHorizontalBlends) {
  // 100 to 30 columns: halved once to 50 (red 2i + 1), then sampled every
  // 1/0.6 columns; at 1.6666666 red = trunc(3 x 0.33333337) +
  // trunc(5 x 0.66666663) = 1 + 3 and green 7 = 2 + 4 loses one.
  const eim_RGBByteImage wide =
      colourImage(100, 50, [](int32 xA, int32 yA) { return ebs_RGBByte(xA, yA, 0); });
  eim_RGBByteImage result;
  // rescale returns the section of the source it used, here all of it.
  EXPECT_EQ(result.rescale(wide, 30, 50), ets_IntRect(0, 0, 100, 50));
  EXPECT_EQ(result.width(), 30);
  const std::vector<Ints> pixels = coloursOf(result);
  EXPECT_EQ(pixels[0], (Ints{1, 0, 0}));
  // Pixel (1, 7) reads column 1.6666666 of the halved image: red 4 as worked out above, and green
  // 6 rather than the row's 7.
  EXPECT_EQ(pixels[7 * 30 + 1], (Ints{4, 6, 0}));

  // 101 to 25: two halvings, the first dropping a column (red 4 j + 2).
  const eim_RGBByteImage odd =
      colourImage(101, 1, [](int32 xA, int32) { return ebs_RGBByte(xA, 0, 0); });
  // The first halving drops the 101st column, so the reported section is 100 wide. 100 to 50 to 25
  // leaves red (4j + 1 + 4j + 3) / 2 = 4j + 2, which is 2 at j = 0 and 98 at j = 24.
  EXPECT_EQ(result.rescale(odd, 25, 1), ets_IntRect(0, 0, 100, 1));
  EXPECT_EQ(coloursOf(result)[0], (Ints{2, 0, 0}));
  EXPECT_EQ(coloursOf(result)[24], (Ints{98, 0, 0}));

  // Enlarging 2 to 3 in steps of 0.5; parts of the section outside the
  // source repeat its border.
  const eim_RGBByteImage pair =
      colourImage(2, 1, [](int32 xA, int32) { return ebs_RGBByte(100 * xA, 10, 0); });
  // The three target columns read source positions 0, 0.5 and 1, giving red 0, 50, 100.
  result.rescale(pair, 3, 1);
  EXPECT_THAT(coloursOf(result), ElementsAre(Ints{0, 10, 0}, Ints{50, 10, 0}, Ints{100, 10, 0}));
  // With the section starting at -1, positions -1, 0 and 1 give red 0 (the repeated border), 0 and
  // 100; the section is returned as given.
  EXPECT_EQ(result.rescale(pair, ets_IntRect(-1, 0, 2, 1), 3, 1), ets_IntRect(-1, 0, 2, 1));
  EXPECT_THAT(coloursOf(result), ElementsAre(Ints{0, 10, 0}, Ints{0, 10, 0}, Ints{100, 10, 0}));

  // A three-pixel row of 7s sampled at 1.5: each half truncated to 3.
  const eim_RGBByteImage sevens =
      colourImage(3, 1, [](int32, int32) { return ebs_RGBByte(7, 7, 7); });
  // Position 0 gives 7; position 1.5 blends two halves, each truncated to 3, giving 6.
  result.rescale(sevens, 2, 1);
  EXPECT_THAT(coloursOf(result), ElementsAre(Ints{7, 7, 7}, Ints{6, 6, 6}));

  // A zero-width section empties the result and is returned as given.
  EXPECT_EQ(result.rescale(pair, ets_IntRect(1, 0, 1, 1), 4, 4), ets_IntRect(1, 0, 1, 1));
  EXPECT_EQ(result.size(), 0);
  EXPECT_EQ(ebs_errorOf([&] { result.rescale(eim_testGray(1, 1, {0}), 2, 2); }),
            "ert_Error eim_RGBByteImage::rescale( const eim_Image&, const ets_IntRect&, int32, "
            "int32 ): only color image types are supported");
}

TEST_F(ColourGeometryTest, SegmentedRescaleBlendsEveryPlaneWithoutQuantising) {
  eim_SegmLCByteImage sevens(3, 1, 0, false);
  sevens.init(7, ebs_UVByte(7, 7));
  eim_SegmLCByteImage result(4, 4, 1, false);
  // Segmented rescale produces ratio 0 whatever the target held before, and its blends round, so 7
  // stays 7 where the colour rescale gave 6.
  EXPECT_EQ(result.rescale(sevens, 2, 1), ets_IntRect(0, 0, 3, 1));
  EXPECT_EQ(result.log2SizeRatio(), 0);
  EXPECT_THAT(eim_pixelsOf(result.yImage()), ElementsAre(7, 7));
  EXPECT_THAT(pairsOf(result.uvImage()), ElementsAre(Ints{7, 7}, Ints{7, 7}));

  // Halving both planes with the rounded pair mean.
  eim_SegmLCByteImage row(4, 1, 0, false);
  for (int32 x = 0; x < 4; ++x) {
    row.yImage().pixels()[x] = 10 * x + 1;
    row.uvImage().pixels()[x] = ebs_UVByte(x, 100 + x);
  }
  // Halving averages neighbours, rounding up: (1 + 11 + 1) >> 1 = 6 and (21 + 31 + 1) >> 1 = 26;
  // for chroma, (0 + 1 + 1) >> 1 = 1 and (100 + 101 + 1) >> 1 = 101.
  EXPECT_EQ(result.rescale(row, 2, 1), ets_IntRect(0, 0, 4, 1));
  EXPECT_THAT(eim_pixelsOf(result.yImage()), ElementsAre(6, 26));
  EXPECT_THAT(pairsOf(result.uvImage()), ElementsAre(Ints{1, 101}, Ints{3, 103}));

  const char* const rescale =
      "eim_SegmLCByteImage::rescale( const eim_Image&, const ets_IntRect&, int32, int32 )";
  // Sources with subsampled chroma or offsets are refused, and the message ends in a newline.
  EXPECT_EQ(ebs_errorOf([&] { result.rescale(gridImage(4, 4, 1), 2, 2); }),
            std::string("ert_Error ") + rescale + ": uvOffsets and logSizeRatio must be zero\n");
  EXPECT_EQ(ebs_errorOf([&] { result.rescale(eim_RGBByteImage(1, 1, false), 2, 2); }),
            std::string("ert_Error ") + rescale + ": only color image types are supported");
  eim_SegmLCByteImage subsampled(4, 4, 1, false);
  // The width and height reducers apply the same rule on ratio and offsets.
  EXPECT_EQ(ebs_errorOf([&] { subsampled.sampleWidthDown(1); }),
            "ert_Error eim_SegmLCByteImage::sampleWidthDown( int32 ): uvOffsets and logSizeRatio "
            "must be zero\n");
  EXPECT_EQ(ebs_errorOf([&] { eim_SegmLCByteImage::sampleHeightDownBy2(row, subsampled); }),
            "ert_Error eim_SegmLCByteImage::sampleHeightDownBy2( const eim_SegmLCByteImage&, "
            "eim_SegmLCByteImage& ): uvOffsets and logSizeRatio must be zero\n");
}

TEST_F(ColourGeometryTest, WarpsRepeatTheBorderAndRoundTheirBlends) {
  const eim_RGBByteImage row =
      colourImage(3, 1, [](int32 xA, int32) { return ebs_RGBByte(10 + 10 * xA, 0, 0); });
  eim_RGBByteImage result;
  // Target pixel x reads the source at x - tx, so shift (0, 0) copies.
  result.warp(row, shift(0, 0), 3, 1);
  EXPECT_EQ(coloursOf(result), coloursOf(row));
  // Shifted by 0.2: x = 0 samples -0.2 (index -1, the border), x = 1 and 2
  // blend 0.8 of the next pixel: 18, 28.
  const std::vector<Ints> shifted{Ints{10, 0, 0}, Ints{18, 0, 0}, Ints{28, 0, 0}};
  result.warp(row, shift(0.2f, 0), 3, 1);
  EXPECT_EQ(coloursOf(result), shifted);
  // warpInverse applies the inverse of the given transform, so shift -0.2 gives the same pixels as
  // warp with 0.2.
  result.warpInverse(row, shift(-0.2f, 0), 3, 1);
  EXPECT_EQ(coloursOf(result), shifted);
  // Below and right of a 2 x 2 source: its last row and column.
  const eim_RGBByteImage square =
      colourImage(2, 2, [](int32 xA, int32 yA) { return ebs_RGBByte(100 * yA + 10 * xA, 0, 0); });
  // Shift (-5, -5) reads (5, 5), past both edges, so the last pixel (1, 1) = 110 is repeated.
  result.warp(square, shift(-5, -5), 1, 1);
  EXPECT_EQ(coloursOf(result)[0], (Ints{110, 0, 0}));
  // Reading half a row down blends rows 0 and 1: red (0 + 100) / 2 = 50 and (10 + 110) / 2 = 60.
  result.warp(square, shift(0, -0.5f), 2, 1);
  EXPECT_THAT(coloursOf(result), ElementsAre(Ints{50, 0, 0}, Ints{60, 0, 0}));

  // Gray in, three equal channels out; an image warps itself.
  result.warp(eim_testGray(2, 1, {5, 9}), shift(0, 0), 2, 1);
  EXPECT_THAT(coloursOf(result), ElementsAre(Ints{5, 5, 5}, Ints{9, 9, 9}));
  // Warping an image into itself still reads intact source pixels: shift -1 reads x + 1, so x = 0
  // gets 9 and x = 1 repeats the border 9.
  result.warp(result, shift(-1, 0), 2, 1);
  EXPECT_THAT(coloursOf(result), ElementsAre(Ints{9, 9, 9}, Ints{9, 9, 9}));
  // An empty source gives black.
  result.warp(eim_RGBByteImage(), shift(0, 0), 2, 1);
  EXPECT_THAT(coloursOf(result), Each(Ints{0, 0, 0}));
  result.init(ebs_RGBByte(1, 1, 1));
  result.warpInverse(eim_RGBByteImage(), shift(0, 0), 2, 1);
  EXPECT_THAT(coloursOf(result), Each(Ints{0, 0, 0}));

  // warp accepts colour or gray sources, while warpInverse accepts only colour.
  EXPECT_EQ(ebs_errorOf([&] { result.warp(eim_UVByteImage(1, 1, false), shift(0, 0), 1, 1); }),
            "ert_Error warp: only eim_RGBByteImage or eim_ByteImage allowed as first argument");
  EXPECT_EQ(ebs_errorOf([&] { result.warpInverse(eim_testGray(1, 1, {0}), shift(0, 0), 1, 1); }),
            "ert_Error warpInverse: only eim_RGBByteImage allowed as first argument");
}

}  // namespace colour_geometry_test
