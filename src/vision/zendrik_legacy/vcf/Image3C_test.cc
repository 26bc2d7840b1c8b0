// The colour work image: conversions, records, integral tables, the faded
// border and the resampling of a section of a segmented picture.
#include "vision/zendrik_legacy/vcf/Image3C.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "vision/zendrik_legacy/ebs/RecordTestUtil.h"
#include "vision/zendrik_legacy/eim/RGBByteImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/Specs.h"

namespace {

using ::testing::HasSubstr;

// vcf_init runs once for the whole suite, before its first test, and not again before each test.
class Image3CTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { vcf_init(); }
};

// A segmented picture whose luminance rows are given and whose chrominance
// is (u, v) = (luminance / 2, 255 - luminance).
eim_SegmLCByteImage segmentedPicture(const std::vector<std::vector<uint8>>& rowsA) {
  // The height comes from the number of rows and the width from the first row, so rowsA must be
  // non-empty and every row must be at least as long as the first.
  int32 height = static_cast<int32>(rowsA.size());
  int32 width = static_cast<int32>(rowsA[0].size());
  // The third argument 0 gives chrominance at full resolution, one U, V pair per pixel. Both
  // operator= and create refuse anything else, as the subsampled pictures built with 1 below show.
  eim_SegmLCByteImage picture(width, height, 0, false);
  for (int32 y = 0; y < height; ++y) {
    for (int32 x = 0; x < width; ++x) {
      uint8 luma = rowsA[static_cast<size_t>(y)][static_cast<size_t>(x)];
      picture.yImage().pixels()[y * width + x] = luma;
      // The chrominance is indexed exactly like the luminance because it is not subsampled. For
      // example, luminance 30 gives u = 15 and v = 225.
      picture.uvImage().pixels()[y * width + x] =
          ebs_UVByte(static_cast<uint8>(luma / 2), static_cast<uint8>(255 - luma));
    }
  }
  return picture;
}

// Channel chA of the image's rows.
std::vector<std::vector<int32>> channelRowsOf(const vcf_Image3C& imageA, int32 chA) {
  // The bytes are interleaved, so channel chA of pixel (x, y) sits at 3 (y width + x) + chA.
  std::vector<std::vector<int32>> rows(static_cast<size_t>(imageA.height()));
  for (int32 y = 0; y < imageA.height(); ++y) {
    for (int32 x = 0; x < imageA.width(); ++x) {
      rows[static_cast<size_t>(y)].push_back(imageA.pixels()[3 * (y * imageA.width() + x) + chA]);
    }
  }
  return rows;
}

using ChannelRows = std::vector<std::vector<int32>>;

