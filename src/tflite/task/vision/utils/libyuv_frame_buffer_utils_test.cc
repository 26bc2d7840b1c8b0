/*
 * Checks the libyuv backend against reference results computed on logical planes (matrices of
 * ints). MakePlanes builds deterministic content, Pack and Unpack translate between logical planes
 * and the packed block CreateFromRawBuffer reads, and Buffer keeps a block alive under its frame
 * buffer. Geometry and crops must match exactly, while scaling and colour are checked against
 * known values or the standard formulas within tolerances. A guarded page catches reads past the
 * source, and a refusal test checks that rejected calls leave their 0xEE-filled outputs untouched.
 */
#include "tflite/task/vision/utils/libyuv_frame_buffer_utils.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "tflite/task/vision/utils/frame_buffer_common_utils.h"

namespace tflite {
namespace task {
namespace vision {
namespace {

using ::testing::Each;
using Dimension = FrameBuffer::Dimension;
using Format = FrameBuffer::Format;

// An image as logical planes: one per channel for gray, RGB and RGBA; Y, U
// and V (half size, rounded up) for the YUV formats.
using Plane = std::vector<std::vector<int>>;
using Planes = std::vector<Plane>;

// Relies on the YUV formats lying contiguously in the enum from kNV12 to kYV21.
bool IsYuv(Format f) { return f >= Format::kNV12 && f <= Format::kYV21; }
int Channels(Format f) { return f == Format::kRGBA ? 4 : f == Format::kRGB ? 3 : 1; }

// Values stay in 0..250, so they fit a byte, and differ from neighbours. For example, seed 1 at
// width 6 gives 37 at (0, 0), 40 at (1, 0) and 43 at (0, 1); the seed keeps planes apart.
Plane MakePlane(int width, int height, int seed) {
  Plane plane(height, std::vector<int>(width));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) plane[y][x] = (seed * 37 + y * width + x * 3) % 251;
  }
  return plane;
}

// Luma uses seed 1 and chroma seeds 2 and 3; packed formats seed channel c with c, so channel 0 is
// seeded 0.
Planes MakePlanes(Format format, Dimension d) {
  Planes planes;
  if (IsYuv(format)) {
    planes.push_back(MakePlane(d.width, d.height, 1));
    planes.push_back(MakePlane((d.width + 1) / 2, (d.height + 1) / 2, 2));
    planes.push_back(MakePlane((d.width + 1) / 2, (d.height + 1) / 2, 3));
  } else {
    for (int c = 0; c < Channels(format); ++c) planes.push_back(MakePlane(d.width, d.height, c));
  }
  return planes;
}

// The packed block of `planes` in `format`, laid out as CreateFromRawBuffer
// reads it: interleaved channels; or Y, then U and V pairs (kNV12), V and U
// pairs (kNV21), a V then a U plane (kYV12), a U then a V plane (kYV21).
std::vector<uint8_t> Pack(const Planes& planes, Format format) {
  // Rows are packed with no padding, and chroma planes take their size from planes[1].
  std::vector<uint8_t> block;
  if (!IsYuv(format)) {
    for (size_t y = 0; y < planes[0].size(); ++y) {
      for (size_t x = 0; x < planes[0][0].size(); ++x) {
        for (const Plane& p : planes) block.push_back(p[y][x]);
      }
    }
    return block;
  }
  for (const auto& row : planes[0]) block.insert(block.end(), row.begin(), row.end());
  const Plane& u = planes[1];
  const Plane& v = planes[2];
  if (format == Format::kNV12 || format == Format::kNV21) {
    const bool u_first = format == Format::kNV12;
    for (size_t y = 0; y < u.size(); ++y) {
      for (size_t x = 0; x < u[0].size(); ++x) {
        block.push_back(u_first ? u[y][x] : v[y][x]);
        block.push_back(u_first ? v[y][x] : u[y][x]);
      }
    }
  } else {
    // Chooses the plane order of the planar formats: U first for kYV21, V first for kYV12.
    for (const Plane* p : format == Format::kYV21 ? std::vector{&u, &v} : std::vector{&v, &u}) {
      for (const auto& row : *p) block.insert(block.end(), row.begin(), row.end());
    }
  }
  return block;
}

// Starts from MakePlanes only for the shapes; every value is then overwritten from `block`, in the
// order Pack wrote it.
Planes Unpack(const std::vector<uint8_t>& block, Format format, Dimension d) {
  Planes planes = MakePlanes(format, d);
  size_t at = 0;
  auto read = [&](Plane& plane) {
    for (auto& row : plane) {
      for (int& value : row) value = block[at++];
    }
  };
  if (!IsYuv(format)) {
    for (int y = 0; y < d.height; ++y) {
      for (int x = 0; x < d.width; ++x) {
        for (Plane& p : planes) p[y][x] = block[at++];
      }
    }
    return planes;
  }
  read(planes[0]);
  Plane& u = planes[1];
  Plane& v = planes[2];
  switch (format) {
    case Format::kNV12:
    case Format::kNV21:
      for (size_t y = 0; y < u.size(); ++y) {
        for (size_t x = 0; x < u[0].size(); ++x) {
          int& first = format == Format::kNV12 ? u[y][x] : v[y][x];
          int& second = format == Format::kNV12 ? v[y][x] : u[y][x];
          first = block[at++];
          second = block[at++];
        }
      }
      break;
    case Format::kYV12:
      read(v);
      read(u);
      break;
    default:
      read(u);
      read(v);
      break;
  }
  return planes;
}

// Reference geometry, plane by plane.
Plane TurnCounterClockwise(const Plane& p) {
  // Output row y is source column w - 1 - y read top to bottom. For example, on a 6 x 4 plane,
  // out[0][0] = p[0][5], the top-right value.
  const int w = p[0].size(), h = p.size();
  Plane out(w, std::vector<int>(h));
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < h; ++x) out[y][x] = p[x][w - 1 - y];
  }
  return out;
}
Plane MirrorLeftRight(Plane p) {
  for (auto& row : p) std::reverse(row.begin(), row.end());
  return p;
}
Plane MirrorTopBottom(Plane p) {
  std::reverse(p.begin(), p.end());
  return p;
}
// Copies the w x h window whose top-left corner is (x0, y0).
Plane Window(const Plane& p, int x0, int y0, int w, int h) {
  Plane out(h, std::vector<int>(w));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) out[y][x] = p[y0 + y][x0 + x];
  }
  return out;
}
// Applies the same geometry to every plane, so the expected chroma turns and mirrors with the luma
// at its own size.
Planes ForEachPlane(const Planes& planes, const std::function<Plane(const Plane&)>& f) {
  Planes out;
  for (const Plane& p : planes) out.push_back(f(p));
  return out;
}

