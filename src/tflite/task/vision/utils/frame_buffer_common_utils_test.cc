/*
 * Checks the frame-buffer helpers against worked sizes, exact refusal messages and an independent
 * pixel model of the eight EXIF orientations. The size, creator and validation tests compare the
 * code and the whole message through StatusIs, so rewording any message breaks them. The creator
 * tests read back only plane pointers, strides and metadata, so small zeroed blocks are enough,
 * since no pixel is read. The orientation tests store one image with Store, move it with Apply and
 * GetOrientParams, and compare whole images, so rotation direction, flip choice and dimension swap
 * are checked together.
 */
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace tflite {
namespace task {
namespace vision {
namespace {

using Dimension = FrameBuffer::Dimension;
using Format = FrameBuffer::Format;
using Orientation = FrameBuffer::Orientation;
using FlipType = OrientParams::FlipType;

// Matches a status only when its code and its full message both equal the expected ones; a
// substring of the message does not match.
MATCHER_P2(StatusIs, code, message, "") {
  return arg.code() == code && arg.message() == message;
}

// Each size is exact; the kGRAY case at INT_MAX x INT_MAX needs about 4.6e18 bytes, which fits
// int64_t only because the product is taken in 64 bits, while its row of INT_MAX bytes still fits
// the 32-bit stride.
TEST(BufferByteSizeTest, CountsEveryPlane) {
  struct Case {
    Dimension dimension;
    Format format;
    int64_t bytes;
  };
  // Worked YUV case: for {5, 4}, Y takes 20 bytes; cw = (5 + 1) / 2 = 3, (3 * 5) / 2 = 7 by
  // integer division, and times 2 gives 14.
  const Case kCases[] = {
      {{640, 480}, Format::kRGBA, 1228800},
      {{640, 480}, Format::kRGB, 921600},
      {{640, 480}, Format::kGRAY, 307200},
      // w * h + ((cw * (h + 1)) / 2) * 2, cw = (w + 1) / 2.
      {{4, 4}, Format::kNV21, 16 + 10},
      {{5, 3}, Format::kNV12, 15 + 12},
      {{5, 4}, Format::kYV12, 20 + 14},
      {{1, 1}, Format::kYV21, 1 + 2},
      {{640, 480}, static_cast<Format>(7), 0},
      // Large but representable: a 32-bit row stride, a 64-bit size.
      {{INT_MAX, INT_MAX}, Format::kGRAY, static_cast<int64_t>(INT_MAX) * INT_MAX},
  };
  for (const Case& c : kCases) {
    util::StatusOr<int64_t> bytes = GetBufferByteSize(c.dimension, c.format);
    ASSERT_TRUE(bytes.ok()) << bytes.status();
    EXPECT_EQ(*bytes, c.bytes) << static_cast<int>(c.format);
  }
}

TEST(BufferByteSizeTest, RefusesSizesThatAreNotPositiveOrDoNotFit) {
  EXPECT_THAT(GetBufferByteSize({0, 480}, Format::kRGB).status(),
              StatusIs(absl::StatusCode::kInvalidArgument, "Invalid input dimension: {0, 480}."));
  EXPECT_THAT(GetBufferByteSize({640, -1}, Format::kNV21).status(),
              StatusIs(absl::StatusCode::kInvalidArgument, "Invalid input dimension: {640, -1}."));
  // 4 * 600000000 bytes per row do not fit a 32-bit stride.
  EXPECT_THAT(GetBufferByteSize({600000000, 1}, Format::kRGBA).status(),
              StatusIs(absl::StatusCode::kInvalidArgument,
                       "Input dimension {600000000, 1} is too large."));
  // Only the refusal is checked for an NV21 image INT_MAX wide, not its message.
  EXPECT_FALSE(GetBufferByteSize({INT_MAX, 2}, Format::kNV21).ok());
  EXPECT_THAT(GetUvPlaneDimension({0, 0}, Format::kNV21).status(),
              StatusIs(absl::StatusCode::kInvalidArgument, "Invalid input dimension: {0, 0}."));
  // (INT_MAX + 1) / 2 would overflow in int; a result of 1 << 30 shows the chroma width is rounded
  // up without that overflow, and (5 + 1) / 2 gives 3 rows.
  util::StatusOr<Dimension> uv = GetUvPlaneDimension({INT_MAX, 5}, Format::kNV21);
  ASSERT_TRUE(uv.ok());
  EXPECT_EQ(*uv, (Dimension{1 << 30, 3}));
  // Chroma planes exist only for the YUV formats, so kRGB is refused.
  EXPECT_FALSE(GetUvPlaneDimension({4, 4}, Format::kRGB).ok());
}

TEST(CreateFromRawBufferTest, LaysOutEveryFormat) {
  // Only plane pointers and strides are compared, so 64 zero bytes serve every case, including 640
  // x 480.
  static const uint8_t kBlock[64] = {};
  struct Case {
    Format format;
    Dimension dimension;
    std::vector<std::pair<int, FrameBuffer::Stride>> planes;  // offset, stride
  };
  // For 5 x 3, cw = 3 and ch = 2, so each chroma plane takes 6 bytes: the second starts at 15, the
  // third at 21. Planes come back in memory order for both planar formats, so offsets match though
  // plane 1 is V for kYV12 and U for kYV21. kNV12 and kNV21 yield one plane with the Y stride.
  const Case kCases[] = {
      {Format::kRGBA, {640, 480}, {{0, {2560, 4}}}},
      {Format::kRGB, {5, 3}, {{0, {15, 3}}}},
      {Format::kGRAY, {5, 3}, {{0, {5, 1}}}},
      {Format::kNV12, {5, 3}, {{0, {5, 1}}}},
      {Format::kNV21, {5, 3}, {{0, {5, 1}}}},
      // Y (15 bytes), then V and U of 3 x 2 each for kYV12, U and V for kYV21.
      {Format::kYV12, {5, 3}, {{0, {5, 1}}, {15, {3, 1}}, {21, {3, 1}}}},
      {Format::kYV21, {5, 3}, {{0, {5, 1}}, {15, {3, 1}}, {21, {3, 1}}}},
  };
  // An orientation and a time other than the defaults show that both are passed through to the
  // buffer.
  const absl::Time time = absl::FromUnixSeconds(7);
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.format));
    util::StatusOr<std::unique_ptr<FrameBuffer>> buffer =
        CreateFromRawBuffer(kBlock, c.dimension, c.format, Orientation::kRightBottom, time);
    ASSERT_TRUE(buffer.ok()) << buffer.status();
    const FrameBuffer& b = **buffer;
    EXPECT_EQ(b.format(), c.format);
    EXPECT_EQ(b.dimension(), c.dimension);
    EXPECT_EQ(b.orientation(), Orientation::kRightBottom);
    EXPECT_EQ(b.timestamp(), time);
    ASSERT_EQ(b.plane_count(), static_cast<int>(c.planes.size()));
    for (int i = 0; i < b.plane_count(); ++i) {
      // Planes are compared as pointers into kBlock, so a plane starting at the wrong byte fails
      // even when its stride is right.
      EXPECT_EQ(b.plane(i).buffer, kBlock + c.planes[i].first) << i;
      EXPECT_EQ(b.plane(i).stride, c.planes[i].second) << i;
    }
  }
}

TEST(CreateFromRawBufferTest, RefusesBadSizesAndFormats) {
  static const uint8_t kBlock[4] = {};
  // The size check applies to every format, planar YUV, interleaved YUV and packed alike.
  EXPECT_THAT(CreateFromRawBuffer(kBlock, {0, 3}, Format::kYV12).status(),
              StatusIs(absl::StatusCode::kInvalidArgument, "Invalid input dimension: {0, 3}."));
  EXPECT_THAT(CreateFromRawBuffer(kBlock, {4, -2}, Format::kRGBA).status(),
              StatusIs(absl::StatusCode::kInvalidArgument, "Invalid input dimension: {4, -2}."));
  EXPECT_THAT(CreateFromRawBuffer(kBlock, {0, 2}, Format::kNV21).status(),
              StatusIs(absl::StatusCode::kInvalidArgument, "Invalid input dimension: {0, 2}."));
  // 1073741823 * 3 bytes per row exceeds INT_MAX, so the packed RGB creator refuses the size.
  EXPECT_THAT(CreateFromRgbRawBuffer(kBlock, {INT_MAX / 2, 1}).status(),
              StatusIs(absl::StatusCode::kInvalidArgument,
                       "Input dimension {1073741823, 1} is too large."));
  // An unknown format is INTERNAL here, not INVALID_ARGUMENT, and the message carries its integer
  // value.
  EXPECT_THAT(CreateFromRawBuffer(kBlock, {1, 1}, static_cast<Format>(7)).status(),
              StatusIs(absl::StatusCode::kInternal, "Format 7 is not supported."));
}

TEST(CreateFromYuvRawBufferTest, OrdersThePlanesByFormat) {
  static const uint8_t kY[1] = {}, kU[1] = {}, kV[1] = {};
  // Every YUV format gets three planes here, even the kNV ones that CreateFromRawBuffer gives one
  // plane; Y takes pixel stride 1 and the chroma planes share the given row and pixel strides.
  for (Format format : {Format::kNV12, Format::kNV21, Format::kYV12, Format::kYV21}) {
    util::StatusOr<std::unique_ptr<FrameBuffer>> buffer =
        CreateFromYuvRawBuffer(kY, kU, kV, format, {2, 2}, 8, 6, 2);
    ASSERT_TRUE(buffer.ok());
    // kNV21 and kYV12 put V before U; kNV12 and kYV21 keep U first.
    const bool v_first = format == Format::kNV21 || format == Format::kYV12;
    ASSERT_EQ((*buffer)->plane_count(), 3);
    EXPECT_EQ((*buffer)->plane(0).buffer, kY);
    EXPECT_EQ((*buffer)->plane(0).stride, (FrameBuffer::Stride{8, 1}));
    EXPECT_EQ((*buffer)->plane(1).buffer, v_first ? kV : kU);
    EXPECT_EQ((*buffer)->plane(2).buffer, v_first ? kU : kV);
    EXPECT_EQ((*buffer)->plane(2).stride, (FrameBuffer::Stride{6, 2}));
  }
  // The message carries the format's integer value, here for kRGB.
  EXPECT_THAT(CreateFromYuvRawBuffer(kY, kU, kV, Format::kRGB, {2, 2}, 8, 6, 2).status(),
              StatusIs(absl::StatusCode::kInvalidArgument, "Input format '1' is not supported."));
}

class ValidationTest : public ::testing::Test {
 protected:
  // With no planes given, one plane is made whose rows take width * pixel bytes and whose pixel
  // stride is the pixel's size: 4 for kRGBA, 3 for kRGB, 1 for every other format, YUV included.
  FrameBuffer Make(Format format, Dimension dimension,
                   std::vector<FrameBuffer::Plane> planes = {}) {
    if (planes.empty()) {
      const int pixel = format == Format::kRGBA ? 4 : format == Format::kRGB ? 3 : 1;
      planes = {{pixels_, {dimension.width * pixel, pixel}}};
    }
    return FrameBuffer(std::move(planes), dimension, format, Orientation::kTopLeft,
                       absl::UnixEpoch());
  }

  // Every plane points here; the cases only need a non-null pointer.
  uint8_t pixels_[16] = {};
};

// Resize accepts the same format or kRGBA into kRGB only, so nv21 into yv12 is refused, while
// crop, which needs only compatible formats, accepts the same pair.
TEST_F(ValidationTest, GivesEachRefusalItsReason) {
  const FrameBuffer rgba = Make(Format::kRGBA, {4, 2});
  const FrameBuffer rgb = Make(Format::kRGB, {4, 2});
  // 4 x 2 turned a quarter, the output size that a 90 or 270 degree rotation accepts.
  const FrameBuffer rgb_turned = Make(Format::kRGB, {2, 4});
  const FrameBuffer gray = Make(Format::kGRAY, {4, 2});
  const FrameBuffer nv21 = Make(Format::kNV21, {4, 2});
  const FrameBuffer yv12 = Make(Format::kYV12, {4, 2});
  const std::string kFormats = "Input and output buffer formats must match.";
  const std::string kCrop = "Invalid crop coordinates.";
  // Given for 0, 360 and 45 alike; only 90, 180 and 270 pass.
  const std::string kAngle = "Rotation angle must be between 0 and 360, in multiples of 90 degrees.";
  struct Case {
    const char* name;
    util::Status status;
    absl::StatusCode code;  // kOk: no refusal
    std::string message;
  };
  // Crop corners are inclusive: on the 4 x 2 rgb buffer x1 = 3 and y1 = 1 are the last column and
  // row, so x1 = 4 or y1 = 2 is refused, as are x0 > x1 and a negative x0. All statuses are
  // computed while kCases is built; the loop below only compares them.
  const Case kCases[] = {
      {"resize rgba to rgb", ValidateResizeBufferInputs(rgba, rgb), absl::StatusCode::kOk, ""},
      {"resize rgb to rgba", ValidateResizeBufferInputs(rgb, rgba),
       absl::StatusCode::kInvalidArgument, kFormats},
      {"resize nv21 to yv12", ValidateResizeBufferInputs(nv21, yv12),
       absl::StatusCode::kInvalidArgument, kFormats},
      {"crop inside", ValidateCropBufferInputs(rgb, rgba, 1, 0, 3, 1), absl::StatusCode::kOk, ""},
      {"crop across yuv", ValidateCropBufferInputs(nv21, yv12, 0, 0, 3, 1),
       absl::StatusCode::kOk, ""},
      {"crop gray into rgb", ValidateCropBufferInputs(gray, rgb, 0, 0, 1, 1),
       absl::StatusCode::kInvalidArgument, kFormats},
      {"crop past the right", ValidateCropBufferInputs(rgb, rgb, 0, 0, 4, 1),
       absl::StatusCode::kInvalidArgument, kCrop},
      {"crop past the bottom", ValidateCropBufferInputs(rgb, rgb, 0, 0, 3, 2),
       absl::StatusCode::kInvalidArgument, kCrop},
      {"crop reversed", ValidateCropBufferInputs(rgb, rgb, 2, 0, 1, 1),
       absl::StatusCode::kInvalidArgument, kCrop},
      {"crop negative", ValidateCropBufferInputs(rgb, rgb, -1, 0, 1, 1),
       absl::StatusCode::kInvalidArgument, kCrop},
      {"rotate 90", ValidateRotateBufferInputs(rgb, rgb_turned, 90), absl::StatusCode::kOk, ""},
      {"rotate 180", ValidateRotateBufferInputs(rgb, rgb, 180), absl::StatusCode::kOk, ""},
      {"rotate 0", ValidateRotateBufferInputs(rgb, rgb, 0), absl::StatusCode::kInvalidArgument,
       kAngle},
      {"rotate 360", ValidateRotateBufferInputs(rgb, rgb, 360),
       absl::StatusCode::kInvalidArgument, kAngle},
      {"rotate 45", ValidateRotateBufferInputs(rgb, rgb, 45), absl::StatusCode::kInvalidArgument,
       kAngle},
      {"rotate 270 unturned", ValidateRotateBufferInputs(rgb, rgb, 270),
       absl::StatusCode::kInvalidArgument, "Output buffer has invalid dimensions for rotation."},
      {"flip sizes", ValidateFlipBufferInputs(rgb, rgb_turned),
       absl::StatusCode::kInvalidArgument, "Input and output buffers must have the same dimensions."},
      {"convert equal", ValidateConvertFormats(Format::kRGB, Format::kRGB),
       absl::StatusCode::kInvalidArgument, "Formats must be different."},
      {"convert gray", ValidateConvertFormats(Format::kGRAY, Format::kRGB),
       absl::StatusCode::kInvalidArgument, "Grayscale format does not convert to other formats."},
      {"convert rgb to rgba", ValidateConvertFormats(Format::kRGB, Format::kRGBA),
       absl::StatusCode::kInvalidArgument, "RGB format does not convert to RGBA"},
      {"convert nv21 to rgba", ValidateConvertFormats(Format::kNV21, Format::kRGBA),
       absl::StatusCode::kOk, ""},
      {"convert no format", ValidateConvertFormats(static_cast<Format>(7), Format::kRGB),
       absl::StatusCode::kInternal, "Unsupported buffer format: 7."},
      {"two planes of rgb", ValidateBufferFormat(Make(Format::kRGB, {4, 2},
                                                      {{pixels_, {12, 3}}, {pixels_, {12, 3}}})),
       absl::StatusCode::kInvalidArgument, "Plane count must be 1 for grayscale and RGB[a] buffers."},
      {"rgba pixel stride 3", ValidateBufferFormat(Make(Format::kRGBA, {4, 2},
                                                        {{pixels_, {16, 3}}})),
       absl::StatusCode::kInvalidArgument, "Invalid stride information."},
      {"short gray rows", ValidateBufferFormat(Make(Format::kGRAY, {4, 2}, {{pixels_, {3, 1}}})),
       absl::StatusCode::kInvalidArgument, "Invalid stride information."},
      {"gray without pixels", ValidateBufferFormat(Make(Format::kGRAY, {4, 2},
                                                        {{nullptr, {4, 1}}})),
       absl::StatusCode::kInvalidArgument, "Invalid stride information."},
      {"yuv without planes", ValidateBufferPlaneMetadata(
                                 FrameBuffer({}, {4, 2}, Format::kNV21, Orientation::kTopLeft,
                                             absl::UnixEpoch())),
       absl::StatusCode::kInvalidArgument, "Plane count must be at least 1."},
      {"empty gray", ValidateBufferFormat(Make(Format::kGRAY, {0, 2})),
       absl::StatusCode::kInvalidArgument, "Invalid input dimension: {0, 2}."},
      {"no format", ValidateBufferFormat(Make(static_cast<Format>(9), {4, 2})),
       absl::StatusCode::kInternal, "Unsupported buffer format: 9."},
  };
  // The plane checks share one message, "Invalid stride information.", for a wrong pixel stride,
  // short rows and a null pixel pointer, so those cases differ only in metadata; "empty gray"
  // shows the size is checked first, since its row stride of 0 would fail the stride rule too.
  for (const Case& c : kCases) {
    // Cases expecting kOk also need an empty message.
    EXPECT_EQ(c.status.code(), c.code) << c.name << ": " << c.status;
    EXPECT_EQ(c.status.message(), c.message) << c.name;
  }
}

// An independent model of the EXIF orientations: a stored image and its
// upright form, both as rows of pixel values.
using Image = std::vector<std::vector<int>>;

// Each pixel gets a distinct value, y * width + x, so any misplaced pixel changes the comparison.
Image Upright(int width, int height) {
  Image image(height, std::vector<int>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) image[y][x] = y * width + x;
  }
  return image;
}

