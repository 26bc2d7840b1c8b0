// vpf_SatScanner (class id 0x41C00C): prepares a gray image for window
// scanning at increasing scales and walks the window positions. For each
// scale it builds a work image (the source resampled to 1 / scale, with a
// border of gray 128) and two summed-area tables over it, of the pixel
// values and of their squares, so that a window's sum, contrast and
// rectangle sums cost a few look-ups. Large scales first halve the source
// by 2 x 2 box averaging so that the 16.16 fixed-point bilinear resampling
// never spans more than two pixels.
//
// The window at work position (x, y) covers work pixels x .. x + pw - 1 and
// y .. y + ph - 1; in the source (or the assigned region of it) it is the
// rectangle with top-left ((x - bw) s, (y - bh) s) and size (pw s, ph s).
//
// Record (version 1.00, number only): "patch width =   ", "patch height =  "
// (int32), "min scale =     ", "max scale =     ", "scale step =    "
// (float), "border width =  ", "border height = " (int32), one a line;
// binary the same values. A patch side below 1, a negative border, a border
// height of 32 or more, a min scale below 1, a scale step of 1 or less or a
// scale that is not a number is refused.
//
// The scanning operations are const and change only the working state; a
// scanner serves one scan at a time.
#ifndef VISION_ZENDRIK_LEGACY_VPF_SAT_SCANNER_H_
#define VISION_ZENDRIK_LEGACY_VPF_SAT_SCANNER_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vpf/Feature.h"
#include "vision/zendrik_legacy/vpf/ScanWindow.h"

class vpf_RollEstimator;

class vpf_SatScanner : public ebs_Object {
 public:
  vpf_SatScanner();
  // Copies the configuration only.
  vpf_SatScanner(const vpf_SatScanner& scannerA);
  explicit vpf_SatScanner(const ebs_Object& objectA);
  ~vpf_SatScanner() override {}

  // Accepts vpf_SatScanner and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vpf_SatScanner.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the source and work images, both tables and the row buffer.
  void freeTempData() override;

  // Copies the seven configuration values.
  virtual vpf_SatScanner& operator=(const vpf_SatScanner& scannerA);

  // Prepares the first scale over the image, or over regionA of it when the
  // region has extent in both directions (positions are then relative to
  // the region's corner). Refuses a configuration the scan cannot end with
  // and a source side of 65536 or more.
  void assign(const eim_ByteImage& imageA, const ets_IntRect& regionA) const;
  // The next scale (scale times the step) while it stays below the
  // reachable limit; false, and nothing changed, otherwise.
  bool nextScale() const;
  // A larger scale (up to the limit included); a smaller one raises.
  bool goToScale(float scaleA) const;
  // The position becomes the scan region's minimum.
  void resetScan() const;
  // Along the row by stepA, then to the next row stepA lower; false when
  // the region is exhausted.
  bool next(uint32 stepA) const;
  // Jumps to a window position while the region is the whole work image
  // (another region raises); false for a window outside the work image.
  bool goTo(int32 xA, int32 yA) const;
  // The window whose top-left corner is (x, y) of the source at scale z.
  bool goTo(const ets_Float3DVec& posA) const;
  // The feature's summed-area activity of the current window, or -1 when
  // n Q - A^2 (n pixels, sum A, square sum Q) does not exceed minVarA or
  // the window does not lie inside the work image.
  float activity(const vpf_Feature& featureA, float minVarA) const;
  // The roll estimator's angle of the window at (xA, yA); a window outside
  // the work image raises.
  float rollDeg(const vpf_RollEstimator& estimatorA, int32 xA, int32 yA, float rollMidDegA,
                float rollRangeDegA, float* outA) const;
  // Conversions between window indices of the region, source positions and
  // work positions at the current scale.
  ets_Float3DVec pos(int32 indexA) const;
  int32 scanIndex(const ets_Float2DVec& posA) const;
  void getScanPos(const ets_Float2DVec& posA, int32& xA, int32& yA) const;
  // Restricts the walk to a part of the work image; the position becomes
  // its minimum.
  void scanRegion(const ets_IntRect& rectA) const;
  void scanRegion(int32 indexA, int32 widthA, int32 heightA) const;
  // Copies the current window out of the work image.
  void getPatch(eim_ByteImage& imageA) const;
  // Greedy overlap removal on work-image indices y workW + x by activity;
  // returns the count kept (both arrays shrink to it).
  int32 removeOverlaps(float thrA, ebs_IntArr& idxA, ebs_FloatArr& actA) const;

  // The current state.
  float scale() const { return scaleE; }
  float scaleLimit() const { return limitE; }
  int32 halvings() const { return halvingsE; }
  int32 x() const { return windowE.xE; }
  int32 y() const { return windowE.yE; }
  const eim_ByteImage& workImage() const { return workImageE; }
  int32 workWidth() const { return workImageE.width(); }
  int32 workHeight() const { return workImageE.height(); }
  const ets_IntRect& region() const { return windowE.regionE; }
  // The work image's tables and the window walk over it.
  const vpf_ScanWindow& window() const { return windowE; }

  // Raises ert_Error naming functionA unless the configuration lets a scan
  // end.
  void checkConfiguration(const char* functionA) const;

  // Configuration; owners set these before assign().
  int32 patchWidthE;
  int32 patchHeightE;
  float minScaleE;
  float maxScaleE;
  float scaleStepE;
  int32 borderWidthE;
  int32 borderHeightE;

 private:
  void halve() const;
  void createWorkImage() const;
  // Brings the source to the current scale and rebuilds everything.
  void prepareScale() const;

  mutable eim_ByteImage sourceE;
  mutable int32 halvingsE;
  mutable float scaleE;
  mutable float limitE;
  mutable std::vector<uint16> rowBufferE;
  mutable eim_ByteImage workImageE;
  mutable vpf_ScanWindow windowE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_SAT_SCANNER_H_
