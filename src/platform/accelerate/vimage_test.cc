/*
 * Exercises the vImage subset through gtest. Each test builds images in padded byte vectors, wraps
 * them as vImage_Buffers, and checks three things: the pixels written, that the padding is left
 * alone, and the error codes. Image owns the bytes and hands out buffer views; Numbered fills an
 * image with byte values that are easy to tell apart, so a misplaced byte shows. TurnedSource
 * gives the expected source of each rotated pixel, and Warp wraps a checked warp call.
 * Destinations mostly start filled with 0xEE (or 0xAB), so any byte an operation should have left
 * alone can be spotted afterwards.
 */
#include "platform/accelerate/vimage.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace {

using ::testing::Each;
using ::testing::ElementsAre;

// An image of `pixel_bytes`-byte pixels with `pad` spare bytes after each
// row, which every operation must leave alone.
struct Image {
  // row_bytes is width * pixel_bytes + pad, and every byte, padding included, starts as `fill`;
  // with pad 0 the rows are packed, the tightest layout the functions accept.
  Image(int width, int height, int pixel_bytes, int pad = 0, uint8_t fill = 0)
      : width(width),
        height(height),
        pixel_bytes(pixel_bytes),
        row_bytes(width * pixel_bytes + pad),
        bytes(row_bytes * height, fill) {}

  // The view aliases `bytes`: pixels written through it land in this Image, and it dangles once
  // the vector reallocates or the Image is destroyed, so the Image must outlive every view taken
  // from it.
  vImage_Buffer buffer() {
    return {bytes.data(), static_cast<vImagePixelCount>(height),
            static_cast<vImagePixelCount>(width), static_cast<size_t>(row_bytes)};
  }
  // Byte `c` of pixel (x, y), counted from the top-left with y down; vector's operator[] does no
  // bounds check.
  uint8_t& at(int x, int y, int c = 0) {
    return bytes[y * row_bytes + x * pixel_bytes + c];
  }
  // The pixels without the padding.
  std::vector<uint8_t> pixels() {
    // Concatenates the first width * pixel_bytes bytes of each row, so two images with different
    // padding compare equal when their pixels match.
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
      out.insert(out.end(), bytes.begin() + y * row_bytes,
                 bytes.begin() + y * row_bytes + width * pixel_bytes);
    }
    return out;
  }
  std::vector<uint8_t> padding() {
    // Collects the pad bytes after each row in row order; empty when pad is 0, in which case
    // Each(...) holds trivially.
    std::vector<uint8_t> out;
    for (int y = 0; y < height; ++y) {
      out.insert(out.end(), bytes.begin() + y * row_bytes + width * pixel_bytes,
                 bytes.begin() + (y + 1) * row_bytes);
    }
    return out;
  }

  int width, height, pixel_bytes, row_bytes;
  std::vector<uint8_t> bytes;
};

// Byte c of the pixel with row-major index i is i * 4 + c + 1, so while that stays under 256 every
// byte is distinct and nonzero; past it the uint8_t wraps. Example: a 3 x 2 plane reads 1, 5, 9,
// 13, 17, 21.
Image Numbered(int width, int height, int pixel_bytes, int pad = 0) {
  Image image(width, height, pixel_bytes, pad);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < pixel_bytes; ++c) image.at(x, y, c) = (y * width + x) * 4 + c + 1;
    }
  }
  return image;
}

// Where the pixel at (x, y) of a turned image comes from in a w x h source,
// for quarter turns counter-clockwise.
std::pair<int, int> TurnedSource(int quarter_turns, int x, int y, int w, int h) {
  // Inverse mapping: given a destination pixel, returns the source pixel it must hold. For one
  // turn of a 5 x 3 source, destination (0, 0) comes from (4, 0), the top-right corner, which a
  // counter-clockwise turn moves to the top-left. Counts outside 1 to 3 give the identity.
  switch (quarter_turns) {
    case 1: return {w - 1 - y, x};
    case 2: return {w - 1 - x, h - 1 - y};
    case 3: return {y, h - 1 - x};
    default: return {x, y};
  }
}

