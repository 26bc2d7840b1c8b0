// CoreGraphics as the kit uses it: points, sizes and rectangles of doubles,
// and bitmap images of 8-bit samples (RGBA, or one gray sample per pixel).
#ifndef PLATFORM_MEDIA_CORE_GRAPHICS_H_
#define PLATFORM_MEDIA_CORE_GRAPHICS_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

typedef double CGFloat;

struct CGPoint {
  CGFloat x = 0;
  CGFloat y = 0;
};

struct CGSize {
  CGFloat width = 0;
  CGFloat height = 0;
};

// A rectangle by its origin and size; a negative width or height extends
// it to the left or upwards from the origin.
struct CGRect {
  CGPoint origin;
  CGSize size;
};

extern const CGRect CGRectZero;
// The empty result of intersecting rectangles that do not meet.
extern const CGRect CGRectNull;

CGPoint CGPointMake(CGFloat x, CGFloat y);
CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height);
// The same rectangle with a non-negative width and height.
CGRect CGRectStandardize(CGRect rect);
CGFloat CGRectGetMinX(CGRect rect);
CGFloat CGRectGetMinY(CGRect rect);
CGFloat CGRectGetMaxX(CGRect rect);
CGFloat CGRectGetMaxY(CGRect rect);
// Of the standardised rectangle.
CGFloat CGRectGetWidth(CGRect rect);
CGFloat CGRectGetHeight(CGRect rect);
bool CGRectIsNull(CGRect rect);
// Null, or of zero width or height.
bool CGRectIsEmpty(CGRect rect);
// The common part of two rectangles; CGRectNull when they do not meet
// (rectangles that only touch meet in an empty rectangle).
CGRect CGRectIntersection(CGRect a, CGRect b);
bool CGRectEqualToRect(CGRect a, CGRect b);
bool CGPointEqualToPoint(CGPoint a, CGPoint b);

// Colour-space models of images.
enum CGColorSpaceModel : int32_t {
  kCGColorSpaceModelUnknown = -1,
  kCGColorSpaceModelMonochrome = 0,
  kCGColorSpaceModelRGB = 1,
};

// A bitmap image: width x height pixels of four 8-bit samples (R, G, B, A;
// colour model RGB) or one (gray; colour model monochrome), rows packed. The
// image owns its pixels: a vector moved in, or a block it takes over.
class CGImage {
 public:
  // Null when a size is not positive or the pixels do not match the size.
  static std::shared_ptr<CGImage> CreateRGBA(int width, int height, std::vector<uint8_t> rgba);
  static std::shared_ptr<CGImage> CreateGray(int width, int height, std::vector<uint8_t> gray);
  // The same over a block of width x height x 4 (or 1) bytes, as a decoder
  // fills one; null when a size is not positive or the block is null.
  static std::shared_ptr<CGImage> CreateRGBA(int width, int height,
                                             std::unique_ptr<uint8_t[]> rgba);
  static std::shared_ptr<CGImage> CreateGray(int width, int height,
                                             std::unique_ptr<uint8_t[]> gray);

  int width() const { return width_; }
  int height() const { return height_; }
  CGColorSpaceModel colorSpaceModel() const { return model_; }
  int bytesPerPixel() const { return model_ == kCGColorSpaceModelRGB ? 4 : 1; }
  // width x height x bytesPerPixel() bytes.
  const uint8_t* pixels() const { return pixels_.get(); }

 private:
  CGImage(int width, int height, CGColorSpaceModel model, std::shared_ptr<const uint8_t> pixels)
      : width_(width), height_(height), model_(model), pixels_(std::move(pixels)) {}

  int width_;
  int height_;
  CGColorSpaceModel model_;
  std::shared_ptr<const uint8_t> pixels_;
};
using CGImageRef = std::shared_ptr<const CGImage>;

#endif  // PLATFORM_MEDIA_CORE_GRAPHICS_H_