// Covers assignment from RGB and segmented pictures, the refused sources, the copy constructor,
// comparison and free.
TEST_F(Image3CTest, Conversions) {
  eim_RGBByteImage rgb(2, 1, false);
  rgb.pixels()[0] = ebs_RGBByte(1, 2, 3);
  rgb.pixels()[1] = ebs_RGBByte(4, 5, 6);
  vcf_Image3C image;
  // 1000 means no colour format has been set.
  EXPECT_EQ(image.colorFormat(), 1000);
  image = rgb;
  EXPECT_EQ(std::vector<uint8>(image.pixels(), image.pixels() + 6),
            (std::vector<uint8>{1, 2, 3, 4, 5, 6}));
  // Assigning an RGB image copies the bytes in R, G, B order but leaves the colour format alone,
  // so it is still 1000.
  EXPECT_EQ(image.colorFormat(), 1000);

  // Channel 0 takes the luminance, channels 1 and 2 take u = luminance / 2 and v = 255 -
  // luminance. For example, 30 gives 15 and 225.
  image = segmentedPicture({{10, 20}, {30, 40}});
  EXPECT_EQ(channelRowsOf(image, 0), (ChannelRows{{10, 20}, {30, 40}}));
  EXPECT_EQ(channelRowsOf(image, 1), (ChannelRows{{5, 10}, {15, 20}}));
  EXPECT_EQ(channelRowsOf(image, 2), (ChannelRows{{245, 235}, {225, 215}}));

  eim_SegmLCByteImage subsampled(4, 4, 1, false);
  // A 4 x 4 picture with log2 ratio 1 has chrominance at half resolution, so the assignment raises
  // ert_Error.
  EXPECT_EQ(ebs_errorOf([&] { image = subsampled; }),
            "ert_Error ebs_Object& vcf_Image3C::operator=( const ebs_Object& objectA ):\n"
            "eim_SegmLCByteImage::log2SizeRatio != 0");
  EXPECT_EQ(ebs_errorOf([&] { image = vcf_Specs(); }),
            "ert_Error ebs_Object& vcf_Image3C::operator=( const ebs_Object& objectA ):\n"
            "cannot convert class 'vcf_Specs&' into 'vcf_Image3C&'");
  // Neither refused assignment touched the image, which still holds the 2 x 2 segmented picture.
  EXPECT_EQ(image.width(), 2);
  vcf_Image3C copy(image);
  EXPECT_EQ(ebs_recordOf(copy, esm_IO_BINARY), ebs_recordOf(image, esm_IO_BINARY));
  // Equality compares no field: any two vcf_Image3C objects are equal, and an object of another
  // class is not.
  EXPECT_TRUE(copy == image);
  EXPECT_FALSE(copy == vcf_Specs());
  // free releases the data and leaves a 0 x 0 image.
  copy.free();
  EXPECT_EQ(copy.width(), 0);
  EXPECT_EQ(copy.height(), 0);
}

TEST_F(Image3CTest, Records) {
  vcf_Image3C image;
  image.size(2, 1);
  // Six bytes fill a 2 x 1 image, three channels per pixel.
  const uint8 bytes[6] = {1, 2, 3, 250, 251, 252};
  std::copy(bytes, bytes + 6, image.pixels());
  // The image must survive a write followed by a read in each record form.
  ebs_expectRoundTrip(image);

  // Both forms typed by hand.
  const std::string text =
      "vcf_Image3C 1.00\nwidth =  2\nheight = 1\ndata =   ebs_ByteArr size = 6 ( 1, 2, 3, 250, "
      "251, 252 )\ncolor format = 1000\n";
  // Reading the hand-typed text must give the same image, checked by comparing binary records.
  vcf_Image3C typed;
  ebs_readText(typed, text);
  EXPECT_EQ(ebs_recordOf(typed, esm_IO_BINARY), ebs_recordOf(image, esm_IO_BINARY));
  // The binary record is the header with class id 0x427011, then width and height as int32, then
  // the nested byte-array record (two single bytes, a uint32, an int32 size of 6 and the six
  // bytes), then the colour format 1000.
  std::string binary =
      ebs_binaryHeader(0x427011) + ebs_rawBytes<int32>(2) + ebs_rawBytes<int32>(1) +
      std::string(1, '\0') + static_cast<char>(esm_IO_BINARY) + ebs_rawBytes<uint32>(3) +
      ebs_rawBytes<int32>(6) + std::string(bytes, bytes + 6) + ebs_rawBytes<int32>(1000);
  EXPECT_EQ(ebs_recordOf(image, esm_IO_BINARY), binary);

  // The data must hold 3 x width x height bytes.
  ebs_expectEditsRefused(
      image,
      {{"width =  2", "width =  3",
        "esm_InStream& vcf_Image3C::read( esm_InStream& inA ):\n6 data bytes for an "
        "image of 3 x 1 pixels"},
       {"height = 1", "height = -1", "6 data bytes for an image of 2 x -1 pixels"},
       {"size = 6 ( 1, 2, 3, 250, 251, 252 )", "size = 5 ( 1, 2, 3, 250, 251 )", "5 data bytes"}});
}