TEST(VImageTest, RotatesCounterClockwiseByQuarterTurns) {
  // Both pixel sizes and all four legal turn counts run on a 5 x 3 source, which is not square, so
  // a swapped width and height or a turn in the wrong direction cannot pass by symmetry.
  for (int pixel_bytes : {1, 4}) {
    for (int turns = 0; turns < 4; ++turns) {
      SCOPED_TRACE(testing::Message() << pixel_bytes << " bytes, " << turns << " turns");
      Image src = Numbered(5, 3, pixel_bytes, 3);
      // Odd turn counts swap width and height. The destination has 2 pad bytes against the
      // source's 3, and it starts at 0xEE, so unwritten pixels and touched padding both show.
      const bool swap = turns % 2 == 1;
      Image dest(swap ? 3 : 5, swap ? 5 : 3, pixel_bytes, 2, 0xEE);
      vImage_Buffer s = src.buffer(), d = dest.buffer();
      const Pixel_8888 background = {0, 0, 0, 0};
      // The Planar8 variant takes one background byte and the ARGB8888 variant four; quarter turns
      // use neither.
      ASSERT_EQ(pixel_bytes == 1 ? vImageRotate90_Planar8(&s, &d, turns, 0, kvImageNoFlags)
                                 : vImageRotate90_ARGB8888(&s, &d, turns, background,
                                                           kvImageNoFlags),
                kvImageNoError);
      for (int y = 0; y < dest.height; ++y) {
        for (int x = 0; x < dest.width; ++x) {
          // The source size 5 x 3 is passed, not the destination's.
          auto [sx, sy] = TurnedSource(turns, x, y, 5, 3);
          for (int c = 0; c < pixel_bytes; ++c) {
            ASSERT_EQ(dest.at(x, y, c), src.at(sx, sy, c)) << x << "," << y;
          }
        }
      }
      EXPECT_THAT(dest.padding(), Each(0xEE));
    }
  }
}

TEST(VImageTest, ReflectsAlongEitherAxis) {
  // Rows are 1, 5, 9 and 13, 17, 21, with one pad byte each.
  Image gray = Numbered(3, 2, 1, 1);
  Image out(3, 2, 1, 1, 0xEE);
  vImage_Buffer s = gray.buffer(), d = out.buffer();
  ASSERT_EQ(vImageHorizontalReflect_Planar8(&s, &d, kvImageNoFlags), kvImageNoError);
  EXPECT_THAT(out.pixels(), ElementsAre(9, 5, 1, 21, 17, 13));
  // The vertical reflect overwrites every pixel of the same destination, so the padding check
  // after it covers both calls.
  ASSERT_EQ(vImageVerticalReflect_Planar8(&s, &d, kvImageNoFlags), kvImageNoError);
  EXPECT_THAT(out.pixels(), ElementsAre(13, 17, 21, 1, 5, 9));
  EXPECT_THAT(out.padding(), Each(0xEE));

  // Whole 4-byte pixels move as units and keep their byte order: the top row holds 1..4 and 5..8,
  // the bottom row 9..12 and 13..16.
  Image rgba = Numbered(2, 2, 4, 4);
  Image out4(2, 2, 4, 4, 0xEE);
  s = rgba.buffer();
  d = out4.buffer();
  ASSERT_EQ(vImageHorizontalReflect_ARGB8888(&s, &d, kvImageNoFlags), kvImageNoError);
  EXPECT_THAT(out4.pixels(), ElementsAre(5, 6, 7, 8, 1, 2, 3, 4, 13, 14, 15, 16, 9, 10, 11, 12));
  ASSERT_EQ(vImageVerticalReflect_ARGB8888(&s, &d, kvImageNoFlags), kvImageNoError);
  EXPECT_THAT(out4.pixels(), ElementsAre(9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_THAT(out4.padding(), Each(0xEE));
}

TEST(VImageTest, ScalesByCopyingAveragingAndKeepingFlatAreasFlat) {
  for (int pixel_bytes : {1, 4}) {
    SCOPED_TRACE(pixel_bytes);
    // Runs every case through both pixel sizes; nullptr stands for the unused scratch buffer.
    auto scale = [pixel_bytes](vImage_Buffer* s, vImage_Buffer* d, vImage_Flags flags) {
      return pixel_bytes == 1 ? vImageScale_Planar8(s, d, nullptr, flags)
                              : vImageScale_ARGB8888(s, d, nullptr, flags);
    };
    // The same size: an exact copy.
    Image src = Numbered(6, 4, pixel_bytes, 2);
    // The copy has no padding while the source has 2, so only the pixels must agree;
    // kvImageEdgeExtend is accepted and changes nothing here.
    Image copy(6, 4, pixel_bytes, 0);
    vImage_Buffer s = src.buffer(), d = copy.buffer();
    ASSERT_EQ(scale(&s, &d, kvImageEdgeExtend), kvImageNoError);
    EXPECT_EQ(copy.pixels(), src.pixels());

    // Half size: each output pixel is the mean of its 2 x 2 block.
    Image blocks(4, 2, pixel_bytes);
    // The left 2 x 2 block holds 10, 20, 30 and 40, which average to 25; the right block is flat
    // 100. Channel c adds c to every value, so its expected mean shifts by c too.
    const uint8_t kBlock[2][4] = {{10, 20, 100, 100}, {30, 40, 100, 100}};
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < pixel_bytes; ++c) blocks.at(x, y, c) = kBlock[y][x] + c;
      }
    }
    Image half(2, 1, pixel_bytes);
    s = blocks.buffer();
    d = half.buffer();
    ASSERT_EQ(scale(&s, &d, kvImageNoFlags), kvImageNoError);
    for (int c = 0; c < pixel_bytes; ++c) {
      EXPECT_EQ(half.at(0, 0, c), 25 + c);
      EXPECT_EQ(half.at(1, 0, c), 100 + c);
    }

    // Twice the width: output centres fall at source positions -0.25 (the
    // edge), 0.25, 0.75 and 1.25 (the edge).
    Image pair(2, 1, pixel_bytes);
    // Pixel 0 stays 0 and pixel 1 becomes 200. Output centre i lies at source index (i + 0.5) / 2
    // - 0.5. At -0.25 the kernel clamps to index 0, giving 0. At 0.25 it gives 0.75 * 0 + 0.25 *
    // 200 = 50, and at 0.75 it gives 150. At 1.25 it clamps to index 1, giving 200.
    for (int c = 0; c < pixel_bytes; ++c) pair.at(1, 0, c) = 200;
    Image wide(4, 1, pixel_bytes);
    s = pair.buffer();
    d = wide.buffer();
    ASSERT_EQ(scale(&s, &d, kvImageEdgeExtend), kvImageNoError);
    for (int c = 0; c < pixel_bytes; ++c) {
      EXPECT_EQ(wide.at(0, 0, c), 0);
      EXPECT_EQ(wide.at(1, 0, c), 50);
      EXPECT_EQ(wide.at(2, 0, c), 150);
      EXPECT_EQ(wide.at(3, 0, c), 200);
    }

    // Upscaling a flat image keeps it flat, also at the borders.
    Image flat(3, 2, pixel_bytes, 0, 77);
    // 11 x 7 from 3 x 2 is not a whole ratio, so kernel positions fall at uneven fractions and
    // reach past both borders; weights that do not sum to one would show up as values other than
    // 77.
    Image big(11, 7, pixel_bytes);
    s = flat.buffer();
    d = big.buffer();
    ASSERT_EQ(scale(&s, &d, kvImageEdgeExtend), kvImageNoError);
    EXPECT_THAT(big.pixels(), Each(77));
  }
}

