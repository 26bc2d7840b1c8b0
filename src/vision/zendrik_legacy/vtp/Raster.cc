/*
 * Bilinear sampling of exact grey and colour byte images, and scan conversion of triangles into
 * pixel rows and column spans. Each sampler checks the image size first, then the exact class,
 * then clamps the position. It finds the 2 x 2 cell through cellAt and weighs its corners with
 * interpolated; any other class raises ert_Error. vtp_TriangleScan sorts the corners by y once in
 * its constructor and fixes its row range from the bounding box; columns then intersects each row
 * centre with the two edges of the upper or lower part, and vtp_pixelRange clips and rounds both
 * results. vtp_DepthPlane precomputes the factor and the per-column step of the plane's depth.
 */
#include "vision/zendrik_legacy/vtp/Raster.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/PixelImage.h"

namespace {

// Signatures that head the error messages of the two samplers; the test compares the whole message
// text.
constexpr const char* kRgbVec =
    "uint32 vtp_rgbVec( const eim_Image& imageA, const ets_Float2DVec& posA )";
constexpr const char* kFloatPixel =
    "float vtp_floatPixel( const eim_Image& imageA, const ets_Float2DVec& posA )";

// The four pixels around a clamped position and the weights of the right
// column and the lower row.
struct BilinearCell {
  // left and top index the upper left pixel of the cell; width is the row stride of the pixel
  // array.
  int32 left, top, width;
  // fx and fy lie in 0 .. 1. On a pixel centre they are 0 or 1: 1.5 rounds to ix 2 and gives fx 0,
  // while 2.5 also rounds to ix 2 and gives fx 1.
  float fx, fy;
};

// The position clamped to [0.51, size - 0.51] (a position that is not a
// number to the low end).
float clampedCoordinate(float valueA, int32 sizeA) {
  // The low bound keeps the rounded index at least 1, so the cell's left column is never -1; 0.5
  // itself would round to 0.
  const float high = static_cast<float>(sizeA) - 0.51f;
  // Written as a negated >= so that NaN, which fails every comparison, takes the low end; -inf
  // takes it too, and +inf takes the high end.
  if (!(valueA >= 0.51f)) return 0.51f;
  return valueA > high ? high : valueA;
}

BilinearCell cellAt(const eim_Image& imageA, const ets_Float2DVec& posA) {
  const int32 width = imageA.width();
  const int32 height = imageA.height();
  float x = clampedCoordinate(posA.xE, width);
  float y = clampedCoordinate(posA.yE, height);
  // ix is the right column of the cell and ix - 1 the left one; e.g. x = 1.2 gives ix 1, left 0
  // and fx 0.7, the weight of pixel 1.
  int32 ix = std::min(width - 1, ebs_roundEvenToInt32(x));
  int32 iy = std::min(height - 1, ebs_roundEvenToInt32(y));
  return {ix - 1, iy - 1, width, x - static_cast<float>(ix) + 0.5f,
          y - static_cast<float>(iy) + 0.5f};
}

float interpolated(float upperLeftA, float upperRightA, float lowerLeftA, float lowerRightA,
                   const BilinearCell& cellA) {
  // The weights sum to 1, so equal corners give back their value, and fx = fy = 0 gives the upper
  // left pixel alone.
  return (upperLeftA * (1.0f - cellA.fx) + upperRightA * cellA.fx) * (1.0f - cellA.fy) +
         (lowerLeftA * (1.0f - cellA.fx) + lowerRightA * cellA.fx) * cellA.fy;
}

// The four pixels of the cell: upper left, upper right, lower left, lower
// right.
template <class T>
void cellPixels(const T* pixelsA, const BilinearCell& cellA, const T* (&cornersA)[4]) {
  // Widening to int64 keeps top * width from overflowing int32.
  const T* upper = pixelsA + static_cast<int64>(cellA.top) * cellA.width + cellA.left;
  const T* lower = upper + cellA.width;
  cornersA[0] = upper;
  cornersA[1] = upper + 1;
  cornersA[2] = lower;
  cornersA[3] = lower + 1;
}

float greySample(const eim_TmplImage<uint8>& imageA, const BilinearCell& cellA) {
  const uint8* p[4];
  cellPixels(imageA.arrPtr(), cellA, p);
  return interpolated(*p[0], *p[1], *p[2], *p[3], cellA);
}

ets_Float3DVec colourSample(const eim_TmplImage<ebs_RGBByte>& imageA, const BilinearCell& cellA) {
  const ebs_RGBByte* p[4];
  cellPixels(imageA.arrPtr(), cellA, p);
  return ets_Float3DVec(interpolated(p[0]->rE, p[1]->rE, p[2]->rE, p[3]->rE, cellA),
                        interpolated(p[0]->gE, p[1]->gE, p[2]->gE, p[3]->gE, cellA),
                        interpolated(p[0]->bE, p[1]->bE, p[2]->bE, p[3]->bE, cellA));
}

// The image's storage when it is exactly a byte image (colour image), else
// null.
template <class T>
const eim_TmplImage<T>* exactly(const eim_Image& imageA, int32 rowA) {
  // Compares the class id itself, so an image of a derived class gives null here rather than being
  // read as this class.
  if (imageA.pid().id() != eim_classIdArrG[rowA].id()) return nullptr;
  return eim_storageOf<T>(imageA);
}

// Below 2 pixels in either direction no 2 x 2 cell exists; both samplers test this before the
// class, so a tiny image of any class gives 0 without an error.
bool tooSmall(const eim_Image& imageA) { return imageA.width() < 2 || imageA.height() < 2; }

// inv(u) of the scan rule: 1 / u, and 0 for u = 0.
float inverse(float valueA) { return valueA != 0.0f ? 1.0f / valueA : 0.0f; }

}  // namespace