// A 1 x 1 image gives tables of 4 + 4 = 8 entries by 1 + 1 = 2 rows. Row 0 and cell 0 are zero, so
// only the last four entries carry sums.
TEST_F(Image3CTest, IntegralTables) {
  vcf_Image3C pixel;
  pixel.size(1, 1);
  pixel.pixels()[0] = 10;
  pixel.pixels()[1] = 20;
  pixel.pixels()[2] = 30;
  eim_IntImage integral;
  eim_IntImage squared;
  pixel.createIntImages(integral, squared);
  ASSERT_EQ(integral.width(), 8);
  ASSERT_EQ(integral.height(), 2);
  EXPECT_EQ(std::vector<int32>(integral.pixels(), integral.pixels() + 16),
            (std::vector<int32>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30, 0}));
  // The squared table holds 10^2, 20^2 and 30^2; the fourth channel stays 0.
  EXPECT_EQ(std::vector<int32>(squared.pixels(), squared.pixels() + 16),
            (std::vector<int32>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 400, 900, 0}));

  // A 2 x 2 image: the patch covers it over the buffer's tables, which
  // equal the integer images.
  vcf_Image3C image;
  // Luminance is 10, 20, 30, 40, u is 5, 10, 15, 20, and v is 245, 235, 225, 215.
  image = segmentedPicture({{10, 20}, {30, 40}});
  image.createIntImages(integral, squared);
  vcf_PatchBuf buf;
  vcf_Patch patch;
  image.getPatch(patch, buf);
  EXPECT_EQ(patch.width(), 2);
  EXPECT_EQ(patch.imgHeight(), 2);
  // The patch's table width is 4 x 2 + 4 = 12 entries per row.
  EXPECT_EQ(patch.intWidth(), 12);
  EXPECT_EQ(patch.x(), 0);
  // The patch reads the buffer's linear table in place, through a pointer to its storage.
  EXPECT_EQ(patch.intPtr(), reinterpret_cast<const uint32*>(buf.linE.arrPtr()));
  // 12 entries by 3 rows make 36. The last cell starts at 2 x 12 + 2 x 4 = 32.
  ASSERT_EQ(buf.linE.size(), 36);
  EXPECT_EQ(std::vector<int32>(buf.sqrE.arrPtr(), buf.sqrE.arrPtr() + 36),
            std::vector<int32>(squared.pixels(), squared.pixels() + 36));
  // The last cell: luminance 100, chrominance 5 + 10 + 15 + 20 and 920.
  EXPECT_EQ(std::vector<int32>(integral.pixels() + 32, integral.pixels() + 36),
            (std::vector<int32>{100, 50, 920, 0}));
}

TEST_F(Image3CTest, FillBorder) {
  vcf_Image3C image;
  image.size(5, 5);
  // 75 bytes are 5 x 5 pixels of three channels, all set to 200.
  std::fill(image.pixels(), image.pixels() + 75, 200);
  // With softening 0 the one-pixel ring becomes 128 and the inner 3 x 3 block keeps 200.
  image.fillBorder(1, 1, 1, 1, 0.0f);
  const ChannelRows flat = {{128, 128, 128, 128, 128},
                            {128, 200, 200, 200, 128},
                            {128, 200, 200, 200, 128},
                            {128, 200, 200, 200, 128},
                            {128, 128, 128, 128, 128}};
  // All three channels are treated alike.
  for (int32 ch = 0; ch < 3; ++ch) EXPECT_EQ(channelRowsOf(image, ch), flat);

  // Softening 0.5: one neighbour 200 gives (32768 * 200 + 4194304) >> 16 =
  // 164, two give (32768 * 400 + 8388608) >> 17 = 164; one 164 gives 146,
  // 164 and 200 give (32768 * 364 + 8388608) >> 17 = 155.
  image.fillBorder(1, 1, 1, 1, 0.5f);
  // The second call regrows the whole ring from the inner block and overwrites the 128 left by the
  // first call. The corners come from the faded edge cells next to them.
  const ChannelRows faded = {{146, 164, 164, 164, 146},
                             {155, 200, 200, 200, 155},
                             {164, 200, 200, 200, 164},
                             {155, 200, 200, 200, 155},
                             {146, 164, 164, 164, 146}};
  for (int32 ch = 0; ch < 3; ++ch) EXPECT_EQ(channelRowsOf(image, ch), faded);

  const char* kFill =
      "ert_Error void vcf_Image3C::fillBorder( int32 leftA, int32 rightA, int32 topA, int32 "
      "bottomA, float softeningA ):\n";
  // 3 + 3 = 6 columns of border exceed the width of 5.
  EXPECT_EQ(ebs_errorOf([&] { image.fillBorder(3, 3, 0, 0, 0.5f); }),
            std::string(kFill) + "borders 3, 3, 0, 0 do not fit an image of 5 x 5");
  // A negative border width is refused even though the sum fits.
  EXPECT_EQ(ebs_errorOf([&] { image.fillBorder(0, 0, -1, 0, 0.5f); }),
            std::string(kFill) + "borders 0, 0, -1, 0 do not fit an image of 5 x 5");
  // NaN fails the [0, 1] test, and the message prints it as nan.
  EXPECT_EQ(ebs_errorOf([&] { image.fillBorder(1, 1, 1, 1, NAN); }),
            std::string(kFill) + "border softening nan outside [0, 1]");
  EXPECT_EQ(ebs_errorOf([&] { image.fillBorder(1, 1, 1, 1, 1.5f); }),
            std::string(kFill) + "border softening 1.5 outside [0, 1]");
}

