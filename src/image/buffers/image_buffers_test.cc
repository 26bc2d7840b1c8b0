#include <algorithm>
#include <cstdint>
#include <new>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "image/buffers/gray_buffer.h"
#include "image/buffers/rgb_buffer.h"
#include "image/buffers/yuv_buffer.h"

namespace ombrel_vision {
namespace image {
namespace {

struct Dim {
  int extent, stride;
  bool operator==(const Dim& o) const { return extent == o.extent && stride == o.stride; }
};

std::vector<Dim> Shape(const ImageDescriptor& d) {
  std::vector<Dim> shape;
  for (int i = 0; i < d.dimensions(); ++i) {
    EXPECT_EQ(d.dim(i).min(), 0);
    shape.push_back({d.dim(i).extent(), d.dim(i).stride()});
  }
  return shape;
}

std::ostream& operator<<(std::ostream& os, const Dim& d) {
  return os << "{" << d.extent << ", " << d.stride << "}";
}

uint8_t At(const ImageDescriptor& d, int x, int y, int c = 0) {
  int64_t offset = int64_t{x} * d.dim(0).stride() + int64_t{y} * d.dim(1).stride();
  if (d.dimensions() > 2) offset += int64_t{c} * d.dim(2).stride();
  return d.data()[offset];
}

void Set(const ImageDescriptor& d, int x, int y, int c, uint8_t value) {
  int64_t offset = int64_t{x} * d.dim(0).stride() + int64_t{y} * d.dim(1).stride();
  if (d.dimensions() > 2) offset += int64_t{c} * d.dim(2).stride();
  d.data()[offset] = value;
}

// Rows of a gray plane, for comparisons with hand-written values.
std::vector<uint8_t> Pixels(const GrayBuffer& b) {
  std::vector<uint8_t> v;
  for (int y = 0; y < b.height(); ++y)
    for (int x = 0; x < b.width(); ++x) v.push_back(At(b.buffer(), x, y));
  return v;
}

// ---- Shapes -------------------------------------------------------------------

TEST(ShapeTest, GrayAndRgbDescriptors) {
  uint8_t memory[64] = {};
  EXPECT_EQ(Shape(GrayBuffer(memory, 5, 3, 8).buffer()), (std::vector<Dim>{{5, 1}, {3, 8}}));
  EXPECT_EQ(Shape(GrayBuffer(memory, 5, 3).buffer()), (std::vector<Dim>{{5, 1}, {3, 5}}));
  EXPECT_EQ(GrayBuffer(memory, 5, 3).buffer().data(), memory);
  GrayBuffer owned(5, 3);
  EXPECT_EQ(Shape(owned.buffer()), (std::vector<Dim>{{5, 1}, {3, 5}}));
  EXPECT_NE(owned.buffer().data(), nullptr);

  EXPECT_EQ(Shape(RgbBuffer(memory, 5, 3, false).buffer()),
            (std::vector<Dim>{{5, 3}, {3, 15}, {3, 1}}));
  EXPECT_EQ(Shape(RgbBuffer(memory, 5, 3, true).buffer()),
            (std::vector<Dim>{{5, 4}, {3, 20}, {4, 1}}));
  EXPECT_EQ(Shape(RgbBuffer(memory, 2, 3, 9, false).buffer()),
            (std::vector<Dim>{{2, 3}, {3, 9}, {3, 1}}));
  EXPECT_EQ(Shape(RgbBuffer(5, 3, true).buffer()), (std::vector<Dim>{{5, 4}, {3, 20}, {4, 1}}));
}

TEST(ShapeTest, YuvLayouts) {
  // 5 x 3: Y 15 bytes, chroma 3 x 2 samples of two channels, 27 bytes in all.
  YuvBuffer nv21(5, 3, YuvBuffer::kNV21);
  const uint8_t* base = nv21.y_buffer().data();
  EXPECT_EQ(Shape(nv21.y_buffer()), (std::vector<Dim>{{5, 1}, {3, 5}}));
  EXPECT_EQ(Shape(nv21.uv_buffer()), (std::vector<Dim>{{3, 2}, {2, 6}, {2, 1}}));
  EXPECT_EQ(nv21.uv_buffer().data(), base + 15);

  YuvBuffer yv12(5, 3, YuvBuffer::kYV12);
  EXPECT_EQ(Shape(yv12.uv_buffer()), (std::vector<Dim>{{3, 1}, {2, 3}, {2, 6}}));
  EXPECT_EQ(yv12.uv_buffer().data(), yv12.y_buffer().data() + 15);

  uint8_t memory[64] = {};
  YuvBuffer view(memory, 4, 4, YuvBuffer::kNV21);
  EXPECT_EQ(view.y_buffer().data(), memory);
  EXPECT_EQ(view.uv_buffer().data(), memory + 16);

  // U, V pairs: V one byte after U, so the channel stride is negative.
  YuvBuffer nv12(memory, memory + 16, memory + 17, 4, 4, 4, 4, 2);
  EXPECT_EQ(Shape(nv12.uv_buffer()), (std::vector<Dim>{{2, 2}, {2, 4}, {2, -1}}));
  EXPECT_EQ(nv12.uv_buffer().data(), memory + 17);

  // Any other format has no chroma.
  YuvBuffer other(memory, 4, 4, static_cast<YuvBuffer::Format>(0x34325659));
  EXPECT_EQ(other.uv_buffer().dimensions(), 0);
  EXPECT_EQ(other.uv_buffer().data(), nullptr);
  EXPECT_FALSE(other.Crop(0, 0, 1, 1));
  EXPECT_EQ(other.width(), 4);
}

// Strides and offsets computed from caller sizes that do not fit the
// descriptors' 32-bit fields: a view holds no pixels, so that every
// operation refuses it; an owning buffer throws before allocating.
TEST(ShapeTest, LayoutsBeyondTheIntRangeAreRefused) {
  uint8_t memory[64] = {};
  GrayBuffer gray(4, 4);
  RgbBuffer rgb(4, 4, true);
  YuvBuffer yuv(4, 4, YuvBuffer::kNV21);

  // 2^29 RGBA pixels make a row of 2^31 bytes; as RGB they fit.
  RgbBuffer wide(memory, 1 << 29, 1, true);
  EXPECT_EQ(wide.buffer().data(), nullptr);
  EXPECT_EQ(wide.width(), 1 << 29);
  EXPECT_FALSE(wide.FlipHorizontally(&rgb));
  EXPECT_FALSE(wide.Convert(&gray));
  EXPECT_FALSE(wide.Crop(2, 0, 3, 0));
  EXPECT_EQ(RgbBuffer(memory, 1 << 29, 1, false).buffer().data(), memory);
  EXPECT_THROW(RgbBuffer(1 << 29, 1, true), std::bad_alloc);

  const struct {
    const char* name;
    int width, height;
    YuvBuffer::Format format;
  } layouts[] = {
      // V, U pairs: rows of 2 x 2^30 bytes.
      {"NV21 of the largest width", INT32_MAX, 1, YuvBuffer::kNV21},
      // The U plane lies 50000 x 50000 bytes after the V plane.
      {"YV12 of 100000 x 100000", 100000, 100000, YuvBuffer::kYV12},
  };
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.name);
    YuvBuffer view(memory, layout.width, layout.height, layout.format);
    EXPECT_EQ(view.y_buffer().data(), nullptr);
    EXPECT_EQ(view.uv_buffer().data(), nullptr);
    EXPECT_FALSE(view.Convert(false, &rgb));
    EXPECT_FALSE(view.FlipVertically(&yuv));
    EXPECT_THROW(YuvBuffer(layout.width, layout.height, layout.format), std::bad_alloc);
  }
  // V 2^32 bytes after U.
  uint8_t* far = reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(memory) +
                                            (uintptr_t{1} << 32));
  YuvBuffer apart(memory, memory + 16, far, 4, 4, 4, 4, 2);
  EXPECT_EQ(apart.uv_buffer().data(), nullptr);
  EXPECT_FALSE(apart.Resize(&yuv));
}

