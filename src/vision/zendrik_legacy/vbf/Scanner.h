// vbf_Scanner (class id 0x416001): carries a gray image through increasing
// scales, builds the centre-surround bit image of each scale (BitImage.h)
// and moves a detector window over it in raster order, keeping for the
// current window row one 32-row patch word per bit-image column.
//
// Scales: the min scale, then each scale times the scale step while below
// the scale limit min(W / max(pw + 1, min width), H / max(ph + 1, min
// height)), lowered to "max scale" when that is 0 or more. The work image is
// the input (pre-filtered when asked), halved in place while the scale s
// exceeds 2^(h + 1) (h halvings), and resampled by s / 2^h in 16.16 fixed
// point: Ws = floor((65536 W - 1) / step) samples across, likewise down.
// Sample (x, y) stands for input point (x s, y s) and its bit lies at
// column BW + x, bit row BH + y.
//
// Windows: pw x ph bits, top-left (x, y) in the scan region (x0, y0, x1, y1)
// (maximum exclusive); the windows visited start at x0, x0 + k, ... while
// below x1 - pw and rows y0, y0 + k, ... while below y1 - ph. A window of the
// region has the index (x - x0) + (y - y0) (x1 - x0). A feature reads the
// patch words from patch() + x on; words beyond the bit image are 0.
//
// Settings checked at read and at assign: patch width 0 to 65535, patch
// height 0 to 32 (a window column is one word), scale step above 1, borders
// of 0 to 65535 columns and 0 to 31 rows. Every operation that builds a bit
// image refuses, before it changes anything, a scale below 1 or not a
// number (the sample grid would leave the work image), radii the bit test
// cannot hold (BitImage.h), work images of 65536 or more pixels on a side
// (beyond the 16.16 arithmetic) and resampled images not larger than the
// surround box ("%s:\n scaled image is too small").
//
// Record: version 1.03 (number only), "patch width =", "patch height =",
// "min scale =", "max scale =", "scale step =", "border width =", "border
// height =", "pre filter =", "min width =", "min height ="; 1.00 ends after
// the scale step, 1.01 after the border height, 1.02 after the pre filter.
//
// Messages name the operation with the scanner's own class, so that a
// scanner built on this one (vpf_Scanner) reports its own signatures.
#ifndef VISION_ZENDRIK_LEGACY_VBF_SCANNER_H_
#define VISION_ZENDRIK_LEGACY_VBF_SCANNER_H_

#include <string>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vbf/BitImage.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"

class eim_ByteImage;

class vbf_Scanner : public ebs_Object {
 public:
  vbf_Scanner() { rawInit(); }
  vbf_Scanner(const vbf_Scanner& scannerA);
  explicit vbf_Scanner(const ebs_Object& objectA);
  ~vbf_Scanner() override {}

  // Accepts vbf_Scanner and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vbf_Scanner; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The ten settings and the bit parameters; no image, buffer or position.
  virtual vbf_Scanner& operator=(const vbf_Scanner& scannerA);

  void rawInit();

  // Settings.
  int32 patchWidth() const { return patchWidthE; }
  int32 patchHeight() const { return patchHeightE; }
  float minScale() const { return minScaleE; }
  float maxScale() const { return maxScaleE; }
  float scaleStep() const { return scaleStepE; }
  int32 borderWidth() const { return borderWidthE; }
  int32 borderHeight() const { return borderHeightE; }
  bool preFilter() const { return preFilterE; }
  int32 minWidth() const { return minWidthE; }
  int32 minHeight() const { return minHeightE; }
  void patchWidth(int32 valueA) { patchWidthE = valueA; }
  void patchHeight(int32 valueA) { patchHeightE = valueA; }
  void minScale(float valueA) { minScaleE = valueA; }
  void maxScale(float valueA) { maxScaleE = valueA; }
  void scaleStep(float valueA) { scaleStepE = valueA; }
  void borderWidth(int32 valueA) { borderWidthE = valueA; }
  void borderHeight(int32 valueA) { borderHeightE = valueA; }
  void preFilter(bool valueA) { preFilterE = valueA; }
  void minWidth(int32 valueA) { minWidthE = valueA; }
  void minHeight(int32 valueA) { minHeightE = valueA; }

  // Starts a scan of a w x h image (rows w bytes apart) at the min scale.
  void assign(const uint8* pixelsA, int32 widthA, int32 heightA, const vbf_BitParam& paramA) const;
  // Takes other radii and rebuilds the bit image of the current scale
  // (the region becomes the whole image); in every case returns to the
  // region start.
  void bitParam(const vbf_BitParam& paramA);
  const vbf_BitParam& bitParam() const { return bitParamE; }
  // The next scale; false (nothing changed) when the scan is over.
  bool nextScale() const;
  // True at once for the current scale; false above the scale limit; a
  // scale below the current one raises ert_Error.
  bool goToScale(float scaleA) const;
  void resetScan() const;
  // The rectangle clipped to the bit image.
  void scanRegion(const ets_IntRect& regionA);
  // The windows around the window of whole-image index indexA: from
  // (x - (w >> 1), y - (h >> 1)) to (x + w + pw - 1, y + h + ph - 1), clipped.
  void scanRegion(int32 indexA, int32 widthA, int32 heightA);
  const ets_IntRect& scanRegion() const { return regionE; }
  // Advances by stepA windows in raster order; false at the end of the
  // region (the position stays).
  bool next(uint32 stepA) const;
  // Jumps to the window at (x, y); false outside the bit image. Only while
  // the region is the whole bit image (else ert_Error).
  bool goTo(int32 xA, int32 yA) const;
  // The window of an input-image position (x, y, scale); moves to that scale
  // first when it is not the current one.
  bool goTo(const ets_Float3DVec& posA) const;
  // The window of a region index in input-image coordinates (x, y, scale).
  ets_Float3DVec pos(int32 indexA) const;
  // The region index of the window at a point, at the current scale.
  int32 scanIndex(const ets_Float2DVec& pointA) const;
  // The picture of the current window's bits: pw x ph, pixel (j, i) 255
  // when bit i of the patch word of column x + j is set, else 0.
  void getPatch(eim_ByteImage& imageA) const;
  // Non-maximum suppression of windows of the current scale given by
  // whole-image indices and activities (threshold 1 or more: nothing);
  // returns the number kept, strongest first, and shrinks both arrays.
  int32 removeOverlaps(float thresholdA, ebs_IntArr& indexArrA, ebs_FloatArr& actArrA) const;