TEST(VImageTest, ScalesAWindowThatEndsAtTheLastByteOfItsBuffer) {
  // The source is exactly as large as its pixels, so a read past the window's
  // last row or column would leave the allocation.
  for (int pixel_bytes : {1, 4}) {
    // The window starts at row 10, column 20 and runs to the last row and column of a 37 x 23
    // allocation, so its final pixel ends on the allocation's final byte. Its rowBytes stays the
    // full parent row, wider than its 17 pixels.
    const int width = 37, height = 23;
    auto bytes = std::make_unique<uint8_t[]>(width * height * pixel_bytes);
    for (int i = 0; i < width * height * pixel_bytes; ++i) bytes[i] = 200;
    const int x0 = 20, y0 = 10;
    vImage_Buffer window = {bytes.get() + (y0 * width + x0) * pixel_bytes,
                            static_cast<vImagePixelCount>(height - y0),
                            static_cast<vImagePixelCount>(width - x0),
                            static_cast<size_t>(width * pixel_bytes)};
    // These sizes upscale, downscale, and keep the same size; each reaches the window's last row
    // and column. With every byte 200 any correct weighting yields 200, and a read past the
    // allocation is undefined behaviour that a memory checker such as AddressSanitizer reports.
    for (auto [w, h] : {std::pair{61, 41}, std::pair{5, 4}, std::pair{17, 13}}) {
      Image out(w, h, pixel_bytes);
      vImage_Buffer d = out.buffer();
      ASSERT_EQ(pixel_bytes == 1 ? vImageScale_Planar8(&window, &d, nullptr, kvImageNoFlags)
                                 : vImageScale_ARGB8888(&window, &d, nullptr, kvImageNoFlags),
                kvImageNoError);
      EXPECT_THAT(out.pixels(), Each(200));
    }
  }
}