// A frame buffer over a packed block it keeps alive.
struct Buffer {
  // `bytes` is declared before `frame`, so it is built first and `frame` points into its data;
  // reordering the members would leave `frame` dangling.
  Buffer(Format format, Dimension dimension, std::vector<uint8_t> block)
      : bytes(std::move(block)),
        frame(*CreateFromRawBuffer(bytes.data(), dimension, format)) {}
  // The 0xEE fill shows which bytes an operation left unwritten.
  Buffer(Format format, Dimension dimension)
      : Buffer(format, dimension,
               std::vector<uint8_t>(*GetBufferByteSize(dimension, format), 0xEE)) {}

  // Reads the current bytes back as logical planes in the frame's own format.
  Planes planes() const { return Unpack(bytes, frame->format(), frame->dimension()); }

  std::vector<uint8_t> bytes;
  std::unique_ptr<FrameBuffer> frame;
};

const Format kAllFormats[] = {Format::kGRAY, Format::kRGB,  Format::kRGBA, Format::kNV12,
                              Format::kNV21, Format::kYV12, Format::kYV21};

// 6 x 4 keeps every chroma sample whole (3 x 2), so turned chroma equals turned logical planes
// exactly. The output has the same format, so kRGB takes the packed path and every other format
// goes through the planes.
TEST(LibyuvFrameBufferUtilsTest, TurnsAndMirrorsEveryFormatExactly) {
  LibyuvFrameBufferUtils utils;
  const Dimension size = {6, 4};
  for (Format format : kAllFormats) {
    SCOPED_TRACE(static_cast<int>(format));
    const Planes input = MakePlanes(format, size);
    const Buffer source(format, size, Pack(input, format));
    struct Case {
      int angle;  // 0 for the flips
      int flip;   // 1 left-right, 2 top-bottom
    };
    for (const Case& c : {Case{90, 0}, Case{180, 0}, Case{270, 0}, Case{0, 1}, Case{0, 2}}) {
      Planes expected = input;
      for (int turn = 0; turn < c.angle / 90; ++turn) {
        expected = ForEachPlane(expected, TurnCounterClockwise);
      }
      if (c.flip == 1) expected = ForEachPlane(expected, MirrorLeftRight);
      if (c.flip == 2) expected = ForEachPlane(expected, MirrorTopBottom);
      // Quarter turns swap the output's width and height.
      Buffer output(format, c.angle % 180 == 90 ? size.Swapped() : size);
      util::Status status = c.angle != 0 ? utils.Rotate(*source.frame, c.angle, output.frame.get())
                            : c.flip == 1 ? utils.FlipHorizontally(*source.frame, output.frame.get())
                                          : utils.FlipVertically(*source.frame, output.frame.get());
      ASSERT_TRUE(status.ok()) << status;
      EXPECT_EQ(output.planes(), expected) << c.angle << " " << c.flip;
    }
  }
}