// The image stored in `orientation` whose upright form is `upright`: stored
// column c of row r shows at the place in the upright image where the
// orientation puts row 0 and column 0 (for example, 6: row 0 at the right,
// column 0 at the top).
Image Store(const Image& upright, int orientation) {
  const int w = upright[0].size(), h = upright.size();
  // Orientations 5 to 8 are transposed: the stored image is h wide and w tall.
  const bool transposed = orientation >= 5;
  const int sw = transposed ? h : w, sh = transposed ? w : h;
  Image stored(sh, std::vector<int>(sw));
  for (int r = 0; r < sh; ++r) {
    for (int c = 0; c < sw; ++c) {
      int x = 0, y = 0;
      switch (orientation) {
        // Orientation 3 on a 3 x 2 image, for example, stores upright[1][2] at row 0, column 0.
        case 1: x = c, y = r; break;
        case 2: x = w - 1 - c, y = r; break;
        case 3: x = w - 1 - c, y = h - 1 - r; break;
        case 4: x = c, y = h - 1 - r; break;
        // 5 is a pure transpose; 6, 7 and 8 add the reversals of 2, 3 and 4 on top of it.
        case 5: x = r, y = c; break;
        case 6: x = w - 1 - r, y = c; break;
        case 7: x = w - 1 - r, y = h - 1 - c; break;
        case 8: x = r, y = h - 1 - c; break;
      }
      stored[r][c] = upright[y][x];
    }
  }
  return stored;
}