  // The current window and scale.
  int32 x() const { return xE; }
  int32 y() const { return yE; }
  float scale() const { return scaleE; }
  int32 halvings() const { return halvingsE; }
  float scaleLimit() const { return scaleLimitE; }
  // The patch words of the current row, one per bit-image column (and pw
  // zero words after them).
  const uint32* patch() const { return patchE.arrPtr(); }
  const vbf_BitImage& bitImage() const { return bitImageE; }
  int32 bitImageWidth() const { return bitImageE.width(); }
  int32 bitImageHeight() const { return bitImageE.height(); }
  // The work image (the input, filtered and halved).
  int32 workWidth() const { return workWidthE; }
  int32 workHeight() const { return workHeightE; }
  const uint8* workImage() const { return workE.arrPtr(); }

  // Building steps: halves the work image; builds the bit image of the
  // current scale (the region becomes the whole image); fills the patch
  // words of the region's first row.
  void downscale() const;
  virtual void createBitImage() const;
  void initPatchBuffer() const;

 protected:
  // The resampling of one scale: the 16.16 step and the sample counts
  // (after the exact-multiple reduction).
  struct Sampling {
    uint32 step;
    int32 wide;
    int32 high;
  };

  // formatA with the class name in place of its one %s.
  std::string signature(const char* formatA) const;
  // The ten settings; fieldsA of them are read (5, 7, 8 or 10: the layouts
  // of the older versions).
  void writeSettings(esm_OutStream& outA) const;
  void readSettings(esm_InStream& inA, int32 fieldsA);
  // The resampling of scale sA with hA halvings of a wA x hA work image.
  // Refuses, naming functionA, borders out of range, a factor s / 2^h below
  // 1 or not finite and work images of 65536 or more pixels a side; with
  // radii also radii the bit test cannot use (before the factor) and
  // resampled images not larger than the surround box; and what
  // checkScaleImages refuses.
  Sampling sampling(const char* functionA, const vbf_BitParam* paramA, float scaleA,
                    int32 halvingsA, int32 widthA, int32 heightA) const;
  // Refuses (naming functionA) a bit image of wA x hA bits whose scale
  // images cannot be built; this scanner builds any.
  virtual void checkScaleImages(const char* /*functionA*/, int64 /*widthA*/,
                                int64 /*heightA*/) const {}
  // Builds what a new scale needs, after sampling() has accepted it: the
  // bit image here.
  virtual void buildScale() const { createBitImage(); }
  // The bit image of the samples rowsA gives (the region becomes the whole
  // image).
  void buildBitImage(vbf_SampleRows& rowsA, const Sampling& samplingA) const;
  uint16* lineBuffer(int32 sizeA) const;

 private:
  // Raises ert_Error naming functionA when a setting cannot be scanned.
  void checkSettings(const char* functionA) const;
  // The halvings the scale needs, h upwards from halvingsA.
  static int32 halvingsFor(float scaleA, int32 halvingsA);
  // Moves to scale sA (checked before anything changes).
  void setScale(float scaleA) const;
  void fillPatchWords(int32 yA, int32 x0A, int32 x1A) const;

  int32 patchWidthE;
  int32 patchHeightE;
  float minScaleE;
  float maxScaleE;
  float scaleStepE;
  int32 borderWidthE;
  int32 borderHeightE;
  bool preFilterE;
  int32 minWidthE;
  int32 minHeightE;

  mutable vbf_BitParam bitParamE;
  mutable ert_TmplArr<uint8> workE;
  mutable int32 workWidthE = 0;
  mutable int32 workHeightE = 0;
  mutable int32 halvingsE = 0;
  mutable float scaleE = 1.0f;
  mutable int32 xE = 0;
  mutable int32 yE = 0;
  mutable vbf_BitImage bitImageE;
  mutable ert_TmplArr<uint32> patchE;
  mutable float scaleLimitE = 0.0f;
  mutable ert_TmplArr<uint16> lineE;
  mutable ert_TmplArr<uint8> sampleRowE;
  mutable ets_IntRect regionE;
};

// The nearest integer of a float (ties to even) as a signed 16-bit value:
// the window arithmetic of the scanners.
int16 vbf_roundToInt16(float valueA);

#endif  // VISION_ZENDRIK_LEGACY_VBF_SCANNER_H_
