// Pixel rules shared by everything in the module that reads texture pixels
// or fills triangles (the textured model's light estimate and the
// renderers), so that they all cover and sample the same pixels.
//
// - Samplers: bilinear values of an eim_ByteImage or eim_RGBByteImage (the
//   exact classes) at fractional positions; pixel (x, y) covers
//   [x, x + 1) x [y, y + 1). Positions are clamped to 0.01 pixel inside the
//   outermost pixel centres, so that a position far outside samples the
//   nearest border; images smaller than 2 x 2 sample 0.
// - Grey value of a colour: (19596 r + 38469 g + 7471 b + 32768) >> 16.
// - Scan conversion: the pixel rows of a triangle's x/y projection and the
//   column span of each row, decided at the pixel centres, clipped to the
//   image; and the depth plane the renderers interpolate along a row.
//
// Rounding to pixels is to nearest with halves to even. Coordinates are
// clipped to the image in float before they are rounded, and a coordinate
// that is not a number covers nothing, so no input reaches outside the
// image or an undefined conversion.
#ifndef VISION_ZENDRIK_LEGACY_VTP_RASTER_H_
#define VISION_ZENDRIK_LEGACY_VTP_RASTER_H_

#include "vision/zendrik_legacy/ebs/Color.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/Triangle3D.h"

class eim_Image;

// The grey value of a colour pixel.
inline uint32 vtp_grey(const ebs_RGBByte& colourA) {
  return (19596u * colourA.rE + 38469u * colourA.gE + 7471u * colourA.bE + 32768u) >> 16;
}

// The bilinear colour at posA, each component in 0 .. 255 (not rounded); a
// grey image gives its value in all three. Another image class raises
// ert_Error "...:\neim_ByteImage or eim_RGBByteImage required".
ets_Float3DVec vtp_rgbVec(const eim_Image& imageA, const ets_Float2DVec& posA);
// The bilinear intensity at posA; for a colour image the mean of the three
// channels (their sum times 0.33333). Classes as vtp_rgbVec.
float vtp_floatPixel(const eim_Image& imageA, const ets_Float2DVec& posA);

// The pixels [beginA, endA) of the range rint(lowA) .. rint(highA) that lie
// in 0 .. limitA; empty (beginA == endA) when it holds none or a bound is
// not a number.
void vtp_pixelRange(float lowA, float highA, int32 limitA, int32& beginA, int32& endA);

// The scan conversion of one triangle's x/y projection in an image of
// widthA x heightA pixels: rows firstRow() .. endRow() - 1, and in each the
// columns whose centres the triangle's edges enclose. A triangle whose
// middle corner (by y) coincides with another covers no pixel.
class vtp_TriangleScan {
 public:
  vtp_TriangleScan(const ets_Triangle3D& triangleA, int32 widthA, int32 heightA);

  int32 firstRow() const { return firstRowE; }
  int32 endRow() const { return endRowE; }
  // The columns [beginA, endA) of a row of the range above; false (and an
  // empty range) when the row covers no pixel.
  bool columns(int32 rowA, int32& beginA, int32& endA) const;

 private:
  int32 widthE;
  int32 firstRowE;
  int32 endRowE;
  // Corners sorted by y, descending: a the lowest in the image, c the
  // highest, b the middle one.
  ets_Float2DVec aE, bE, cE;
  // Unit edge directions from a and from c to the left and right ends of
  // the row through b.
  ets_Float2DVec alE, arE, clE, crE;
};

// Calls rowA(y, xBegin, xEnd) for every row of the triangle that covers at
// least one pixel, top to bottom.
template <class Row>
void vtp_scanTriangle(const ets_Triangle3D& triangleA, int32 widthA, int32 heightA, Row rowA) {
  vtp_TriangleScan scan(triangleA, widthA, heightA);
  int32 begin = 0;
  int32 end = 0;
  for (int32 y = scan.firstRow(); y < scan.endRow(); ++y) {
    if (scan.columns(y, begin, end)) rowA(y, begin, end);
  }
}

// The depth of a triangle's plane at pixel centres, from its first corner
// (as stored) and its unit normal: z = ((x + 0.5 - q.x) u.x + (yc - q.y)
// u.y) k + q.z with k = -1 / u.z (0 when u.z is 0). Along a row the
// renderers take at() at the first column and add step() per column.
class vtp_DepthPlane {
 public:
  vtp_DepthPlane(const ets_Float3DVec& cornerA, const ets_Float3DVec& normalA);

  // The depth at the centre (xA + 0.5, rowCentreA).
  float at(int32 xA, float rowCentreA) const;
  float step() const { return stepE; }

 private:
  ets_Float3DVec cornerE;
  ets_Float3DVec normalE;
  float kE;
  float stepE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTP_RASTER_H_
