/*
 * Keeps a gray image's summed-area and squared summed-area tables together with a scan region and
 * a window position, and answers window sums and spreads from them. assign builds the tables and
 * resets the region to the whole image, and scanRegion narrows the region and resets the position.
 * next and goTo then move the window, and sums and spread read the tables at whatever position a
 * caller passes. goTo works only while the region is the whole image, so it must run before any
 * scanRegion or after a fresh assign.
 */
#include "vision/zendrik_legacy/vpf/ScanWindow.h"

#include "vision/zendrik_legacy/vlf/Patch.h"

void vpf_ScanWindow::assign(const eim_ByteImage& imageA) {
  widthE = imageA.width();
  heightE = imageA.height();
  satE.size(widthE + 1, heightE + 1);
  sqSatE.size(widthE + 1, heightE + 1);
  // The image's rows are taken as widthE bytes apart; both tables are written in one pass.
  vlf_createIntegralPatch(imageA.pixels(), widthE, widthE, heightE,
                          reinterpret_cast<uint32*>(satE.arrPtr()),
                          reinterpret_cast<uint32*>(sqSatE.arrPtr()));
  regionE.init(0, 0, widthE, heightE);
  reset();
}

bool vpf_ScanWindow::next(uint32 stepA, int32 pwA, int32 phA) {
  // The sum is formed in 64 bits so a large step cannot wrap past the region end. With region x
  // from 0 to 10 and pwA 3, x runs 0 .. 6 with step 1 before the walk moves to the next row.
  int64 x = static_cast<int64>(xE) + stepA;
  if (x < regionE.vecMaxE.xE - pwA) {
    xE = static_cast<int32>(x);
    return true;
  }
  int64 y = static_cast<int64>(yE) + stepA;
  if (y >= regionE.vecMaxE.yE - phA) return false;
  // A new row restarts at the region's minimum x, not at 0.
  xE = regionE.vecMinE.xE;
  yE = static_cast<int32>(y);
  return true;
}

bool vpf_ScanWindow::goTo(int32 xA, int32 yA, int32 pwA, int32 phA, const char* functionA) {
  if (!wholeImage()) {
    throw ert_Error("%s:\nThis function may not be used when a (sub-) scan region was specified",
                    functionA);
  }
  // Casting to unsigned turns a negative coordinate into a huge value, so one comparison rejects
  // both negative positions and positions past the end.
  if (static_cast<uint32>(xA) > static_cast<uint32>(widthE - pwA) ||
      static_cast<uint32>(yA) >= static_cast<uint32>(heightE - phA)) {
    return false;
  }
  xE = xA;
  yE = yA;
  return true;
}

void vpf_ScanWindow::scanRegion(const ets_IntRect& rectA) {
  regionE.init(rectA.vecMinE.xE > 0 ? rectA.vecMinE.xE : 0,
               rectA.vecMinE.yE > 0 ? rectA.vecMinE.yE : 0,
               rectA.vecMaxE.xE < widthE ? rectA.vecMaxE.xE : widthE,
               rectA.vecMaxE.yE < heightE ? rectA.vecMaxE.yE : heightE);
  reset();
}

void vpf_ScanWindow::scanRegion(int32 indexA, int32 wA, int32 hA, int32 pwA, int32 phA,
                                const char* functionA) {
  // Checked first because the index is split by dividing by widthE.
  if (widthE <= 0) throw ert_Error("%s:\nthe image is empty", functionA);
  // Example: widthE 100, indexA 250, wA 10 and hA 6 give the centre (50, 2) and a minimum (45,
  // -1), which is clipped to (45, 0).
  int64 cx = indexA % widthE;
  int64 cy = indexA / widthE;
  int64 minX = cx - (wA >> 1);
  int64 minY = cy - (hA >> 1);
  // 64-bit arithmetic keeps centre plus sizes from wrapping before the clip to the image.
  int64 maxX = cx + wA + pwA - 1;
  int64 maxY = cy + hA + phA - 1;
  regionE.init(static_cast<int32>(minX > 0 ? minX : 0), static_cast<int32>(minY > 0 ? minY : 0),
               static_cast<int32>(maxX < widthE ? maxX : widthE),
               static_cast<int32>(maxY < heightE ? maxY : heightE));
  reset();
}

void vpf_ScanWindow::sums(int32 xA, int32 yA, int32 pwA, int32 phA, uint32& sumA,
                          uint32& squaresA) const {
  sumA = vlf_rectSum(sat(xA, yA), stride(), pwA, phA);
  squaresA = vlf_rectSum(sqSat(xA, yA), stride(), pwA, phA);
}

float vpf_ScanWindow::spread(int32 xA, int32 yA, int32 pwA, int32 phA) const {
  uint32 a = 0;
  uint32 q = 0;
  sums(xA, yA, pwA, phA, a, q);
  // The sums are converted to float before squaring, so A^2 cannot wrap in 32 bits; the result
  // carries single-precision rounding.
  float n = static_cast<float>(pwA * phA);
  float af = static_cast<float>(a);
  return n * static_cast<float>(q) - af * af;
}

void vpf_ScanWindow::copyWindow(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 pwA,
                                int32 phA, eim_ByteImage& patchA) {
  // The end tests are done in 64 bits so xA + pwA cannot wrap past the check.
  if (xA < 0 || yA < 0 || pwA < 0 || phA < 0 || static_cast<int64>(xA) + pwA > imageA.width() ||
      static_cast<int64>(yA) + phA > imageA.height()) {
    throw ert_Error("%s:\nwindow (%i, %i) of %i x %i outside the %i x %i image",
                    "void getPatch( eim_ByteImage& patchA ) const", xA, yA, pwA, phA,
                    imageA.width(), imageA.height());
  }
  patchA.size(pwA, phA);
  uint8* out = patchA.pixels();
  for (int32 y = 0; y < phA; ++y) {
    // Source rows are imageA.width() bytes apart; the copy is packed at pwA bytes per row.
    const uint8* row = imageA.pixels() + static_cast<int64>(yA + y) * imageA.width() + xA;
    for (int32 x = 0; x < pwA; ++x) out[y * pwA + x] = row[x];
  }
}

void vpf_ScanWindow::free() {
  satE.free();
  sqSatE.free();
  widthE = heightE = 0;
  // An all-zero region equals the emptied 0 x 0 image, so wholeImage holds again after free.
  regionE.init(0, 0, 0, 0);
  xE = yE = 0;
}

void vpf_checkFeatureFits(int32 featureWidthA, int32 featureHeightA, int32 pwA, int32 phA,
                          const char* functionA) {
  if (featureWidthA > pwA || featureHeightA > phA) {
    throw ert_Error("%s:\na feature of %i x %i does not fit windows of %i x %i", functionA,
                    featureWidthA, featureHeightA, pwA, phA);
  }
}