TEST(VImageTest, ConvertsRgbaToRgbAndToGray) {
  Image rgba(2, 1, 4, 4);
  // Two pixels, (255, 0, 0, 255) and (255, 255, 255, 0), followed by 4 pad bytes.
  const uint8_t kPixels[] = {255, 0, 0, 255, 255, 255, 255, 0};
  std::copy(kPixels, kPixels + 8, rgba.bytes.begin());
  Image rgb(2, 1, 3, 1, 0xEE);
  vImage_Buffer s = rgba.buffer(), d = rgb.buffer();
  ASSERT_EQ(vImageConvert_RGBA8888toRGB888(&s, &d, kvImageNoFlags), kvImageNoError);
  // rgb.bytes includes its one pad byte, which is still 0xEE; the fourth byte of each source pixel
  // is dropped.
  EXPECT_THAT(rgb.bytes, ElementsAre(255, 0, 0, 255, 255, 255, 0xEE));

  // The weights 1224, 2404 and 466 sum to 4094, and the zero fourth weight ignores the last byte.
  // With divisor 4096 this is a fixed-point weighted gray of the first three bytes. s still views
  // rgba for every matrix call below.
  const int16_t kMatrix[4] = {1224, 2404, 466, 0};
  const int16_t kNoBias[4] = {0, 0, 0, 0};
  Image gray(2, 1, 1);
  d = gray.buffer();
  ASSERT_EQ(vImageMatrixMultiply_ARGB8888ToPlanar8(&s, &d, kMatrix, 4096, kNoBias, 0,
                                                   kvImageNoFlags),
            kvImageNoError);
  // 1224 * 255 / 4096 = 76.2; 4094 * 255 / 4096 = 254.9.
  EXPECT_THAT(gray.bytes, ElementsAre(76, 254));

  // Biases, then clamping at both ends.
  const int16_t kPreBias[4] = {-255, 0, 0, 0};
  // A pre-bias of -255 on byte 0 zeroes the first pixel (255 - 255) and cancels the first weight
  // in the second.
  ASSERT_EQ(vImageMatrixMultiply_ARGB8888ToPlanar8(&s, &d, kMatrix, 4096, kPreBias, 0,
                                                   kvImageNoFlags),
            kvImageNoError);
  EXPECT_THAT(gray.bytes, ElementsAre(0, 178));  // (2404 + 466) * 255 / 4096 = 178.7
  // A null pre-bias counts as zero. A post_bias of 4096 * 300 adds 300 after the division, pushing
  // both pixels past 255 so they clamp to it; -4096 * 300 drives both below 0.
  ASSERT_EQ(vImageMatrixMultiply_ARGB8888ToPlanar8(&s, &d, kMatrix, 4096, nullptr, 4096 * 300,
                                                   kvImageNoFlags),
            kvImageNoError);
  EXPECT_THAT(gray.bytes, ElementsAre(255, 255));
  ASSERT_EQ(vImageMatrixMultiply_ARGB8888ToPlanar8(&s, &d, kMatrix, 4096, nullptr, -4096 * 300,
                                                   kvImageNoFlags),
            kvImageNoError);
  EXPECT_THAT(gray.bytes, ElementsAre(0, 0));
}