// The 4 x 2 window is cropped into a 4 x 2 output, so the scaling is a plain copy and exact
// equality applies across formats.
TEST(LibyuvFrameBufferUtilsTest, CropsWindowsAcrossCompatibleFormats) {
  LibyuvFrameBufferUtils utils;
  const Dimension size = {8, 6};
  struct Case {
    Format from, to;
  };
  const Case kCases[] = {{Format::kGRAY, Format::kGRAY}, {Format::kRGB, Format::kRGB},
                         {Format::kRGBA, Format::kRGBA}, {Format::kNV21, Format::kNV21},
                         {Format::kNV21, Format::kYV12}, {Format::kYV21, Format::kNV12},
                         {Format::kRGBA, Format::kRGB},  {Format::kRGB, Format::kRGBA}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.from) * 10 + static_cast<int>(c.to));
    const Planes input = MakePlanes(c.from, size);
    const Buffer source(c.from, size, Pack(input, c.from));
    // The window (2, 4) to (5, 5) at its own size: a copy.
    Buffer output(c.to, {4, 2});
    ASSERT_TRUE(utils.Crop(*source.frame, 2, 4, 5, 5, output.frame.get()).ok());
    Planes expected;
    for (size_t i = 0; i < input.size(); ++i) {
      // Chroma windows start at (2 / 2, 4 / 2) = (1, 2) and are 2 x 1, as ReadPlanes halves the
      // origin and rounds up the size.
      expected.push_back(i == 0 || !IsYuv(c.from) ? Window(input[i], 2, 4, 4, 2)
                                                  : Window(input[i], 1, 2, 2, 1));
    }
    // kRGBA into kRGB drops plane 3; kRGB into kRGBA gains an alpha plane of 255.
    if (c.to == Format::kRGB) expected.resize(3);
    if (c.to == Format::kRGBA && c.from == Format::kRGB) {
      expected.push_back(Plane(2, std::vector<int>(4, 255)));
    }
    EXPECT_EQ(output.planes(), expected);
  }
}