// ---- Crop -----------------------------------------------------------------------

TEST(CropTest, GrayCorners) {
  uint8_t memory[100];
  std::iota(memory, memory + 100, 0);
  GrayBuffer b(memory, 10, 10);
  EXPECT_TRUE(b.Crop(0, 0, 9, 9));
  EXPECT_EQ(Shape(b.buffer()), (std::vector<Dim>{{10, 1}, {10, 10}}));
  EXPECT_FALSE(b.Crop(0, 0, 10, 0));
  EXPECT_FALSE(b.Crop(-1, 0, 3, 3));
  EXPECT_EQ(Shape(b.buffer()), (std::vector<Dim>{{10, 1}, {10, 10}}));
  EXPECT_EQ(b.buffer().data(), memory);

  EXPECT_TRUE(b.Crop(2, 3, 5, 4));
  EXPECT_EQ(Shape(b.buffer()), (std::vector<Dim>{{4, 1}, {2, 10}}));
  EXPECT_EQ(Pixels(b), (std::vector<uint8_t>{32, 33, 34, 35, 42, 43, 44, 45}));

  // x1 = x0 - 1 leaves an empty view; a smaller x1 a negative extent that the
  // operations refuse.
  GrayBuffer empty(memory, 10, 10);
  EXPECT_TRUE(empty.Crop(3, 0, 2, 9));
  EXPECT_EQ(empty.width(), 0);
  GrayBuffer negative(memory, 10, 10);
  EXPECT_TRUE(negative.Crop(5, 0, 1, 9));
  EXPECT_EQ(negative.width(), -3);
  GrayBuffer dst(3, 3);
  EXPECT_FALSE(negative.FlipHorizontally(&dst));
}