TEST(VImageTest, RefusesBadArgumentsWithoutWriting) {
  Image src = Numbered(4, 3, 1);
  // dest and turned start at 0xEE and are checked at the end, which shows that every refused call
  // wrote nothing.
  Image dest(4, 3, 1, 0, 0xEE);
  Image turned(3, 4, 1, 0, 0xEE);
  vImage_Buffer s = src.buffer(), d = dest.buffer(), t = turned.buffer();
  // Width, height and rowBytes are valid but data is null.
  vImage_Buffer no_data = {nullptr, 3, 4, 4};
  vImage_Buffer empty = s;
  empty.width = 0;
  vImage_Buffer short_rows = s;
  // Rows of 3 bytes cannot hold 4 one-byte pixels.
  short_rows.rowBytes = 3;
  vImage_Buffer rgba_view = s;  // 4-byte pixels need 16-byte rows
  const int16_t kMatrix[4] = {1, 1, 1, 1};

  EXPECT_EQ(vImageScale_Planar8(nullptr, &d, nullptr, 0), kvImageNullPointerArgument);
  EXPECT_EQ(vImageScale_Planar8(&no_data, &d, nullptr, 0), kvImageNullPointerArgument);
  EXPECT_EQ(vImageScale_Planar8(&empty, &d, nullptr, 0), kvImageInvalidParameter);
  EXPECT_EQ(vImageScale_Planar8(&short_rows, &d, nullptr, 0), kvImageInvalidParameter);
  EXPECT_EQ(vImageScale_ARGB8888(&rgba_view, &d, nullptr, 0), kvImageInvalidParameter);
  // Flag value 1 is none of the defined bits.
  EXPECT_EQ(vImageScale_Planar8(&s, &d, nullptr, 1), kvImageUnknownFlagsBit);
  EXPECT_EQ(vImageRotate90_Planar8(&s, &t, 4, 0, 0), kvImageInvalidParameter);
  // One turn needs the swapped 3 x 4 size and two turns the unchanged 4 x 3 size, so each pairing
  // here is the wrong one.
  EXPECT_EQ(vImageRotate90_Planar8(&s, &d, 1, 0, 0), kvImageBufferSizeMismatch);
  EXPECT_EQ(vImageRotate90_Planar8(&s, &t, 2, 0, 0), kvImageBufferSizeMismatch);
  EXPECT_EQ(vImageHorizontalReflect_Planar8(&s, &t, 0), kvImageBufferSizeMismatch);
  EXPECT_EQ(vImageVerticalReflect_Planar8(&s, &t, 0), kvImageBufferSizeMismatch);
  EXPECT_EQ(vImageConvert_RGBA8888toRGB888(&rgba_view, &d, 0), kvImageInvalidParameter);
  EXPECT_EQ(vImageMatrixMultiply_ARGB8888ToPlanar8(&rgba_view, &d, kMatrix, 4, nullptr, 0, 0),
            kvImageInvalidParameter);
  // A valid 4-byte source of the same 4 x 3 size isolates the zero divisor; the swapped
  // destination t then isolates the size check.
  Image rgba(4, 3, 4);
  vImage_Buffer r = rgba.buffer();
  EXPECT_EQ(vImageMatrixMultiply_ARGB8888ToPlanar8(&r, &d, kMatrix, 0, nullptr, 0, 0),
            kvImageInvalidParameter);
  EXPECT_EQ(vImageMatrixMultiply_ARGB8888ToPlanar8(&r, &t, kMatrix, 4, nullptr, 0, 0),
            kvImageBufferSizeMismatch);
  EXPECT_THAT(dest.bytes, Each(0xEE));
  EXPECT_THAT(turned.bytes, Each(0xEE));
}

TEST(VImageTest, AllocatesPaddedBuffers) {
  vImage_Buffer buffer{};
  // 5 one-byte pixels need 5 bytes, padded up to 16.
  ASSERT_EQ(vImageBuffer_Init(&buffer, 3, 5, 8, kvImageNoFlags), kvImageNoError);
  EXPECT_NE(buffer.data, nullptr);
  EXPECT_EQ(buffer.height, 3u);
  EXPECT_EQ(buffer.width, 5u);
  EXPECT_EQ(buffer.rowBytes, 16u);
  // The write covers the padding of every row, so the allocation must span rowBytes * height
  // bytes.
  std::memset(buffer.data, 7, buffer.rowBytes * buffer.height);  // all of it is ours
  free(buffer.data);
  // 9 pixels of 32 bits take 36 bytes, rounded up to 48, the next multiple of 16.
  ASSERT_EQ(vImageBuffer_Init(&buffer, 2, 9, 32, kvImageNoFlags), kvImageNoError);
  EXPECT_EQ(buffer.rowBytes, 48u);
  free(buffer.data);

  // Sentinel fields that the refused calls must leave unchanged.
  vImage_Buffer untouched{nullptr, 1, 1, 1};
  EXPECT_EQ(vImageBuffer_Init(&untouched, 0, 5, 8, kvImageNoFlags), kvImageInvalidParameter);
  EXPECT_EQ(vImageBuffer_Init(&untouched, 5, 0, 8, kvImageNoFlags), kvImageInvalidParameter);
  EXPECT_EQ(vImageBuffer_Init(&untouched, 5, 5, 8, kvImageEdgeExtend), kvImageUnknownFlagsBit);
  EXPECT_EQ(untouched.data, nullptr);
  EXPECT_EQ(untouched.rowBytes, 1u);
  // A null buffer pointer is refused before anything is allocated.
  EXPECT_EQ(vImageBuffer_Init(nullptr, 5, 5, 8, kvImageNoFlags), kvImageNullPointerArgument);
}