TEST(LibyuvFrameBufferUtilsTest, ScalesChannelsAlikeWithoutDrift) {
  LibyuvFrameBufferUtils utils;
  for (Format format : {Format::kGRAY, Format::kRGB, Format::kRGBA, Format::kNV21}) {
    SCOPED_TRACE(static_cast<int>(format));
    // 2 x 2 blocks of one value per channel halve to that value; flat planes
    // stay flat when enlarged.
    Planes input = MakePlanes(format, {8, 4});
    for (size_t c = 0; c < input.size(); ++c) {
      for (size_t y = 0; y < input[c].size(); ++y) {
        for (size_t x = 0; x < input[c][0].size(); ++x) {
          // Luma is 10 * (block column + 1) + 50 * block row over 2 x 2 blocks, so the halves
          // expected below are 10..40 and 60..90. Every other plane is flat at 20 + 40c: 60, 100
          // and 140.
          input[c][y][x] = c == 0 ? 10 * (x / 2 + 1) + 50 * (y / 2) : 20 + 40 * c;
        }
      }
    }
    const Buffer source(format, {8, 4}, Pack(input, format));
    Buffer half(format, {4, 2});
    ASSERT_TRUE(utils.Resize(*source.frame, half.frame.get()).ok());
    const Planes halved = half.planes();
    EXPECT_EQ(halved[0], (Plane{{10, 20, 30, 40}, {60, 70, 80, 90}}));
    for (size_t c = 1; c < halved.size(); ++c) EXPECT_THAT(halved[c], Each(Each(20 + 40 * c)));

    // The odd size 13 x 9 gives uneven scale factors, which a flat plane must survive unchanged;
    // luma is not checked here.
    Buffer big(format, {13, 9});
    ASSERT_TRUE(utils.Resize(*half.frame, big.frame.get()).ok());
    const Planes enlarged = big.planes();
    for (size_t c = 1; c < enlarged.size(); ++c) {
      EXPECT_THAT(enlarged[c], Each(Each(20 + 40 * c)));
    }
  }
}