TEST(CropTest, YuvNeedsEvenOrigins) {
  YuvBuffer b(10, 10, YuvBuffer::kNV21);
  const uint8_t* y = b.y_buffer().data();
  const uint8_t* uv = b.uv_buffer().data();
  EXPECT_FALSE(b.Crop(1, 0, 4, 4));
  EXPECT_FALSE(b.Crop(0, 3, 4, 4));
  EXPECT_FALSE(b.Crop(0, 0, 10, 4));
  EXPECT_EQ(b.width(), 10);
  EXPECT_EQ(b.y_buffer().data(), y);
  EXPECT_EQ(b.uv_buffer().data(), uv);

  YuvBuffer corner = b;
  EXPECT_TRUE(corner.Crop(0, 0, 4, 4));
  EXPECT_EQ(Shape(corner.y_buffer()), (std::vector<Dim>{{5, 1}, {5, 10}}));
  EXPECT_EQ(Shape(corner.uv_buffer()), (std::vector<Dim>{{3, 2}, {3, 10}, {2, 1}}));

  // Y corners (2, 4) and (7, 9); chroma corners (1, 2) and (3, 4), pairs 2
  // bytes apart in rows of 10.
  EXPECT_TRUE(b.Crop(2, 4, 7, 9));
  EXPECT_EQ(b.y_buffer().data(), y + 42);
  EXPECT_EQ(b.uv_buffer().data(), uv + 22);
  EXPECT_EQ(Shape(b.y_buffer()), (std::vector<Dim>{{6, 1}, {6, 10}}));
  EXPECT_EQ(Shape(b.uv_buffer()), (std::vector<Dim>{{3, 2}, {3, 10}, {2, 1}}));
}

// ---- Copy and move ----------------------------------------------------------------

TEST(OwnershipTest, CopiesViewTheSamePixels) {
  GrayBuffer owner(4, 2);
  GrayBuffer copy = owner;
  EXPECT_EQ(copy.buffer().data(), owner.buffer().data());
  Set(copy.buffer(), 1, 1, 0, 77);
  EXPECT_EQ(At(owner.buffer(), 1, 1), 77);

  // Copy assignment changes the view, not what the target owns.
  GrayBuffer target(3, 3);
  target = owner;
  EXPECT_EQ(target.buffer().data(), owner.buffer().data());
  EXPECT_EQ(target.width(), 4);
  target = target;
  EXPECT_EQ(target.width(), 4);
}