TEST(VImageTest, SplitsRgbIntoPlanesAndInterleavesFloats) {
  // rgb is 5 x 3 with 3-byte pixels and 2 pad bytes; each plane has its own pad of 1 and starts at
  // 0xEE.
  Image rgb = Numbered(5, 3, 3, 2);
  Image planes[3] = {Image(5, 3, 1, 1, 0xEE), Image(5, 3, 1, 1, 0xEE), Image(5, 3, 1, 1, 0xEE)};
  vImage_Buffer src = rgb.buffer();
  vImage_Buffer dest[3] = {planes[0].buffer(), planes[1].buffer(), planes[2].buffer()};
  ASSERT_EQ(vImageConvert_RGB888toPlanar8(&src, &dest[0], &dest[1], &dest[2], kvImageNoFlags),
            kvImageNoError);
  for (int c = 0; c < 3; ++c) {
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) EXPECT_EQ(planes[c].at(x, y), rgb.at(x, y, c));
    }
    EXPECT_THAT(planes[c].padding(), Each(0xEE));
  }

  // Floats: minFloat + p * (maxFloat - minFloat) / 255.
  Image floats[3] = {Image(5, 3, 4, 4), Image(5, 3, 4, 4), Image(5, 3, 4, 4)};
  vImage_Buffer float_buffers[3];
  for (int c = 0; c < 3; ++c) {
    float_buffers[c] = floats[c].buffer();
    ASSERT_EQ(vImageConvert_Planar8toPlanarF(&dest[c], &float_buffers[c], 1.0f, -1.0f,
                                             kvImageNoFlags),
              kvImageNoError);
  }
  // Three spot values: 0 maps to minFloat, 51 to -1 + 51 * 2 / 255 = -0.6, and 255 to maxFloat.
  Image gray(3, 1, 1);
  gray.at(0, 0) = 0;
  gray.at(1, 0) = 51;
  gray.at(2, 0) = 255;
  Image mapped(3, 1, 4);
  vImage_Buffer gray_buffer = gray.buffer(), mapped_buffer = mapped.buffer();
  ASSERT_EQ(vImageConvert_Planar8toPlanarF(&gray_buffer, &mapped_buffer, 2.0f / 255 * 255 - 1,
                                           -1.0f, kvImageNoFlags),
            kvImageNoError);
  const float* mapped_values = reinterpret_cast<const float*>(mapped.bytes.data());
  EXPECT_EQ(mapped_values[0], -1.0f);
  EXPECT_FLOAT_EQ(mapped_values[1], -0.6f);
  EXPECT_EQ(mapped_values[2], 1.0f);

  // Each 12-byte pixel holds three floats, and 8 pad bytes follow each 60-byte row.
  Image interleaved(5, 3, 12, 8, 0xEE);
  vImage_Buffer out = interleaved.buffer();
  ASSERT_EQ(vImageConvert_PlanarFtoRGBFFF(&float_buffers[0], &float_buffers[1], &float_buffers[2],
                                          &out, kvImageNoFlags),
            kvImageNoError);
  for (int y = 0; y < 3; ++y) {
    const float* row = reinterpret_cast<const float*>(&interleaved.at(0, y));
    for (int x = 0; x < 5; ++x) {
      for (int c = 0; c < 3; ++c) {
        // Expected values are recomputed from the original RGB bytes, so this checks the split,
        // the float mapping and the interleave together.
        EXPECT_FLOAT_EQ(row[3 * x + c], -1 + rgb.at(x, y, c) * 2.0f / 255);
      }
    }
  }
  EXPECT_THAT(interleaved.padding(), Each(0xEE));

  // Sizes must agree; nothing is written otherwise.
  Image small(4, 3, 1, 0, 0xAB);
  vImage_Buffer small_buffer = small.buffer();
  EXPECT_EQ(vImageConvert_RGB888toPlanar8(&src, &dest[0], &small_buffer, &dest[2], kvImageNoFlags),
            kvImageBufferSizeMismatch);
  EXPECT_THAT(small.bytes, Each(0xAB));
}

// Warps `src` into a w x h destination; the destination's bytes.
std::vector<uint8_t> Warp(Image& src, int w, int h, const vImage_AffineTransform& transform,
                          vImage_Flags edge, uint8_t background = 0) {
  // The destination has 3 pad bytes of 0xEE that must survive. EXPECT_* is used rather than
  // ASSERT_*, because gtest's ASSERT_* macros only work in functions returning void.
  Image dest(w, h, 1, 3, 0xEE);
  vImage_Buffer s = src.buffer(), d = dest.buffer();
  EXPECT_EQ(vImageAffineWarp_Planar8(&s, &d, nullptr, &transform, background, edge),
            kvImageNoError);
  EXPECT_THAT(dest.padding(), Each(0xEE));
  return dest.pixels();
}