// `image` turned counter-clockwise by `angle`, then flipped.
Image Apply(const Image& image, const OrientParams& params) {
  Image out = image;
  // Each pass turns a quarter, so 270 takes three passes; width and height are read again each
  // pass because every quarter turn swaps them.
  for (int turn = 0; turn < params.rotation_angle_deg / 90; ++turn) {
    const int w = out[0].size(), h = out.size();
    Image turned(w, std::vector<int>(h));
    // Counter-clockwise: the right column becomes the top row.
    for (int y = 0; y < w; ++y) {
      // On a 3 x 2 image, turned row 0 is out[0][2], out[1][2]: the old right column read top to
      // bottom.
      for (int x = 0; x < h; ++x) turned[y][x] = out[x][w - 1 - y];
    }
    out = turned;
  }
  // An empty flip compares unequal to both types, so no flip is applied.
  if (params.flip == FlipType::kHorizontal) {
    for (auto& row : out) std::reverse(row.begin(), row.end());
  } else if (params.flip == FlipType::kVertical) {
    std::reverse(out.begin(), out.end());
  }
  return out;
}

TEST(OrientationTest, ParamsTakeEveryOrientationToEveryOther) {
  // 3 x 2 is not square, so a wrong dimension swap changes the image's shape and fails the
  // comparison.
  const Image upright = Upright(3, 2);
  for (int from = 1; from <= 8; ++from) {
    for (int to = 1; to <= 8; ++to) {
      const OrientParams params =
          GetOrientParams(static_cast<Orientation>(from), static_cast<Orientation>(to));
      EXPECT_EQ(Apply(Store(upright, from), params), Store(upright, to))
          << from << " -> " << to << ": " << params.rotation_angle_deg;
      // A swap is needed exactly when one side is transposed (5 to 8) and the other is not.
      EXPECT_EQ(RequireDimensionSwap(static_cast<Orientation>(from), static_cast<Orientation>(to)),
                (from >= 5) != (to >= 5));
    }
  }
}