// A scale of 2 at level 1 makes each work pixel exactly one picture pixel, so no resampling blends
// values.
TEST_F(Image3CTest, CreateCopiesAtOnePixelPerPixel) {
  const eim_SegmLCByteImage picture = segmentedPicture({{1, 2, 3, 4, 5, 6},
                                                        {7, 8, 9, 10, 11, 12},
                                                        {13, 14, 15, 16, 17, 18},
                                                        {19, 20, 21, 22, 23, 24},
                                                        {25, 26, 27, 28, 29, 30}});
  vcf_Image3C image;
  ebs_IntArr buffer;
  // The picture at level 1 with its pixel (0, 0) at (10, 20): the region
  // (12, 22)-(20, 28) is its rectangle (1, 1)-(5, 4); 2 full-resolution
  // pixels per work pixel make one segmentedPicture pixel per work pixel.
  ets_Float3DVec origin =
      image.create(picture, 1, 10, 20, ets_IntRect(12, 22, 20, 28), 2.0f, vcf_YUV0, 0.5f, buffer);
  // The region lies inside the picture, so there is no border and the origin is the region's
  // top-left corner.
  EXPECT_EQ(origin.xE, 12.0f);
  EXPECT_EQ(origin.yE, 22.0f);
  EXPECT_EQ(origin.zE, 2.0f);
  // create always sets the colour format to 3, whatever it was before.
  EXPECT_EQ(image.colorFormat(), 3);
  // The width is (20 - 12) / 2 = 4 and the height is (28 - 22) / 2 = 3. Picture row 1 from column
  // 1 reads 8, 9, 10, 11.
  EXPECT_EQ(channelRowsOf(image, 0),
            (ChannelRows{{8, 9, 10, 11}, {14, 15, 16, 17}, {20, 21, 22, 23}}));
  // Channel 2 is 255 - luminance, so 8 gives 247.
  EXPECT_EQ(channelRowsOf(image, 2),
            (ChannelRows{{247, 246, 245, 244}, {241, 240, 239, 238}, {235, 234, 233, 232}}));
}

