/*
 * Checks ByteImage resampling, cropping, warping, halving, tiling, pyramids and float/int16
 * conversions against hand-worked pixel values and against ReferenceScale, which restates the
 * fixed-point scaling arithmetic. MakeImage and Gradient build inputs, and Pixels reads results
 * back as packed rows. Scale is run with no scratch, a separate scratch, the destination as its
 * own scratch, and source, destination and scratch all one image, and every arrangement must
 * agree. Refused calls must leave the destination as it was.
 */
#include "vision/human_sensing/tsn/byte_image.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace human_sensing {
namespace tsn {
namespace byte_image_test {
namespace {

using ::testing::ElementsAreArray;

// pixels holds width * height bytes in row order.
std::unique_ptr<ResizableByteImage> MakeImage(int width, int height,
                                              const std::vector<uint8_t>& pixels) {
  return std::make_unique<ResizableByteImage>(width, height, pixels.data());
}

// Treats Data() as tightly packed rows of Width() bytes; an image with a wider row stride would be
// read across its padding.
std::vector<uint8_t> Pixels(const ByteImage& image) {
  return std::vector<uint8_t>(image.Data(),
                              image.Data() + image.Width() * image.Height());
}

// A w x h image whose pixel (x, y) is (x * 7 + y * 13) mod 256.
std::unique_ptr<ResizableByteImage> Gradient(int width, int height) {
  // Gradient values wrap past 255 only in larger images: 5 x 5 tops out at 4 * 7 + 4 * 13 = 80,
  // while 37 x 23 reaches 36 * 7 + 22 * 13 = 538.
  std::vector<uint8_t> pixels(width * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) pixels[y * width + x] = (x * 7 + y * 13) % 256;
  }
  return MakeImage(width, height, pixels);
}

// The resampling arithmetic restated: halve while the factor exceeds 1.75,
// then interpolate rows to 1/64 and columns to whole pixels.
std::vector<uint8_t> ReferenceScale(const std::vector<uint8_t>& pixels, int w, int h,
                                    float scale, int* out_w, int* out_h) {
  // q is the scale in 16.16 fixed point, truncated (1.3f becomes 85196); 0x1C000 below is 1.75 in
  // the same format.
  uint64_t q = static_cast<uint64_t>(scale * 65536.0f);
  std::vector<uint8_t> src = pixels;
  // Each halving also halves q, so 2.5 (163840) becomes 1.25 (81920); halving stops once the
  // halved width would be 1 or the halved height below 2.
  while (q > 0x1C000 && (w >> 1) > 1 && (h >> 1) >= 2) {
    std::vector<uint8_t> half((w / 2) * (h / 2));
    for (int y = 0; y < h / 2; ++y) {
      for (int x = 0; x < w / 2; ++x) {
        // Rounded mean of a 2 x 2 block; w / 2 and h / 2 floor, so an odd last row or column is
        // dropped.
        half[y * (w / 2) + x] = (src[2 * y * w + 2 * x] + src[2 * y * w + 2 * x + 1] +
                                 src[(2 * y + 1) * w + 2 * x] +
                                 src[(2 * y + 1) * w + 2 * x + 1] + 2) / 4;
      }
    }
    src = half;
    w /= 2;
    h /= 2;
    q /= 2;
  }
  *out_w = static_cast<int>((static_cast<uint64_t>(w) * 65536) / q);
  *out_h = static_cast<int>((static_cast<uint64_t>(h) * 65536) / q);
  std::vector<uint8_t> out(*out_w * *out_h);
  for (int k = 0; k < *out_h; ++k) {
    // fy is row k's source position in 16.16; r0 and r1 are clamped to the last row and g is the
    // fraction between them.
    const uint64_t fy = k * q;
    const int r0 = std::min<int>(fy / 65536, h - 1);
    const int r1 = std::min<int>(fy / 65536 + 1, h - 1);
    const uint64_t g = fy % 65536;
    std::vector<uint64_t> row(w + 1);
    for (int x = 0; x < w; ++x) {
      // The vertical blend keeps 6 fractional bits, (a * (65536 - g) + b * g) / 1024 being 64
      // times the blended value, so the unblended branch multiplies by 64 to match.
      row[x] = (g != 0 && r0 != r1)
                   ? (src[r0 * w + x] * (65536 - g) + src[r1 * w + x] * g) / 1024
                   : src[r0 * w + x] * 64;
    }
    // An extra copy of the last column lets i + 1 be read for the final output column, which
    // repeats the edge.
    row[w] = row[w - 1];
    for (int j = 0; j < *out_w; ++j) {
      const uint64_t fx = j * q;
      const uint64_t i = fx / 65536, f = fx % 65536;
      // Dividing by 2^22 removes both the 64 and the 65536 factors, truncating. In the 2 x 2
      // enlargement (q = 32768), output (1, 0) has i = 0, f = 32768, row[1] = 6400, giving 6400 *
      // 32768 / 4194304 = 50.
      out[k * *out_w + j] = (row[i] * (65536 - f) + row[i + 1] * f) / (1 << 22);
    }
  }
  return out;
}

TEST(ByteImageScaleTest, FixturesOfTheResampling) {
  const auto five = Gradient(5, 5);
  // The power must survive the scale-1 copy.
  five->SetPower(3);
  ResizableByteImage out;

  ASSERT_TRUE(ByteImage::Scale(*five, 1.0f, &out, nullptr));
  EXPECT_EQ(Pixels(out), Pixels(*five));
  EXPECT_EQ(out.Power(), 3);

  // One halving, then an exact copy: the 2 x 2 means of the top-left 4 x 4.
  ASSERT_TRUE(ByteImage::Scale(*five, 2.0f, &out, nullptr));
  ASSERT_EQ(out.Width(), 2);
  ASSERT_EQ(out.Height(), 2);
  // Gradient (0,0), (1,0), (0,1), (1,1) are 0, 7, 13, 20, so the first mean is (40 + 2) / 4 = 10.
  EXPECT_THAT(Pixels(out), ElementsAreArray({(0 + 7 + 13 + 20 + 2) / 4,
                                             (14 + 21 + 27 + 34 + 2) / 4,
                                             (26 + 33 + 39 + 46 + 2) / 4,
                                             (40 + 47 + 53 + 60 + 2) / 4}));

  // Enlarging 2 x 2 by 2: midpoints between pixels, the last row and column
  // repeat the source's.
  const auto two = MakeImage(2, 2, {0, 100, 200, 40});
  ASSERT_TRUE(ByteImage::Scale(*two, 0.5f, &out, nullptr));
  ASSERT_EQ(out.Width(), 4);
  ASSERT_EQ(out.Height(), 4);
  // Row 1 lies halfway between source rows, (0 + 200) / 2 = 100 and (100 + 40) / 2 = 70, and its
  // middle pixel 85 is the midpoint of those two.
  EXPECT_THAT(Pixels(out), ElementsAreArray({0, 50, 100, 100,      //
                                             100, 85, 70, 70,      //
                                             200, 120, 40, 40,     //
                                             200, 120, 40, 40}));
}

TEST(ByteImageScaleTest, MatchesTheArithmeticForEveryScratchArrangement) {
  const auto src = Gradient(37, 23);
  // The scales straddle the 1.75 halving threshold: below 1 enlarges, 1.3 never halves, 1.76 and
  // 1.8 halve once and then enlarge slightly, and 7.9 halves three times on this image.
  for (const float scale : {0.37f, 0.8f, 1.3f, 1.76f, 1.8f, 2.5f, 3.6f, 7.9f}) {
    int want_w, want_h;
    const std::vector<uint8_t> want =
        ReferenceScale(Pixels(*src), 37, 23, scale, &want_w, &want_h);

    ResizableByteImage plain, with_scratch, scratch, shared;
    ASSERT_TRUE(ByteImage::Scale(*src, scale, &plain, nullptr));
    ASSERT_TRUE(ByteImage::Scale(*src, scale, &with_scratch, &scratch));
    ASSERT_TRUE(ByteImage::Scale(*src, scale, &shared, &shared));
    // A fresh gradient, because this call overwrites its own source.
    auto in_place = Gradient(37, 23);
    ASSERT_TRUE(ByteImage::Scale(*in_place, scale, in_place.get(), in_place.get()));
    const std::vector<const ByteImage*> results = {&plain, &with_scratch, &shared,
                                                   in_place.get()};
    for (const ByteImage* image : results) {
      ASSERT_EQ(image->Width(), want_w) << scale;
      ASSERT_EQ(image->Height(), want_h) << scale;
      EXPECT_EQ(Pixels(*image), want) << scale;
    }
  }
}

TEST(ByteImageScaleTest, RefusesBadScalesAndKeepsTheDestination) {
  const auto src = Gradient(8, 8);
  ResizableByteImage out(2, 1, std::vector<uint8_t>{9, 9}.data());
  // 1/70000 is below 1/65536, so in 16.16 fixed point it truncates to zero.
  for (const float scale : {0.0f, -1.0f, 1.0f / 70000.0f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(ByteImage::Scale(*src, scale, &out, nullptr)) << scale;
    EXPECT_FALSE(ByteImage::CropAndScale(*src, 0, 0, 4, 4, scale, &out, nullptr))
        << scale;
  }
  // An output of more than 2^31 - 1 pixels.
  EXPECT_FALSE(ByteImage::Scale(*src, 1.0f / 60000.0f, &out, nullptr));
  // None of the refused calls touched the 2 x 1 destination of 9s.
  EXPECT_EQ(out.Width(), 2);
  EXPECT_THAT(Pixels(out), ElementsAreArray({9, 9}));

  // An empty source scales successfully to an empty result.
  ByteImage empty;
  ASSERT_TRUE(ByteImage::Scale(empty, 0.5f, &out, nullptr));
  EXPECT_EQ(out.Width(), 0);
  EXPECT_EQ(out.Height(), 0);
}

TEST(ByteImageCropTest, EdgeReplicatingAndPlainCrops) {
  const auto two = MakeImage(2, 2, {1, 2, 3, 4});
  ResizableByteImage out;
  // Rows and columns outside the source clamp to the nearest edge: row -1 repeats row 0, giving 1
  // 1 2, 1 1 2, 3 3 4.
  ASSERT_TRUE(ByteImage::Crop(*two, -1, -1, 3, 3, &out));
  EXPECT_THAT(Pixels(out), ElementsAreArray({1, 1, 2, 1, 1, 2, 3, 3, 4}));
  // Entirely beside the source: its nearest column, every row clamped.
  ASSERT_TRUE(ByteImage::Crop(*two, 5, -3, 2, 1, &out));
  EXPECT_THAT(Pixels(out), ElementsAreArray({2, 2}));
  // x = -9 clamps to column 0 and y = 4 to row 1, whose first pixel is 3.
  ASSERT_TRUE(ByteImage::Crop(*two, -9, 4, 3, 1, &out));
  EXPECT_THAT(Pixels(out), ElementsAreArray({3, 3, 3}));
  ByteImage empty;
  // With no source pixels to replicate, the requested size is filled with zeros.
  ASSERT_TRUE(ByteImage::Crop(empty, 0, 0, 2, 1, &out));
  EXPECT_THAT(Pixels(out), ElementsAreArray({0, 0}));
  EXPECT_FALSE(ByteImage::Crop(*two, 0, 0, -1, 2, &out));

  // The member crop copies rectangles inside the image and refuses others.
  ASSERT_TRUE(two->Crop(1, 0, 1, 2, &out));
  EXPECT_THAT(Pixels(out), ElementsAreArray({2, 4}));
  // The rejected rectangles are a negative x, one running past the bottom, one past the right
  // edge, a negative height, and an x at INT_MAX whose right edge would overflow int.
  for (const auto& rect : std::vector<std::vector<int>>{
           {-1, 0, 1, 1}, {1, 1, 2, 1}, {0, 0, 3, 1}, {0, 0, 1, -1},
           {std::numeric_limits<int>::max(), 0, 1, 1}}) {
    EXPECT_FALSE(two->Crop(rect[0], rect[1], rect[2], rect[3], &out));
  }
  // The refused crops left the previous result in place.
  EXPECT_THAT(Pixels(out), ElementsAreArray({2, 4}));
}

TEST(ByteImageCropTest, CropAndScaleInsidePartlyOutsideAndOutside) {
  const auto src = Gradient(8, 8);
  ResizableByteImage out, scratch;

  // Entirely outside: black of the scaled size.
  ASSERT_TRUE(ByteImage::CropAndScale(*src, 20, 20, 6, 6, 2.0f, &out, &scratch));
  EXPECT_EQ(out.Width(), 3);
  EXPECT_EQ(out.Height(), 3);
  EXPECT_THAT(Pixels(out), ElementsAreArray(std::vector<uint8_t>(9, 0)));

  // Inside: the scaled window.
  ResizableByteImage window, want;
  ASSERT_TRUE(src->Crop(2, 2, 4, 4, &window));
  ASSERT_TRUE(ByteImage::Scale(window, 2.0f, &want, nullptr));
  // Cropping and scaling in one call must equal Crop followed by Scale.
  ASSERT_TRUE(ByteImage::CropAndScale(*src, 2, 2, 4, 4, 2.0f, &out, &scratch));
  EXPECT_EQ(Pixels(out), Pixels(want));

  // Half outside on the left: the halved inside part, its first column
  // repeated over the outside half.
  ASSERT_TRUE(ByteImage::CropAndScale(*src, -4, 0, 8, 4, 2.0f, &out, &scratch));
  ASSERT_EQ(out.Width(), 4);
  ASSERT_EQ(out.Height(), 2);
  // Rounded mean of the 2 x 2 block at (x, y) of the 8-wide gradient.
  const auto mean = [&](int x, int y) {
    const uint8_t* p = src->Data();
    return (p[y * 8 + x] + p[y * 8 + x + 1] + p[(y + 1) * 8 + x] + p[(y + 1) * 8 + x + 1] + 2) / 4;
  };
  EXPECT_THAT(Pixels(out), ElementsAreArray({mean(0, 0), mean(0, 0), mean(0, 0), mean(2, 0),
                                             mean(0, 2), mean(0, 2), mean(0, 2), mean(2, 2)}));

  // Scale 1 partly outside replicates the edge like any other scale.
  ASSERT_TRUE(ByteImage::CropAndScale(*src, 6, 0, 4, 1, 1.0f, &out, nullptr));
  // Row 0 holds 42 and 49 at x = 6 and x = 7, and the two columns past the edge repeat 49.
  EXPECT_THAT(Pixels(out), ElementsAreArray({42, 49, 49, 49}));
}

// The transforms map source coordinates to output coordinates, so Warp samples the source at the
// inverse of each output position.
TEST(ByteImageWarpTest, ExactPositionsEdgesAndSingularTransforms) {
  ResizableByteImage out;
  const auto row = MakeImage(3, 1, {0, 100, 40});

  // Half a pixel to the left: midpoints, the last one beyond the edge.
  AffineTransform2D shift;
  shift.tx = -0.5f;
  ASSERT_TRUE(ByteImage::Warp(*row, shift, 4, 1, &out, nullptr));
  // Outputs 0 to 3 sample the source at 0.5, 1.5, 2.5 and 3.5: midpoints 50 and 70, then the
  // clamped last pixel 40 twice.
  EXPECT_THAT(Pixels(out), ElementsAreArray({50, 70, 40, 40}));

  // A quarter turn reproduces the pixels exactly, edges included:
  // source (x, y) of a 3 x 2 image lands on (1 - y, x).
  const auto src = MakeImage(3, 2, {1, 2, 3, 4, 5, 6});
  AffineTransform2D turn{0, -1, 1, 0, 1, 0};
  ASSERT_TRUE(ByteImage::Warp(*src, turn, 2, 3, &out, nullptr));
  EXPECT_THAT(Pixels(out), ElementsAreArray({4, 1, 5, 2, 6, 3}));

  // Far outside: the nearest corner.
  AffineTransform2D away;
  away.tx = 100;
  away.ty = -100;
  ASSERT_TRUE(ByteImage::Warp(*src, away, 1, 1, &out, nullptr));
  // Output (0, 0) maps back to source (-100, 100), which clamps to column 0, row 1, the pixel 4.
  EXPECT_THAT(Pixels(out), ElementsAreArray({4}));

  // The determinant 1 * 4 - 2 * 2 is zero, so there is no inverse; the call still succeeds, with
  // an empty output.
  AffineTransform2D singular{1, 2, 2, 4, 0, 0};
  ASSERT_TRUE(ByteImage::Warp(*src, singular, 5, 5, &out, nullptr));
  EXPECT_EQ(out.Width(), 0);
  EXPECT_EQ(out.Height(), 0);

  EXPECT_FALSE(ByteImage::Warp(*src, shift, -1, 2, &out, nullptr));
  AffineTransform2D tiny{1e-10f, 0, 0, 1e-10f, 0, 0};
  // A near-zero scale is refused rather than sampled.
  EXPECT_FALSE(ByteImage::Warp(*src, tiny, 2, 2, &out, nullptr));
}

TEST(ByteImageWarpTest, LargeReductionsHalveFirstAndInPlaceWorks) {
  // A quarter-size warp halves once and samples every other halved pixel.
  const auto src = Gradient(16, 16);
  AffineTransform2D quarter{0.25f, 0, 0, 0.25f, 0, 0};
  ResizableByteImage out, scratch;
  // Output (j, k) samples source (4j, 4k); after one halving that is halved pixel (2j, 2k), the
  // rounded mean of the 2 x 2 source block at (4j, 4k).
  ASSERT_TRUE(ByteImage::Warp(*src, quarter, 4, 4, &out, &scratch));
  std::vector<int> want;
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) {
      const uint8_t* p = src->Data() + 4 * k * 16 + 4 * j;
      want.push_back((p[0] + p[1] + p[16] + p[17] + 2) / 4);
    }
  }
  EXPECT_THAT(Pixels(out), ElementsAreArray(want));