TEST(OwnershipTest, MovesHandThePixelsOver) {
  RgbBuffer a(2, 2, false);
  const uint8_t* pixels;
  {
    RgbBuffer b(3, 3, true);
    pixels = b.buffer().data();
    a = std::move(b);
    // b still views the pixels, which a now owns.
    EXPECT_EQ(b.buffer().data(), pixels);
    EXPECT_EQ(a.buffer().data(), pixels);
    EXPECT_EQ(a.channels(), 4);
  }
  // Still alive after b is gone (a sanitizer run would see a freed read).
  Set(a.buffer(), 2, 2, 3, 9);
  EXPECT_EQ(At(a.buffer(), 2, 2, 3), 9);

  YuvBuffer y(4, 4, YuvBuffer::kYV12);
  const uint8_t* chroma = y.uv_buffer().data();
  YuvBuffer moved(std::move(y));
  EXPECT_EQ(moved.uv_buffer().data(), chroma);
  EXPECT_EQ(y.uv_buffer().data(), chroma);
  moved = std::move(moved);
  EXPECT_EQ(moved.uv_buffer().data(), chroma);
}

// ---- Operations -----------------------------------------------------------------------

TEST(GrayOperationsTest, FlipRotateAndResize) {
  uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
  GrayBuffer src(pixels, 3, 2);
  GrayBuffer flipped(3, 2), turned(2, 3);
  ASSERT_TRUE(src.FlipHorizontally(&flipped));
  EXPECT_EQ(Pixels(flipped), (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  ASSERT_TRUE(src.FlipVertically(&flipped));
  EXPECT_EQ(Pixels(flipped), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
  ASSERT_TRUE(src.Rotate(90, &turned));
  EXPECT_EQ(Pixels(turned), (std::vector<uint8_t>{3, 6, 2, 5, 1, 4}));
  ASSERT_TRUE(src.Rotate(270, &turned));
  EXPECT_EQ(Pixels(turned), (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));
  // A rotation into the wrong size writes nothing.
  GrayBuffer wrong(3, 3);
  std::vector<uint8_t> before = Pixels(wrong);
  EXPECT_FALSE(src.Rotate(90, &wrong));
  EXPECT_EQ(Pixels(wrong), before);

  uint8_t row[] = {0, 255};
  GrayBuffer two(row, 2, 1), four(4, 1);
  ASSERT_TRUE(two.Resize(&four));
  EXPECT_EQ(Pixels(four), (std::vector<uint8_t>{0, 127, 255, 255}));
  // An empty destination gives an infinite scale, which is refused.
  uint8_t none[1];
  GrayBuffer empty(none, 0, 1);
  EXPECT_FALSE(two.Resize(&empty));
}

TEST(GrayOperationsTest, CameraFrameRotatedBy270) {
  std::mt19937 rng(1);
  GrayBuffer frame(640, 480);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) Set(frame.buffer(), x, y, 0, static_cast<uint8_t>(rng()));
  GrayBuffer turned(480, 640);
  ASSERT_TRUE(frame.Rotate(270, &turned));
  EXPECT_EQ(turned.width(), 480);
  EXPECT_EQ(turned.height(), 640);
  int mismatches = 0;
  for (int y = 0; y < 640; ++y)
    for (int x = 0; x < 480; ++x)
      mismatches += At(turned.buffer(), x, y) != At(frame.buffer(), y, 479 - x);
  EXPECT_EQ(mismatches, 0);
}

TEST(RgbOperationsTest, ResizeRefusesAddingChannels) {
  RgbBuffer rgb(4, 4, false), rgba(4, 4, true), small_rgb(2, 2, false), small_rgba(2, 2, true);
  for (int i = 0; i < 48; ++i) rgb.buffer().data()[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 64; ++i) rgba.buffer().data()[i] = static_cast<uint8_t>(i);
  EXPECT_FALSE(rgb.Resize(&small_rgba));
  EXPECT_EQ(At(small_rgba.buffer(), 0, 0, 0), 0);
  ASSERT_TRUE(rgba.Resize(&small_rgb));
  // Scale 2: pixel (1, 1) is source pixel (2, 2) without its alpha.
  EXPECT_EQ(At(small_rgb.buffer(), 1, 1, 0), At(rgba.buffer(), 2, 2, 0));
  EXPECT_EQ(At(small_rgb.buffer(), 1, 1, 2), At(rgba.buffer(), 2, 2, 2));
}

TEST(RgbOperationsTest, RotateAndFlip) {
  RgbBuffer rgba(3, 2, true);
  for (int i = 0; i < 24; ++i) rgba.buffer().data()[i] = static_cast<uint8_t>(i);
  // RGBA into RGB drops alpha: (x, y) of the 2 x 3 result is (2 - y, x).
  RgbBuffer turned(2, 3, false);
  ASSERT_TRUE(rgba.Rotate(90, &turned));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(At(turned.buffer(), 1, 2, c), At(rgba.buffer(), 0, 1, c));
  RgbBuffer flipped(3, 2, true);
  ASSERT_TRUE(rgba.FlipHorizontally(&flipped));
  EXPECT_EQ(At(flipped.buffer(), 0, 1, 3), At(rgba.buffer(), 2, 1, 3));
  ASSERT_TRUE(rgba.FlipVertically(&flipped));
  EXPECT_EQ(At(flipped.buffer(), 2, 0, 1), At(rgba.buffer(), 2, 1, 1));
  // A flip keeps the channel count.
  RgbBuffer rgb(3, 2, false);
  EXPECT_FALSE(rgba.FlipHorizontally(&rgb));
}

TEST(ConversionTest, RgbToGrayRgbaAndOddWidthNv21AndBack) {
  // Pure red, 5 x 3: an odd width puts each NV21 chroma row 6 bytes apart.
  RgbBuffer red(5, 3, false);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) Set(red.buffer(), x, y, 0, 255);

  GrayBuffer gray(5, 3);
  ASSERT_TRUE(red.Convert(&gray));
  EXPECT_EQ(Pixels(gray), std::vector<uint8_t>(15, 76));

  RgbBuffer rgba(5, 3, true);
  ASSERT_TRUE(red.Convert(&rgba));
  EXPECT_EQ(At(rgba.buffer(), 4, 2, 0), 255);
  EXPECT_EQ(At(rgba.buffer(), 4, 2, 3), 255);

  YuvBuffer yuv(5, 3, YuvBuffer::kNV21);
  ASSERT_TRUE(red.Convert(&yuv));
  const uint8_t* block = yuv.y_buffer().data();
  for (int i = 0; i < 15; ++i) EXPECT_EQ(block[i], 76) << i;
  // V, U pairs fill bytes 15 to 26.
  for (int i = 15; i < 27; i += 2) {
    EXPECT_EQ(block[i], 255) << i;
    EXPECT_EQ(block[i + 1], 84) << i;
  }

  RgbBuffer back(5, 3, false);
  ASSERT_TRUE(yuv.Convert(false, &back));
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(At(back.buffer(), x, y, 0), 254);
      EXPECT_EQ(At(back.buffer(), x, y, 1), 1);
      EXPECT_EQ(At(back.buffer(), x, y, 2), 0);
    }
  }
  // Half size rounds up: 3 x 2.
  RgbBuffer half(3, 2, true), too_big(5, 3, true);
  ASSERT_TRUE(yuv.Convert(true, &half));
  EXPECT_EQ(At(half.buffer(), 2, 1, 0), 254);
  EXPECT_EQ(At(half.buffer(), 2, 1, 3), 255);
  EXPECT_FALSE(yuv.Convert(true, &too_big));
}