TEST(OrientationTest, PrefersAFlipAloneThenAVerticalFlip) {
  struct Case {
    int from, to, angle;
    absl::optional<FlipType> flip;
  };
  // For 5 -> 1, a quarter turn counter-clockwise plus a vertical flip undoes the transpose; 270
  // plus a horizontal flip would as well, and the vertical one is chosen. 2 -> 1 and 4 -> 1 need a
  // flip alone, so no rotation is taken.
  const Case kCases[] = {
      {6, 1, 270, absl::nullopt}, {8, 1, 90, absl::nullopt}, {1, 6, 90, absl::nullopt},
      {3, 1, 180, absl::nullopt}, {2, 1, 0, FlipType::kHorizontal},
      {4, 1, 0, FlipType::kVertical}, {5, 1, 90, FlipType::kVertical},
      {7, 1, 270, FlipType::kVertical}, {1, 7, 270, FlipType::kVertical},
      {0, 1, 0, absl::nullopt},  // outside 1 to 8: taken as upright
  };
  for (const Case& c : kCases) {
    const OrientParams params =
        GetOrientParams(static_cast<Orientation>(c.from), static_cast<Orientation>(c.to));
    EXPECT_EQ(params.rotation_angle_deg, c.angle) << c.from << " -> " << c.to;
    EXPECT_EQ(params.flip, c.flip) << c.from << " -> " << c.to;
  }
}