TEST_F(Image3CTest, CreateAveragesAndInterpolates) {
  vcf_Image3C image;
  ebs_IntArr buffer;
  // Two picture pixels per work pixel: the rounded means of 2 x 2 blocks,
  // (sum + 2) / 4.
  const eim_SegmLCByteImage large =
      segmentedPicture({{0, 1, 10, 20}, {1, 1, 30, 40}, {200, 201, 7, 7}, {202, 203, 8, 9}});
  // At level 0 and scale 2, each work pixel covers one 2 x 2 block of the 4 x 4 picture.
  image.create(large, 0, 0, 0, ets_IntRect(0, 0, 4, 4), 2.0f, vcf_YUV0, 0.0f, buffer);
  // The top-left block sums to 0 + 1 + 1 + 1 = 3, giving (3 + 2) / 4 = 1. The top-right block sums
  // to 100, giving 102 / 4 = 25. The lower blocks give 808 / 4 = 202 and 33 / 4 = 8.
  EXPECT_EQ(channelRowsOf(image, 0), (ChannelRows{{1, 25}, {202, 8}}));
  // The v blocks sum to 1017 and 920, giving (1017 + 2) / 4 = 254 and 922 / 4 = 230.
  EXPECT_EQ(channelRowsOf(image, 2), (ChannelRows{{254, 230}, {54, 247}}));

  // 1.5 picture pixels per work pixel: within 1 of the exact mean of the
  // area each work pixel covers (edge pixels weighted by their covered part).
  std::vector<std::vector<uint8>> rows(9, std::vector<uint8>(12));
  for (int32 y = 0; y < 9; ++y) {
    // The multipliers 97 and 61 give an irregular pattern, so a wrong weight would show.
    for (int32 x = 0; x < 12; ++x) rows[y][x] = static_cast<uint8>((x * 97 + y * 61) % 256);
  }
  image.create(segmentedPicture(rows), 0, 0, 0, ets_IntRect(0, 0, 12, 9), 1.5f, vcf_YUV0, 0.0f,
               buffer);
  // 12 / 1.5 = 8 columns and 9 / 1.5 = 6 rows.
  ASSERT_EQ(image.width(), 8);
  ASSERT_EQ(image.height(), 6);
  // Returns the overlap of picture pixel [p, p + 1) with the work pixel span [1.5 w, 1.5 (w + 1)).
  // For example, picture pixel 1 and work pixel 0 overlap on [1, 1.5), which is 0.5.
  auto covered = [](int32 pixelA, int32 workA) {
    double lo = std::max(1.5 * workA, static_cast<double>(pixelA));
    double hi = std::min(1.5 * (workA + 1), pixelA + 1.0);
    return std::max(0.0, hi - lo);
  };
  for (int32 j = 0; j < 6; ++j) {
    for (int32 k = 0; k < 8; ++k) {
      double sum = 0;
      for (int32 y = 0; y < 9; ++y) {
        for (int32 x = 0; x < 12; ++x) sum += covered(x, k) * covered(y, j) * rows[y][x];
      }
      // 2.25 = 1.5 x 1.5 is the area of one work pixel in picture pixels, which turns the weighted
      // sum into a mean.
      EXPECT_NEAR(image.pixels()[3 * (j * 8 + k)], sum / 2.25, 1.0) << k << ", " << j;
    }
  }

  // Half a picture pixel per work pixel, worked out by hand from the 16.16
  // positions: off = -16384, so work rows 0 and 2 both weigh picture row 1
  // by 192 / 256, row 1 weighs it by 64 / 256 and row 3 lies on it.
  const eim_SegmLCByteImage small = segmentedPicture({{0, 100}, {200, 40}});
  // Half a picture pixel per work pixel turns the 2 x 2 picture into a 4 x 4 image.
  image.create(small, 0, 0, 0, ets_IntRect(0, 0, 2, 2), 0.5f, vcf_YUV0, 0.0f, buffer);
  EXPECT_EQ(
      channelRowsOf(image, 0),
      (ChannelRows{{150, 126, 79, 55}, {50, 59, 76, 85}, {150, 126, 79, 55}, {200, 160, 80, 40}}));
}