ets_Float3DVec vtp_rgbVec(const eim_Image& imageA, const ets_Float2DVec& posA) {
  if (tooSmall(imageA)) return ets_Float3DVec();
  if (const eim_TmplImage<uint8>* grey = exactly<uint8>(imageA, 0x05)) {
    float value = greySample(*grey, cellAt(imageA, posA));
    return ets_Float3DVec(value, value, value);
  }
  if (const eim_TmplImage<ebs_RGBByte>* colour = exactly<ebs_RGBByte>(imageA, 0x13)) {
    return colourSample(*colour, cellAt(imageA, posA));
  }
  // Reached for every image of at least 2 x 2 that is neither exact class.
  throw ert_Error("%s:\neim_ByteImage or eim_RGBByteImage required", kRgbVec);
}

float vtp_floatPixel(const eim_Image& imageA, const ets_Float2DVec& posA) {
  if (tooSmall(imageA)) return 0.0f;
  if (const eim_TmplImage<uint8>* grey = exactly<uint8>(imageA, 0x05)) {
    return greySample(*grey, cellAt(imageA, posA));
  }
  if (const eim_TmplImage<ebs_RGBByte>* colour = exactly<ebs_RGBByte>(imageA, 0x13)) {
    ets_Float3DVec value = colourSample(*colour, cellAt(imageA, posA));
    // For (30, 60, 90) the result is 180 * 0.33333, just under 60.
    return (value.xE + value.yE + value.zE) * 0.33333f;
  }
  throw ert_Error("%s:\neim_ByteImage or eim_RGBByteImage required", kFloatPixel);
}

void vtp_pixelRange(float lowA, float highA, int32 limitA, int32& beginA, int32& endA) {
  // Both outputs are set to an empty range first, so every early return leaves begin == end == 0.
  beginA = 0;
  endA = 0;
  if (std::isnan(lowA) || std::isnan(highA) || limitA <= 0) return;
  const float limit = static_cast<float>(limitA);
  // Clipping in float before rounding keeps values such as 1e30 out of the int32 conversion; e.g.
  // 2.5 .. 5.5 with limit 10 gives 2 and 6.
  beginA = ebs_roundEvenToInt32(std::min(std::max(lowA, 0.0f), limit));
  endA = ebs_roundEvenToInt32(std::min(std::max(highA, 0.0f), limit));
  // A reversed range, such as 3.5 .. 2.0 rounding to 4 and 2, collapses to empty at begin.
  if (endA < beginA) endA = beginA;
}