TEST(OrientationTest, BoxesFollowTheirPixels) {
  // Mark a box in the upright image, store it in both orientations, and
  // compare the box the function gives with the marked pixels' extent.
  const int w = 7, h = 4;
  // The marks cover columns 1 to 3 and rows 1 to 2, six pixels in all.
  Image upright(h, std::vector<int>(w, 0));
  for (int y = 1; y < 3; ++y) {
    for (int x = 1; x < 4; ++x) upright[y][x] = 1;
  }
  for (int from = 1; from <= 8; ++from) {
    const Image source = Store(upright, from);
    BoundingBox box;
    // The marks form a rectangle, so the last marked pixel in scan order lies in its right column,
    // and x1 = x ends at the right edge.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < static_cast<int>(source.size()); ++y) {
      for (int x = 0; x < static_cast<int>(source[0].size()); ++x) {
        if (source[y][x]) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = x, y1 = std::max(y1, y);
      }
    }
    box.set_origin_x(x0);
    box.set_origin_y(y0);
    box.set_width(x1 - x0 + 1);
    box.set_height(y1 - y0 + 1);
    for (int to = 1; to <= 8; ++to) {
      const Image target = Store(upright, to);
      // The dimension passed is the stored source's, columns then rows, so for 5 to 8 it is
      // swapped relative to the upright image.
      const BoundingBox moved = OrientBoundingBox(
          box, static_cast<Orientation>(from), static_cast<Orientation>(to),
          {static_cast<int>(source[0].size()), static_cast<int>(source.size())});
      int marked = 0;
      for (int y = 0; y < static_cast<int>(target.size()); ++y) {
        for (int x = 0; x < static_cast<int>(target[0].size()); ++x) {
          const bool inside = x >= moved.origin_x() && x < moved.origin_x() + moved.width() &&
                              y >= moved.origin_y() && y < moved.origin_y() + moved.height();
          EXPECT_EQ(target[y][x] == 1, inside) << from << " -> " << to << " at " << x << "," << y;
          marked += target[y][x];
        }
      }
      // The per-pixel check sees only pixels inside the target, so this count also refuses a box
      // reaching past the image: its area must equal the six marked pixels.
      EXPECT_EQ(marked, moved.width() * moved.height());
    }
  }
}

}  // namespace
}  // namespace vision
}  // namespace task
}  // namespace tflite