// The same image as NV21 (V, U pairs) and as NV12 (U, V pairs, described by
// three pointers with a negative channel stride) converts to the same RGB.
TEST(ConversionTest, UvPairsInEitherOrder) {
  const int w = 18, h = 4, cw = 9, ch = 2;
  std::mt19937 rng(2);
  std::vector<uint8_t> nv21(w * h + 2 * cw * ch), nv12;
  for (uint8_t& b : nv21) b = static_cast<uint8_t>(rng());
  nv12 = nv21;
  for (int i = w * h; i < static_cast<int>(nv12.size()); i += 2) std::swap(nv12[i], nv12[i + 1]);
  uint8_t* chroma = nv12.data() + w * h;
  YuvBuffer a(nv21.data(), w, h, YuvBuffer::kNV21);
  YuvBuffer b(nv12.data(), chroma, chroma + 1, w, h, w, 2 * cw, 2);
  RgbBuffer from_a(w, h, false), from_b(w, h, false);
  ASSERT_TRUE(a.Convert(false, &from_a));
  ASSERT_TRUE(b.Convert(false, &from_b));
  const uint8_t* pa = from_a.buffer().data();
  EXPECT_EQ(std::vector<uint8_t>(pa, pa + w * h * 3),
            std::vector<uint8_t>(from_b.buffer().data(), from_b.buffer().data() + w * h * 3));
}