TEST(VImageTest, AffineWarpMapsPositionsFromTheLowerLeftCorner) {
  Image src = Numbered(5, 3, 1, 2);
  // Where every sample lands on a source pixel centre, both edge styles must agree.
  for (vImage_Flags edge : {kvImageEdgeExtend, kvImageBackgroundColorFill}) {
    // The identity maps each centre onto itself, so bilinear sampling reproduces the pixels
    // exactly.
    EXPECT_EQ(Warp(src, 5, 3, {1, 0, 0, 1, 0, 0}, edge), src.pixels());

    // A quarter turn counter-clockwise, (X, Y) -> (3 - Y, X), is the rotation.
    Image turned(3, 5, 1);
    vImage_Buffer s = src.buffer(), t = turned.buffer();
    ASSERT_EQ(vImageRotate90_Planar8(&s, &t, 1, 0, kvImageNoFlags), kvImageNoError);
    // With y up, the source's top-right centre (4.5, 2.5) maps to (0.5, 4.5), the destination's
    // top-left, which matches the counter-clockwise rotation.
    EXPECT_EQ(Warp(src, 3, 5, {0, 1, -1, 0, 3, 0}, edge), turned.pixels());
  }

  // Moving up by one pixel (y up): destination row j shows source row j + 1,
  // and the last row the edge or the background.
  const std::vector<uint8_t> up = Warp(src, 5, 3, {1, 0, 0, 1, 0, 1}, kvImageEdgeExtend);
  const std::vector<uint8_t> up_filled =
      Warp(src, 5, 3, {1, 0, 0, 1, 0, 1}, kvImageBackgroundColorFill, 9);
  // Destination row 0, with centre Y = 2.5, samples source Y = 1.5, which is source row 1. Row 2,
  // at Y = 0.5, samples Y = -0.5, one whole pixel below the source, so it is purely edge or purely
  // background.
  for (int x = 0; x < 5; ++x) {
    EXPECT_EQ(up[x], src.at(x, 1));
    EXPECT_EQ(up[10 + x], src.at(x, 2));
    EXPECT_EQ(up_filled[5 + x], src.at(x, 2));
    EXPECT_EQ(up_filled[10 + x], 9);
  }
}

TEST(VImageTest, AffineWarpSamplesBilinearly) {
  // Two pixels stretched to four: samples at source indices -0.25, 0.25,
  // 0.75 and 1.25.
  Image src(2, 1, 1);
  src.at(0, 0) = 0;
  src.at(1, 0) = 100;
  // Destination X equals 2 * source X, so centres 0.5 to 3.5 sample source indices -0.25 to 1.25.
  // With the edge style, -0.25 clamps to 0, 0.25 gives 25 and 0.75 gives 75, while 1.25 clamps to
  // 100.
  EXPECT_THAT(Warp(src, 4, 1, {2, 0, 0, 1, 0, 0}, kvImageEdgeExtend), ElementsAre(0, 25, 75, 100));
  // With a background of 200, -0.25 blends 0.25 * 200 + 0.75 * 0 = 50 and 1.25 blends 0.75 * 100 +
  // 0.25 * 200 = 125. The single row's centre maps onto itself, so no background mixes in
  // vertically.
  EXPECT_THAT(Warp(src, 4, 1, {2, 0, 0, 1, 0, 0}, kvImageBackgroundColorFill, 200),
              ElementsAre(50, 25, 75, 125));
  // Far outside: all background, or the nearest edge pixel.
  EXPECT_THAT(Warp(src, 4, 1, {1, 0, 0, 1, 1e9f, 0}, kvImageBackgroundColorFill, 200), Each(200));
  EXPECT_THAT(Warp(src, 4, 1, {1, 0, 0, 1, -1e9f, 0}, kvImageEdgeExtend), Each(100));
}