vtp_TriangleScan::vtp_TriangleScan(const ets_Triangle3D& triangleA, int32 widthA, int32 heightA)
    : widthE(widthA), firstRowE(0), endRowE(0) {
  // Only x and y of each corner are kept.
  ets_Float2DVec first(triangleA.p1E), second(triangleA.p2E), third(triangleA.p3E);
  // Three compare-and-swaps sort the corners by y: first ends with the largest y, third with the
  // smallest.
  if (second.yE > first.yE) std::swap(first, second);
  if (third.yE > second.yE) std::swap(second, third);
  if (second.yE > first.yE) std::swap(first, second);
  aE = first;
  bE = second;
  cE = third;
  // With the middle corner on another corner the rows stay 0 .. 0, so vtp_scanTriangle never calls
  // columns.
  if (aE == bE || cE == bE) return;

  // The point of the long edge c-a at b's height closes the row through b.
  ets_Float2DVec d = aE - cE;
  const float rise = bE.yE - cE.yE;
  const float slope = inverse(d.yE);
  // e = c + d (b.y - c.y) / d.y; when b is level with c the rise is 0 and e is c, so the upper
  // part has no height.
  ets_Float2DVec e(cE.xE + d.xE * rise * slope, cE.yE + d.yE * rise * slope);
  ets_Float2DVec left = bE;
  ets_Float2DVec right = e;
  // Ordering by x makes alE and clE the left edges whichever side b lies on.
  if (left.xE > right.xE) std::swap(left, right);
  alE = (left - aE).normalize();
  arE = (right - aE).normalize();
  clE = (left - cE).normalize();
  crE = (right - cE).normalize();

  ets_FloatRect box = triangleA.boundingBoxXY();
  // The rows run from the rounded lower y bound to the rounded upper one, exclusive; e.g. y 10 ..
  // 20 gives rows 10 .. 19.
  vtp_pixelRange(box.vecMinE.yE, box.vecMaxE.yE, heightA, firstRowE, endRowE);
}

bool vtp_TriangleScan::columns(int32 rowA, int32& beginA, int32& endA) const {
  const float centre = static_cast<float>(rowA) + 0.5f;
  // Rows whose centre lies above b use the edges from c, the others those from a; a centre exactly
  // at b's height uses a.
  const bool upper = bE.yE > centre;
  const ets_Float2DVec& from = upper ? cE : aE;
  const ets_Float2DVec& toLeft = upper ? clE : alE;
  const ets_Float2DVec& toRight = upper ? crE : arE;
  const float dy = centre - from.yE;
  // Each x is the start x plus dy times the edge's x change per unit y. For corners (10, 10), (30,
  // 10), (10, 20), row 10 has centre 10.5 and dy = -9.5 from a = (10, 20). The left edge is
  // vertical and the right one moves -2 in x per y, giving 10 and 29, so columns 10 .. 28.
  float xLeft = from.xE + dy * toLeft.xE * inverse(toLeft.yE);
  float xRight = from.xE + dy * toRight.xE * inverse(toRight.yE);
  vtp_pixelRange(xLeft, xRight, widthE, beginA, endA);
  return beginA < endA;
}

vtp_DepthPlane::vtp_DepthPlane(const ets_Float3DVec& cornerA, const ets_Float3DVec& normalA)
    : cornerE(cornerA), normalE(normalA) {
  // k solves n.(p - q) = 0 for z; a normal with no z part gives k = 0 and a constant depth.
  kE = normalA.zE != 0.0f ? -1.0f / normalA.zE : 0.0f;
  // The depth change per column is n.x * k; e.g. normal (0.6, 0, 0.8) gives k = -1.25 and step
  // -0.75.
  stepE = normalA.xE * kE;
}

// The column centre is x + 0.5; the caller passes the row centre.
float vtp_DepthPlane::at(int32 xA, float rowCentreA) const {
  return ((static_cast<float>(xA) + 0.5f - cornerE.xE) * normalE.xE +
          (rowCentreA - cornerE.yE) * normalE.yE) *
             kE +
         cornerE.zE;
}
