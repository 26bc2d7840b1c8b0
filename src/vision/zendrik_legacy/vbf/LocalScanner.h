// vbf_LocalScanner (class id 0x416013): the scanner of the bit-image
// landmark refiners. It turns one gray image, reduced by 2^s (s the scale
// exponent), into a centre-surround bit image (BitImage.h, no borders, no
// resampling) and walks a window of patch width x patch height reduced
// pixels over sub-regions of it, keeping one patch word per column for the
// current window row.
//
// Regions are requested in the coordinates of the assigned image and
// scanned in work (reduced) coordinates: (min >> s, max >> s), clipped to
// the bit image. Windows start at minX <= x < maxX - pw and minY <= y <
// maxY - ph; with n = maxX - minX - pw windows to a row, window (x, y) has
// the index (x - minX) + (y - minY) n. A region that leaves no window in a
// row (n < 1) is refused before it is scanned. For s > 0 the scan can step
// through every phase (offX, offY) of the reduction grid (nextOffset);
// positions are given back in the assigned image's coordinates.
//
// Settings: patch width (0 to 65535), patch height (0 to 32), scale exp (0 to
// 15); record version 1.00: "patch width =", "patch height =", "scale exp ="
// (keys padded to 15 characters); binary three int32.
#ifndef VISION_ZENDRIK_LEGACY_VBF_LOCAL_SCANNER_H_
#define VISION_ZENDRIK_LEGACY_VBF_LOCAL_SCANNER_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vbf/BitImage.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"

class eim_ByteImage;

class vbf_LocalScanner : public ebs_Object {
 public:
  vbf_LocalScanner() { rawInit(); }
  vbf_LocalScanner(const vbf_LocalScanner& scannerA);
  explicit vbf_LocalScanner(const ebs_Object& objectA);
  ~vbf_LocalScanner() override {}

  // Accepts vbf_LocalScanner and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vbf_LocalScanner; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Patch size, bit parameter and scale exp; no image, region or buffer.
  virtual vbf_LocalScanner& operator=(const vbf_LocalScanner& scannerA);

  void rawInit();
  int32 patchWidth() const { return patchWidthE; }
  int32 patchHeight() const { return patchHeightE; }
  int32 scaleExp() const { return scaleExpE; }
  void patchWidth(int32 valueA) { patchWidthE = valueA; }
  void patchHeight(int32 valueA) { patchHeightE = valueA; }
  void scaleExp(int32 valueA) { scaleExpE = valueA; }

  // Takes a w x h image (rows w bytes apart) and the bit parameter, starts
  // at phase (0, 0) with the whole image as region, reduces it and builds
  // the bit image.
  void assign(const uint8* pixelsA, int32 widthA, int32 heightA,
              const vbf_BitParam& paramA) const;
  // Takes other radii and rebuilds the bit image (the region becomes the
  // whole bit image); in every case returns to the region start.
  void bitParam(const vbf_BitParam& paramA) const;
  const vbf_BitParam& bitParam() const { return bitParamE; }
  // The region in the assigned image's coordinates (maximum exclusive).
  void origScanRegion(const ets_IntRect& regionA) const;
  // The work region of the requested region (refused when it leaves no
  // window in a row).
  void setWorkScanRegion() const;
  void resetScan() const;
  // The next window in row order; false at the end (the window stays).
  bool next() const;
  // Moves to the window at (xA, yA) of the work region, or of a window index
  // (outside the region: ert_Error).
  void goTo(int32 xA, int32 yA) const;
  void goTo(int32 indexA) const;
  // The next phase of the reduction grid (offX fastest), rebuilt; false once
  // all 4^s phases were visited.
  bool nextOffset() const;
  // Top-left corner of the window of an index, in image coordinates.
  ets_Float2DVec pos(int32 indexA) const;
  // The activity-weighted centre of the candidates' windows into posA and
  // their combined confidence 1 - prod(1 - a); (0, 0) and 0 without
  // candidates or for activities summing to 0 or less.
  float weightedPosition(const ebs_IntArr& idxArrA, const ebs_FloatArr& actArrA,
                         ets_Float2DVec& posA) const;

  // The picture of the current window's bits: patch width x patch height,
  // pixel (j, k) 255 when bit k of the patch word of column x + j is set,
  // else 0.
  void getPatch(eim_ByteImage& imageA) const;

  // Half the window in image pixels, ((pw << s) / 2, (ph << s) / 2): from a
  // window's corner to its centre.
  ets_Float2DVec halfWindow() const;

  // Building steps.
  void downscale() const;
  void createBitImage() const;
  void initPatchBuffer() const;

  // The current window, its index, and the patch words (one per bit-image
  // column, then pw zero words).
  int32 x() const { return xE; }
  int32 y() const { return yE; }
  int32 index() const;
  const uint32* patch() const { return patchE.arrPtr(); }
  const ets_IntRect& workScanRegion() const { return workRegionE; }
  const vbf_BitImage& bitImage() const { return bitImageE; }
  int32 offsetX() const { return offsetXE; }
  int32 offsetY() const { return offsetYE; }
  int32 workWidth() const { return workWidthE; }
  int32 workHeight() const { return workHeightE; }
  const uint8* workImage() const { return workE.arrPtr(); }

 private:
  void checkSettings(const char* functionA) const;
  // Windows to a row of the work region; refuses a region without any.
  int32 rowWindows(const char* functionA) const;
  void fillPatchWords(int32 yA) const;

  int32 patchWidthE;
  int32 patchHeightE;
  int32 scaleExpE;

  mutable vbf_BitParam bitParamE;
  mutable ert_TmplArr<uint8> sourceE;
  mutable int32 sourceWidthE = 0;
  mutable int32 sourceHeightE = 0;
  mutable ert_TmplArr<uint8> workE;
  mutable int32 workWidthE = 0;
  mutable int32 workHeightE = 0;
  mutable int32 offsetXE = 0;
  mutable int32 offsetYE = 0;
  mutable ets_IntRect regionE;
  mutable ets_IntRect workRegionE;
  mutable vbf_BitImage bitImageE;
  mutable ert_TmplArr<uint32> patchE;
  mutable int32 xE = 0;
  mutable int32 yE = 0;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_LOCAL_SCANNER_H_