// `size` bytes that end where an unreadable page begins, so that reading
// one byte past them stops the test.
class GuardedBlock {
 public:
  // Rounds `size` up to whole pages, adds one page and makes that last page inaccessible. For
  // example, with 4096-byte pages and size 5000, 12288 bytes are mapped and data() starts at base
  // + 3192, ending exactly at the guard page.
  explicit GuardedBlock(size_t size) : size_(size) {
    const size_t page = sysconf(_SC_PAGESIZE);
    mapped_ = (size + page - 1) / page * page + page;
    base_ = static_cast<uint8_t*>(
        mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    EXPECT_NE(base_, MAP_FAILED);
    EXPECT_EQ(mprotect(base_ + mapped_ - page, page, PROT_NONE), 0);
  }
  ~GuardedBlock() { munmap(base_, mapped_); }

  uint8_t* data() { return base_ + mapped_ - sysconf(_SC_PAGESIZE) - size_; }

 private:
  size_t size_;
  size_t mapped_;
  uint8_t* base_;
};

// The window (20, 10) to (36, 22) reaches the last column and row of 37 x 23. For kNV21 its chroma
// window, 9 x 7 from (10, 5), likewise ends at the last of the 19 x 12 chroma samples. The three
// output sizes enlarge, shrink and nearly match, and a uniform 200 makes every correct output
// value 200.
TEST(LibyuvFrameBufferUtilsTest, ReadsNothingBeyondAWindowAtTheEndOfItsBlock) {
  LibyuvFrameBufferUtils utils;
  for (Format format : {Format::kGRAY, Format::kRGB, Format::kRGBA, Format::kNV21}) {
    const Dimension size = {37, 23};
    GuardedBlock block(*GetBufferByteSize(size, format));
    std::fill(block.data(), block.data() + *GetBufferByteSize(size, format), 200);
    std::unique_ptr<FrameBuffer> source = *CreateFromRawBuffer(block.data(), size, format);
    for (Dimension out : {Dimension{61, 41}, Dimension{5, 3}, Dimension{17, 13}}) {
      Buffer output(format, out);
      ASSERT_TRUE(utils.Crop(*source, 20, 10, 36, 22, output.frame.get()).ok());
      EXPECT_THAT(output.planes(), Each(Each(Each(200))));
    }
  }
}

TEST(LibyuvFrameBufferUtilsTest, NearestNeighbourRepeatsPixels) {
  LibyuvFrameBufferUtils utils;
  // A 2 x 2 to 4 x 4 resize must turn each pixel into a 2 x 2 block, in row-major bytes.
  const Buffer source(Format::kGRAY, {2, 2}, {1, 2, 3, 4});
  Buffer output(Format::kGRAY, {4, 4});
  ASSERT_TRUE(utils.ResizeNearestNeighbor(*source.frame, output.frame.get()).ok());
  EXPECT_THAT(output.bytes, testing::ElementsAre(1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4));
}

// BT.601 studio range, from the standard's coefficients.
void RgbToYuv(double r, double g, double b, double yuv[3]) {
  // Inputs are 8-bit RGB values in 0..255; outputs are studio-range Y, U and V, left unrounded for
  // the tolerance checks.
  yuv[0] = 16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255;
  yuv[1] = 128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255;
  yuv[2] = 128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255;
}
void YuvToRgb(double y, double u, double v, double rgb[3]) {
  // The inverse of RgbToYuv, clamped to 0..255 like an 8-bit result.
  const double c = 1.164383 * (y - 16);
  rgb[0] = std::clamp(c + 1.596027 * (v - 128), 0.0, 255.0);
  rgb[1] = std::clamp(c - 0.391762 * (u - 128) - 0.812968 * (v - 128), 0.0, 255.0);
  rgb[2] = std::clamp(c + 2.017232 * (u - 128), 0.0, 255.0);
}

TEST(LibyuvFrameBufferUtilsTest, ConvertsColourThroughTheStandardFormulas) {
  LibyuvFrameBufferUtils utils;
  // Four 2 x 2 blocks of one colour each, so that chroma subsampling loses
  // nothing.
  const int kColours[4][3] = {{255, 0, 0}, {0, 255, 0}, {30, 60, 250}, {128, 128, 128}};
  const Dimension size = {4, 4};
  Planes rgb = MakePlanes(Format::kRGB, size);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      // Block (y / 2) * 2 + x / 2 fills each 2 x 2 quarter with one colour, so every chroma sample
      // averages a single colour.
      for (int c = 0; c < 3; ++c) rgb[c][y][x] = kColours[(y / 2) * 2 + x / 2][c];
    }
  }
  Planes rgba = rgb;
  // Alpha 99 shows whether conversions drop or keep the input alpha.
  rgba.push_back(Plane(4, std::vector<int>(4, 99)));
  const Buffer rgb_buffer(Format::kRGB, size, Pack(rgb, Format::kRGB));
  const Buffer rgba_buffer(Format::kRGBA, size, Pack(rgba, Format::kRGBA));

  // RGBA to RGB drops the alpha byte.
  Buffer rgb_out(Format::kRGB, size);
  ASSERT_TRUE(utils.Convert(*rgba_buffer.frame, rgb_out.frame.get()).ok());
  EXPECT_EQ(rgb_out.planes(), rgb);

  // To gray: full-range luma 0.299 R + 0.587 G + 0.114 B.
  for (const Buffer* in : {&rgb_buffer, &rgba_buffer}) {
    Buffer gray(Format::kGRAY, size);
    ASSERT_TRUE(utils.Convert(*in->frame, gray.frame.get()).ok());
    for (int i = 0; i < 16; ++i) {
      // For gray byte i at row i / 4, (i / 8) * 2 + (i % 4) / 2 picks the block of its colour.
      const int* c = kColours[(i / 8) * 2 + (i % 4) / 2];
      EXPECT_NEAR(gray.bytes[i], 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2], 1.0) << i;
    }
  }

  // RGB to every YUV format, then back to RGB and RGBA.
  for (Format yuv_format : {Format::kNV12, Format::kNV21, Format::kYV12, Format::kYV21}) {
    SCOPED_TRACE(static_cast<int>(yuv_format));
    Buffer yuv(yuv_format, size);
    ASSERT_TRUE(utils.Convert(*rgb_buffer.frame, yuv.frame.get()).ok());
    const Planes planes = yuv.planes();
    for (int block = 0; block < 4; ++block) {
      double expected[3];
      RgbToYuv(kColours[block][0], kColours[block][1], kColours[block][2], expected);
      const int bx = block % 2, by = block / 2;
      // Reads the top-left luma of each block and the single chroma sample covering it.
      EXPECT_NEAR(planes[0][2 * by][2 * bx], expected[0], 1.5);
      EXPECT_NEAR(planes[1][by][bx], expected[1], 1.5);
      EXPECT_NEAR(planes[2][by][bx], expected[2], 1.5);
    }
    for (Format rgb_format : {Format::kRGB, Format::kRGBA}) {
      Buffer back(rgb_format, size);
      ASSERT_TRUE(utils.Convert(*yuv.frame, back.frame.get()).ok());
      const Planes result = back.planes();
      for (int block = 0; block < 4; ++block) {
        const int bx = block % 2, by = block / 2;
        double expected[3];
        // The expected RGB is computed from the Y, U and V actually produced, so the forward
        // conversion's rounding does not add to the reverse tolerance.
        YuvToRgb(planes[0][2 * by][2 * bx], planes[1][by][bx], planes[2][by][bx], expected);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(result[c][2 * by][2 * bx], expected[c], 2.0);
      }
      if (rgb_format == Format::kRGBA) {
        EXPECT_THAT(result[3], Each(Each(255)));
      }
    }
    // YUV to gray keeps the Y plane; YUV to YUV moves the planes unchanged.
    Buffer gray(Format::kGRAY, size);
    ASSERT_TRUE(utils.Convert(*yuv.frame, gray.frame.get()).ok());
    EXPECT_EQ(gray.planes()[0], planes[0]);
    // Each YUV format is moved into NV12 and YV12, covering interleaved and planar outputs, and
    // must give the same logical planes.
    for (Format other : {Format::kNV12, Format::kYV12}) {
      if (other == yuv_format) continue;
      Buffer moved(other, size);
      ASSERT_TRUE(utils.Convert(*yuv.frame, moved.frame.get()).ok());
      EXPECT_EQ(moved.planes(), planes);
    }
  }
}

