// The window walk the integral-image scanners share: the summed-area table
// and the squared summed-area table of a W x H gray image, a scan region
// (maximum exclusive) and the current window position (its top-left
// corner). A window of pw x ph pixels covers x .. x + pw - 1 and
// y .. y + ph - 1.
#ifndef VISION_ZENDRIK_LEGACY_VPF_SCAN_WINDOW_H_
#define VISION_ZENDRIK_LEGACY_VPF_SCAN_WINDOW_H_

#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/ets/Rect.h"

// Raises ert_Error naming functionA unless a feature's patch of
// featureWidthA x featureHeightA fits into the scanned windows of
// pwA x phA (a larger feature would read outside the tables).
void vpf_checkFeatureFits(int32 featureWidthA, int32 featureHeightA, int32 pwA, int32 phA,
                          const char* functionA);

class vpf_ScanWindow {
 public:
  vpf_ScanWindow() : widthE(0), heightE(0), xE(0), yE(0) {}

  // Builds both tables ((W + 1) x (H + 1) entries) of the image; the scan
  // region becomes the whole image and the position its minimum.
  void assign(const eim_ByteImage& imageA);
  void reset() {
    xE = regionE.vecMinE.xE;
    yE = regionE.vecMinE.yE;
  }
  // Along the row by stepA while x < region max x - pwA, then to the next
  // row stepA lower while y < region max y - phA; false, position kept, at
  // the end.
  bool next(uint32 stepA, int32 pwA, int32 phA);
  // (xA, yA) when the window fits (x up to W - pwA, y below H - phA,
  // compared as unsigned values); the region must be the whole image, else
  // ert_Error naming functionA.
  bool goTo(int32 xA, int32 yA, int32 pwA, int32 phA, const char* functionA);
  // The region clipped to the image; the position becomes its minimum.
  void scanRegion(const ets_IntRect& rectA);
  // The region around the pixel of index y W + x: from (x - wA / 2,
  // y - hA / 2) to (x + wA + pwA - 1, y + hA + phA - 1), clipped.
  void scanRegion(int32 indexA, int32 wA, int32 hA, int32 pwA, int32 phA,
                  const char* functionA);
  // The index of the window at (xA, yA) among the region's positions.
  int32 regionIndex(int32 xA, int32 yA) const {
    return (xA - regionE.vecMinE.xE) + (yA - regionE.vecMinE.yE) * regionWidth();
  }
  int32 regionWidth() const { return regionE.vecMaxE.xE - regionE.vecMinE.xE; }
  int32 regionHeight() const { return regionE.vecMaxE.yE - regionE.vecMinE.yE; }
  bool wholeImage() const {
    return regionE.vecMinE.xE == 0 && regionE.vecMinE.yE == 0 && regionE.vecMaxE.xE == widthE &&
           regionE.vecMaxE.yE == heightE;
  }

  // Whether the window at (xA, yA) lies inside the image.
  bool inside(int32 xA, int32 yA, int32 pwA, int32 phA) const {
    return xA >= 0 && yA >= 0 && pwA >= 0 && phA >= 0 &&
           static_cast<int64>(xA) + pwA <= widthE && static_cast<int64>(yA) + phA <= heightE;
  }
  // The table entries at the window (xA, yA), the table's row step, and the
  // window's pixel sum and square sum (uint32 corner differences).
  int32 stride() const { return widthE + 1; }
  const uint32* sat(int32 xA, int32 yA) const {
    return reinterpret_cast<const uint32*>(satE.arrPtr()) + static_cast<int64>(yA) * stride() + xA;
  }
  const uint32* sqSat(int32 xA, int32 yA) const {
    return reinterpret_cast<const uint32*>(sqSatE.arrPtr()) + static_cast<int64>(yA) * stride() +
           xA;
  }
  void sums(int32 xA, int32 yA, int32 pwA, int32 phA, uint32& sumA, uint32& squaresA) const;
  // n Q - A^2 of the window at (xA, yA) (n = pwA phA pixels, sum A, square
  // sum Q) in single precision: n^2 times the window's variance.
  float spread(int32 xA, int32 yA, int32 pwA, int32 phA) const;

  // Copies the window at the position out of the image the tables were
  // built from.
  static void copyWindow(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 pwA, int32 phA,
                         eim_ByteImage& patchA);

  void free();

  int32 widthE;
  int32 heightE;
  ets_IntRect regionE;
  int32 xE;
  int32 yE;

 private:
  eim_IntImage satE;
  eim_IntImage sqSatE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_SCAN_WINDOW_H_