TEST(YuvOperationsTest, CropThenResizeReadsTheCroppedPixels) {
  YuvBuffer src(10, 10, YuvBuffer::kYV12);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) Set(src.y_buffer(), x, y, 0, static_cast<uint8_t>(10 * y + x));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      for (int c = 0; c < 2; ++c) Set(src.uv_buffer(), x, y, c, static_cast<uint8_t>(100 + 10 * y + x + 50 * c));

  YuvBuffer view = src;
  ASSERT_TRUE(view.Crop(2, 2, 7, 7));
  EXPECT_EQ(src.width(), 10);
  // Scale 2 into an interleaved destination: Y (x, y) = cropped Y (2x, 2y).
  YuvBuffer dst(3, 3, YuvBuffer::kNV21);
  ASSERT_TRUE(view.Resize(&dst));
  EXPECT_EQ(At(dst.y_buffer(), 0, 0), 22);
  EXPECT_EQ(At(dst.y_buffer(), 2, 1), 46);
  EXPECT_EQ(At(dst.uv_buffer(), 1, 1, 0), At(src.uv_buffer(), 3, 3, 0));
  EXPECT_EQ(At(dst.uv_buffer(), 1, 0, 1), At(src.uv_buffer(), 3, 1, 1));
}

TEST(YuvOperationsTest, BuffersWithoutPixelsAreRefusedNotQueried) {
  // A buffer whose chroma has no pixels must not turn the call into a shape
  // query that reports success without writing anything.
  uint8_t memory[64] = {};
  YuvBuffer no_chroma(memory, 4, 4, static_cast<YuvBuffer::Format>(0x34325659));
  YuvBuffer dst(2, 2, YuvBuffer::kNV21);
  std::fill_n(dst.y_buffer().data(), 4, 7);
  EXPECT_FALSE(no_chroma.Resize(&dst));
  EXPECT_EQ(At(dst.y_buffer(), 0, 0), 7);
  EXPECT_EQ(Shape(dst.y_buffer()), (std::vector<Dim>{{2, 1}, {2, 2}}));
  RgbBuffer half(2, 2, false);
  EXPECT_FALSE(no_chroma.Convert(true, &half));
}

TEST(YuvOperationsTest, RotateAndFlipOddSizes) {
  YuvBuffer src(5, 3, YuvBuffer::kNV21);
  for (int i = 0; i < 27; ++i) src.y_buffer().data()[i] = static_cast<uint8_t>(i);
  YuvBuffer turned(3, 5, YuvBuffer::kNV21);
  ASSERT_TRUE(src.Rotate(90, &turned));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(At(turned.y_buffer(), x, y), At(src.y_buffer(), 4 - y, x));
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 2; ++x)
      for (int c = 0; c < 2; ++c)
        EXPECT_EQ(At(turned.uv_buffer(), x, y, c), At(src.uv_buffer(), 2 - y, x, c));

  YuvBuffer flipped(5, 3, YuvBuffer::kNV21);
  ASSERT_TRUE(src.FlipHorizontally(&flipped));
  EXPECT_EQ(At(flipped.y_buffer(), 0, 2), At(src.y_buffer(), 4, 2));
  EXPECT_EQ(At(flipped.uv_buffer(), 0, 1, 1), At(src.uv_buffer(), 2, 1, 1));
  ASSERT_TRUE(src.FlipVertically(&flipped));
  EXPECT_EQ(At(flipped.y_buffer(), 3, 0), At(src.y_buffer(), 3, 2));
  EXPECT_EQ(At(flipped.uv_buffer(), 2, 0, 0), At(src.uv_buffer(), 2, 1, 0));
  EXPECT_FALSE(src.Rotate(90, &flipped));
}

}  // namespace
}  // namespace image
}  // namespace ombrel_vision