TEST(VImageTest, AffineWarpRefusesBadArgumentsWithoutWriting) {
  Image src = Numbered(5, 3, 1);
  Image dest(5, 3, 1, 0, 0xEE);
  vImage_Buffer s = src.buffer(), d = dest.buffer();
  const vImage_AffineTransform identity{1, 0, 0, 1, 0, 0};
  const float nan = std::nanf("");
  struct Case {
    vImage_AffineTransform transform;
    vImage_Flags flags;
    vImage_Error error;
  };
  // Each case differs from a valid identity call in one respect: the edge style, an unknown bit, a
  // zero determinant (1 * 4 - 2 * 2), a NaN or an infinite translation.
  for (const Case& c : std::vector<Case>{
           {identity, kvImageNoFlags, kvImageInvalidEdgeStyle},
           {identity, kvImageEdgeExtend | kvImageBackgroundColorFill, kvImageInvalidEdgeStyle},
           {identity, kvImageEdgeExtend | 2, kvImageUnknownFlagsBit},
           {{1, 2, 2, 4, 0, 0}, kvImageEdgeExtend, kvImageInvalidParameter},  // singular
           {{1, 0, 0, 1, nan, 0}, kvImageEdgeExtend, kvImageInvalidParameter},
           {{1, 0, 0, 1, 0, HUGE_VALF}, kvImageEdgeExtend, kvImageInvalidParameter},
           // The scratch size: none needed, nothing written.
           {identity, kvImageEdgeExtend | kvImageGetTempBufferSize, 0}}) {
    EXPECT_EQ(vImageAffineWarp_Planar8(&s, &d, nullptr, &c.transform, 0, c.flags), c.error);
  }
  // A null transform is refused with a valid edge style.
  EXPECT_EQ(vImageAffineWarp_Planar8(&s, &d, nullptr, nullptr, 0, kvImageEdgeExtend),
            kvImageNullPointerArgument);
  EXPECT_THAT(dest.bytes, Each(0xEE));
}

// Windows of one 8 x 8 block: a destination one row below its source
// shares bytes with it; one that starts after the source's last pixel does
// not.
TEST(VImageTest, RefusesOverlappingBuffersWithoutWriting) {
  // Byte index i holds i * 4 + 1, so the values run from 1 to 253 and are all distinct.
  Image block = Numbered(8, 8, 1);
  const std::vector<uint8_t> before = block.bytes;
  // A 4 x 4 window at the block's start with rowBytes 8; its pixels span bytes 0 to 27, the last
  // pixel being at 3 * 8 + 3.
  const vImage_Buffer source = {block.bytes.data(), 4, 4, 8};
  // Starts at byte 8, inside the source's span of 0 to 27.
  const vImage_Buffer one_row_down = {block.bytes.data() + 8, 4, 4, 8};
  // Its first pixel is the source's last pixel, byte 27, giving a one-byte overlap.
  const vImage_Buffer beside_last_pixel = {block.bytes.data() + 3 * 8 + 3, 4, 4, 8};
  using Operation = std::function<vImage_Error(const vImage_Buffer*, const vImage_Buffer*)>;
  const Operation operations[] = {
      [](const vImage_Buffer* s, const vImage_Buffer* d) {
        return vImageScale_Planar8(s, d, nullptr, kvImageNoFlags);
      },
      [](const vImage_Buffer* s, const vImage_Buffer* d) {
        return vImageRotate90_Planar8(s, d, 2, 0, kvImageNoFlags);
      },
      [](const vImage_Buffer* s, const vImage_Buffer* d) {
        return vImageHorizontalReflect_Planar8(s, d, kvImageNoFlags);
      },
      [](const vImage_Buffer* s, const vImage_Buffer* d) {
        return vImageVerticalReflect_Planar8(s, d, kvImageNoFlags);
      },
      [](const vImage_Buffer* s, const vImage_Buffer* d) {
        const vImage_AffineTransform identity = {1, 0, 0, 1, 0, 0};
        return vImageAffineWarp_Planar8(s, d, nullptr, &identity, 0, kvImageEdgeExtend);
      },
  };
  for (const Operation& operation : operations) {
    // Each operation is tried with the same buffer, both directions of the shifted pair, and the
    // one-byte overlap; the block must be unchanged after each operation's calls.
    EXPECT_EQ(operation(&source, &source), kvImageInvalidParameter);
    EXPECT_EQ(operation(&source, &one_row_down), kvImageInvalidParameter);
    EXPECT_EQ(operation(&one_row_down, &source), kvImageInvalidParameter);
    EXPECT_EQ(operation(&source, &beside_last_pixel), kvImageInvalidParameter);
    EXPECT_EQ(block.bytes, before);
  }
  // Starts at byte 28, right after the source's last pixel; its rows lie at bytes 28-31, 36-39,
  // 44-47 and 52-55, all outside the source's span.
  const vImage_Buffer after_last_pixel = {block.bytes.data() + 3 * 8 + 4, 4, 4, 8};
  EXPECT_EQ(vImageScale_Planar8(&source, &after_last_pixel, nullptr, kvImageNoFlags),
            kvImageNoError);
  // A same-size scale copies source (0, 0) into the destination's first pixel, byte 28, which is
  // block pixel (4, 3).
  EXPECT_EQ(block.at(4, 3), before[0]);
}

}  // namespace