// The source buffers keep their 0xEE fill; only the refusals and the untouched outputs matter.
TEST(LibyuvFrameBufferUtilsTest, RefusesBeforeWriting) {
  LibyuvFrameBufferUtils utils;
  const Buffer rgb(Format::kRGB, {4, 4});
  const Buffer nv21(Format::kNV21, {4, 4});
  Buffer small_gray(Format::kGRAY, {2, 2});
  Buffer gray(Format::kGRAY, {4, 4});
  Buffer rgba(Format::kRGBA, {4, 4});
  EXPECT_EQ(utils.Convert(*rgb.frame, small_gray.frame.get()).message(),
            "Input and output buffers must have the same dimensions.");
  EXPECT_EQ(utils.Convert(*rgb.frame, rgba.frame.get()).message(),
            "RGB format does not convert to RGBA");
  // x1 = 4 lies outside a width of 4, and the inclusive corners allow at most 3.
  EXPECT_EQ(utils.Crop(*rgb.frame, 0, 0, 4, 3, rgba.frame.get()).message(),
            "Invalid crop coordinates.");
  EXPECT_EQ(utils.Resize(*nv21.frame, gray.frame.get()).message(),
            "Input and output buffer formats must match.");
  // The format message is expected even though 360 is not a valid angle.
  EXPECT_EQ(utils.Rotate(*nv21.frame, 360, gray.frame.get()).message(),
            "Input and output buffer formats must match.");
  EXPECT_EQ(utils.FlipVertically(*rgb.frame, small_gray.frame.get()).message(),
            "Input and output buffer formats must match.");
  // Each rejected call must have left all of its output bytes at 0xEE.
  EXPECT_THAT(small_gray.bytes, Each(0xEE));
  EXPECT_THAT(gray.bytes, Each(0xEE));
  EXPECT_THAT(rgba.bytes, Each(0xEE));
}

}  // namespace
}  // namespace vision
}  // namespace task
}  // namespace tflite
