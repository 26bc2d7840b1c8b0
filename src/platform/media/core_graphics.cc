/*
 * Implements the rectangle arithmetic and image factories of the header. Edge and equality queries
 * read rectangles through CGRectStandardize, so negative sizes extend left or up, and a null
 * rectangle is marked by an infinite origin. Each image factory checks the sizes, wraps the pixels
 * in a shared owner through a Hold overload and passes them to the private constructor.
 */
#include "platform/media/core_graphics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

const CGRect CGRectZero = {{0, 0}, {0, 0}};
// CGRectIsNull tests only the origin, so any rectangle with an infinite x or y counts as null
// whatever its size.
const CGRect CGRectNull = {{std::numeric_limits<CGFloat>::infinity(),
                            std::numeric_limits<CGFloat>::infinity()},
                           {0, 0}};

CGPoint CGPointMake(CGFloat x, CGFloat y) { return CGPoint{x, y}; }

CGRect CGRectMake(CGFloat x, CGFloat y, CGFloat width, CGFloat height) {
  return CGRect{{x, y}, {width, height}};
}

// Moves the origin to the low end of each side with a negative length: (10, 20, -4, -6) becomes
// (6, 14, 4, 6). A null rectangle is returned unchanged so its infinite origin is not shifted.
CGRect CGRectStandardize(CGRect rect) {
  if (CGRectIsNull(rect)) return rect;
  if (rect.size.width < 0) {
    rect.origin.x += rect.size.width;
    rect.size.width = -rect.size.width;
  }
  if (rect.size.height < 0) {
    rect.origin.y += rect.size.height;
    rect.size.height = -rect.size.height;
  }
  return rect;
}

CGFloat CGRectGetMinX(CGRect rect) { return CGRectStandardize(rect).origin.x; }
CGFloat CGRectGetMinY(CGRect rect) { return CGRectStandardize(rect).origin.y; }
CGFloat CGRectGetMaxX(CGRect rect) {
  rect = CGRectStandardize(rect);
  return rect.origin.x + rect.size.width;
}
CGFloat CGRectGetMaxY(CGRect rect) {
  rect = CGRectStandardize(rect);
  return rect.origin.y + rect.size.height;
}
CGFloat CGRectGetWidth(CGRect rect) { return std::fabs(rect.size.width); }
CGFloat CGRectGetHeight(CGRect rect) { return std::fabs(rect.size.height); }

bool CGRectIsNull(CGRect rect) {
  return std::isinf(rect.origin.x) || std::isinf(rect.origin.y);
}

bool CGRectIsEmpty(CGRect rect) {
  return CGRectIsNull(rect) || rect.size.width == 0 || rect.size.height == 0;
}

CGRect CGRectIntersection(CGRect a, CGRect b) {
  if (CGRectIsNull(a) || CGRectIsNull(b)) return CGRectNull;
  const CGFloat x1 = std::max(CGRectGetMinX(a), CGRectGetMinX(b));
  const CGFloat y1 = std::max(CGRectGetMinY(a), CGRectGetMinY(b));
  const CGFloat x2 = std::min(CGRectGetMaxX(a), CGRectGetMaxX(b));
  const CGFloat y2 = std::min(CGRectGetMaxY(a), CGRectGetMaxY(b));
  // The strict comparison keeps rectangles that only share an edge: (0, 0, 10, 10) and (10, 0, 5,
  // 5) give x1 = x2 = 10, a zero-width rectangle that is empty but not null.
  if (x2 < x1 || y2 < y1) return CGRectNull;
  return CGRectMake(x1, y1, x2 - x1, y2 - y1);
}

bool CGRectEqualToRect(CGRect a, CGRect b) {
  a = CGRectStandardize(a);
  b = CGRectStandardize(b);
  return a.origin.x == b.origin.x && a.origin.y == b.origin.y &&
         a.size.width == b.size.width && a.size.height == b.size.height;
}

bool CGPointEqualToPoint(CGPoint a, CGPoint b) { return a.x == b.x && a.y == b.y; }

namespace {

// The product is formed in 64 bits so large sizes cannot overflow int before the comparison; 2 x 3
// x 4 = 24 matches a 24-byte vector, while 23 bytes do not.
bool Fits(int width, int height, int bytes_per_pixel, size_t size) {
  return width > 0 && height > 0 &&
         static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * bytes_per_pixel == size;
}

// Moves the vector into a shared holder and returns an aliasing pointer to its data, so the vector
// lives as long as any copy of the pixel pointer.
std::shared_ptr<const uint8_t> Hold(std::vector<uint8_t> pixels) {
  auto holder = std::make_shared<const std::vector<uint8_t>>(std::move(pixels));
  return std::shared_ptr<const uint8_t>(holder, holder->data());
}

// Takes over the block with the array deleter; the block carries no length, so only its owner's
// promise covers width x height x bytes per pixel.
std::shared_ptr<const uint8_t> Hold(std::unique_ptr<uint8_t[]> pixels) {
  return std::shared_ptr<const uint8_t>(pixels.release(), std::default_delete<uint8_t[]>());
}

}  // namespace

std::shared_ptr<CGImage> CGImage::CreateRGBA(int width, int height, std::vector<uint8_t> rgba) {
  if (!Fits(width, height, 4, rgba.size())) return nullptr;
  return std::shared_ptr<CGImage>(
      new CGImage(width, height, kCGColorSpaceModelRGB, Hold(std::move(rgba))));
}

std::shared_ptr<CGImage> CGImage::CreateGray(int width, int height, std::vector<uint8_t> gray) {
  if (!Fits(width, height, 1, gray.size())) return nullptr;
  return std::shared_ptr<CGImage>(
      new CGImage(width, height, kCGColorSpaceModelMonochrome, Hold(std::move(gray))));
}

std::shared_ptr<CGImage> CGImage::CreateRGBA(int width, int height,
                                             std::unique_ptr<uint8_t[]> rgba) {
  if (width <= 0 || height <= 0 || rgba == nullptr) return nullptr;
  return std::shared_ptr<CGImage>(
      new CGImage(width, height, kCGColorSpaceModelRGB, Hold(std::move(rgba))));
}

std::shared_ptr<CGImage> CGImage::CreateGray(int width, int height,
                                             std::unique_ptr<uint8_t[]> gray) {
  if (width <= 0 || height <= 0 || gray == nullptr) return nullptr;
  return std::shared_ptr<CGImage>(
      new CGImage(width, height, kCGColorSpaceModelMonochrome, Hold(std::move(gray))));
}