TEST_F(Image3CTest, CreateBordersAndRefusals) {
  const eim_SegmLCByteImage picture = segmentedPicture({{0, 100}, {200, 40}});
  vcf_Image3C image;
  ebs_IntArr buffer;
  // 10 segmentedPicture pixels left of the picture at d = 0.5: a border of 20.
  ets_Float3DVec origin =
      image.create(picture, 0, 3, 3, ets_IntRect(-7, 3, 5, 5), 0.5f, vcf_YUV0, 0.0f, buffer);
  EXPECT_EQ(image.width(), 24);
  EXPECT_EQ(image.height(), 4);
  // The origin moves left by border width x scale, that is 20 x 0.5.
  EXPECT_EQ(origin.xE, 3.0f - 20 * 0.5f);
  EXPECT_EQ(origin.yE, 3.0f);
  for (int32 y = 0; y < 4; ++y) {
    // With softening 0 the border is plain 128, shown here on the u channel.
    for (int32 x = 0; x < 20; ++x) EXPECT_EQ(image.pixels()[3 * (y * 24 + x) + 1], 128);
  }
  // Pixel (20, 3) is the first one inside. Its row lies on picture row 1, whose column 0 has
  // luminance 200.
  EXPECT_EQ(image.pixels()[3 * (3 * 24 + 20)], 200);

  // A region wholly left of the picture is all border, as wide as the
  // region's distance from the picture.
  image.create(picture, 0, 0, 0, ets_IntRect(-20, 0, -10, 2), 1.0f, vcf_YUV0, 0.5f, buffer);
  EXPECT_EQ(image.width(), 20);
  EXPECT_EQ(image.height(), 2);
  // 20 x 2 pixels of 3 bytes make 120. There is no inner block of 2 pixels, so even softening 0.5
  // leaves plain 128.
  EXPECT_EQ(std::vector<uint8>(image.pixels(), image.pixels() + 120), std::vector<uint8>(120, 128));

  // The record saved here shows that every refused call below leaves the image unchanged.
  const std::string before = ebs_recordOf(image, esm_IO_BINARY);
  const char* kCreate = "ert_Error void vcf_Image3C::create( .... ):\n";
  const ets_IntRect all(0, 0, 2, 2);
  // Only vcf_YUV0 is handled.
  EXPECT_EQ(ebs_errorOf([&] { image.create(picture, 0, 0, 0, all, 1.0f, vcf_YRGB, 0.0f, buffer); }),
            std::string(kCreate) + "unhandled color format");
  EXPECT_EQ(ebs_errorOf([&] {
              // A plain luminance image is not a segmented picture, so it is refused.
              image.create(picture.yImage(), 0, 0, 0, all, 1.0f, vcf_YUV0, 0.0f, buffer);
            }),
            std::string(kCreate) + "unhandled image format");
  eim_SegmLCByteImage subsampled(4, 4, 1, false);
  EXPECT_EQ(
      ebs_errorOf([&] { image.create(subsampled, 0, 0, 0, all, 1.0f, vcf_YUV0, 0.0f, buffer); }),
      std::string(kCreate) + "eim_SegmLCByteImage::log2SizeRatio != 0");
  // Levels run from 0 to 30, so 31 is refused.
  EXPECT_THAT(
      ebs_errorOf([&] { image.create(picture, 31, 0, 0, all, 1.0f, vcf_YUV0, 0.0f, buffer); }),
      HasSubstr("level 31 outside 0 .. 30"));
  EXPECT_THAT(
      ebs_errorOf([&] { image.create(picture, 0, 0, 0, all, 0.0f, vcf_YUV0, 0.0f, buffer); }),
      HasSubstr("scale 0 is not positive"));
  // A tiny scale makes the work image larger than 2^31 - 1 bytes.
  EXPECT_THAT(
      ebs_errorOf([&] { image.create(picture, 0, 0, 0, all, 1e-9f, vcf_YUV0, 0.0f, buffer); }),
      HasSubstr("exceeds 2^31 - 1"));
  EXPECT_EQ(ebs_recordOf(image, esm_IO_BINARY), before);
}

TEST_F(Image3CTest, WriteImage) {
  vcf_Image3C image;
  image = segmentedPicture({{0, 100, 7}, {200, 40, 9}});
  const std::string file = testing::TempDir() + "/vcf_image3c_test_picture";
  // The channels are written as a segmented picture, so reading it back must give the picture the
  // image came from.
  image.writeImage(file.c_str(), esm_IO_BINARY);
  eim_SegmLCByteImage back;
  back.read(file.c_str());
  // The file is removed straight after reading, and the check uses only the copy in memory.
  std::remove(file.c_str());
  EXPECT_TRUE(back == segmentedPicture({{0, 100, 7}, {200, 40, 9}}));
}

}  // namespace