  auto in_place = MakeImage(3, 1, {0, 100, 40});
  AffineTransform2D shift;
  shift.tx = -0.5f;
  // The source also serves as the destination.
  ASSERT_TRUE(ByteImage::Warp(*in_place, shift, 3, 1, in_place.get(), nullptr));
  EXPECT_THAT(Pixels(*in_place), ElementsAreArray({50, 70, 40}));
}

TEST(ByteImageTest, HalvingDupPyramidAndConversions) {
  const auto src = Gradient(5, 3);
  ResizableByteImage out;
  // 5 x 3 halves to 2 x 1, dropping the odd last column and row.
  ByteImage::DownscaleBy2(*src, &out);
  EXPECT_THAT(Pixels(out), ElementsAreArray({(0 + 7 + 13 + 20 + 2) / 4,
                                             (14 + 21 + 27 + 34 + 2) / 4}));
  auto in_place = Gradient(5, 3);
  in_place->DownscaleBy2();
  EXPECT_EQ(Pixels(*in_place), Pixels(out));

  const auto two = MakeImage(2, 1, {1, 2});
  // Tiles 2 across and 3 down, giving a 4 x 3 image.
  ASSERT_TRUE(ByteImage::Dup(*two, 2, 3, &out));
  EXPECT_EQ(out.Width(), 4);
  EXPECT_THAT(Pixels(out), ElementsAreArray({1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}));
  EXPECT_FALSE(ByteImage::Dup(*two, -1, 1, &out));

  std::vector<const ByteImage*> pyramid;
  const auto big = Gradient(9, 6);
  big->SetPower(2);
  // Level 0 is the caller's image itself; each later level halves the one before (9 x 6, 4 x 3, 2
  // x 1) and does not carry the power. The caller deletes those later levels.
  ByteImage::CreateImagePyramid(*big, 3, &pyramid);
  ASSERT_EQ(pyramid.size(), 3u);
  EXPECT_EQ(pyramid[0], big.get());
  EXPECT_EQ(pyramid[1]->Width(), 4);
  EXPECT_EQ(pyramid[2]->Width(), 2);
  EXPECT_EQ(pyramid[2]->Height(), 1);
  EXPECT_EQ(pyramid[1]->Power(), 0);
  delete pyramid[1];
  delete pyramid[2];

  // Float conversions with ties to even and clamping.
  auto image = MakeImage(4, 2, std::vector<uint8_t>(8, 7));
  const float values[] = {200.0f, -200.0f, 0.5f, 1.5f};
  ASSERT_TRUE(image->FromFloat(0, 1, 4, 1, values));
  // With power 0, FromFloat stores value + 128, rounded ties-to-even and clamped: 200 and -200
  // clamp to 255 and 0, 128.5 rounds to 128 and 129.5 to 130.
  EXPECT_THAT(Pixels(*image), ElementsAreArray({7, 7, 7, 7, 255, 0, 128, 130}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(image->FromFloat(0, 0, 1, 1, &nan));
  EXPECT_EQ(image->Data()[0], 0);
  image->SetPower(1);
  float floats[2];
  ASSERT_TRUE(image->ToFloat(2, 1, 2, 1, floats));
  // With power 1, ToFloat gives (pixel - 128) * 2: 128 gives 0 and 130 gives 4.
  EXPECT_THAT(floats, ElementsAreArray({0.0f, 4.0f}));
  const float one = 1.0f;
  ASSERT_TRUE(image->FromFloat(3, 0, 1, 1, &one));
  EXPECT_EQ(image->Data()[3], 128);  // 1 x 2^-1 + 128 = 128.5, ties to even
  int16_t shorts[2];
  ASSERT_TRUE(image->ToInt16(0, 1, 2, 1, shorts));
  // ToInt16 gives pixel - 128 regardless of the power of 1: 255 gives 127 and 0 gives -128.
  EXPECT_THAT(shorts, ElementsAreArray({127, -128}));
  // x = 3 plus width 2 runs past width 4, y = 2 is past height 2, and x is negative.
  EXPECT_FALSE(image->ToFloat(3, 0, 2, 1, floats));
  EXPECT_FALSE(image->FromFloat(0, 2, 1, 1, values));
  EXPECT_FALSE(image->ToInt16(-1, 0, 1, 1, shorts));
}

TEST(ByteImageTest, ViewsCopiesAndGrowth) {
  std::vector<uint8_t> padded = {1, 2, 0, 3, 4, 0};
  // With the third size argument wider than the width, the rows are repacked and the padding bytes
  // dropped.
  std::unique_ptr<ByteImage> copy(ByteImage::CreateImage(padded.data(), 2, 2, 3));
  ASSERT_NE(copy, nullptr);
  EXPECT_THAT(Pixels(*copy), ElementsAreArray({1, 2, 3, 4}));
  std::unique_ptr<ByteImage> view(ByteImage::CreateImage(padded.data(), 3, 2, 3));
  ASSERT_NE(view, nullptr);
  // When the third argument equals the width, the image uses the caller's buffer directly.
  EXPECT_EQ(view->Data(), padded.data());
  // A third argument smaller than the width is refused, as is a negative width.
  EXPECT_EQ(ByteImage::CreateImage(padded.data(), 3, 2, 2), nullptr);
  EXPECT_EQ(ByteImage::CreateImage(padded.data(), -1, 2, 3), nullptr);

  ResizableByteImage grown;
  grown.Resize(4, 4);
  const uint8_t* first = grown.Data();
  grown.Resize(2, 2);
  // Shrinking keeps the buffer, and DataSize stays at the 16 bytes of the 4 x 4 allocation.
  EXPECT_EQ(grown.Data(), first);
  EXPECT_EQ(grown.DataSize(), 16);
  // This Init call is refused.
  EXPECT_FALSE(grown.Init(2, 2, padded.data(), 1));

  ByteImage small(2, 2, padded.data());
  small.Resize(1, 4);
  // A plain ByteImage over 4 external bytes may take any shape of at most 4 pixels (1 x 4), but 3
  // x 2 = 6 fails the check and aborts.
  EXPECT_DEATH(small.Resize(3, 2), "width \\* height <= data_size_");
}

}  // namespace
}  // namespace byte_image_test
}  // namespace tsn
}  // namespace human_sensing
