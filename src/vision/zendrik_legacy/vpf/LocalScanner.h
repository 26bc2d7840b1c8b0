// vpf_LocalScanner (class id 0x41C010): walks the window positions inside
// a small search region of one gray image at its own resolution and hands
// each window to a weak feature's summed-area activity after a contrast
// test. It keeps the summed-area table and the squared summed-area table of
// the whole image, and a counted reference to the image.
//
// Record (version 1.00, number only): "patch width =   ", "patch height =  "
// (int32), one a line; binary the two values. A patch side below 1 is
// refused.
#ifndef VISION_ZENDRIK_LEGACY_VPF_LOCAL_SCANNER_H_
#define VISION_ZENDRIK_LEGACY_VPF_LOCAL_SCANNER_H_

#include "vision/zendrik_legacy/ert/TmplPtr.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/vpf/Feature.h"
#include "vision/zendrik_legacy/vpf/ScanWindow.h"

class vpf_LocalScanner : public ebs_Object {
 public:
  vpf_LocalScanner() : patchWidthE(24), patchHeightE(24) {}
  // Copies the patch size only.
  vpf_LocalScanner(const vpf_LocalScanner& scannerA);
  explicit vpf_LocalScanner(const ebs_Object& objectA);
  ~vpf_LocalScanner() override {}

  // Accepts vpf_LocalScanner and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vpf_LocalScanner.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vpf_LocalScanner& operator=(const vpf_LocalScanner& scannerA);

  // Holds the image (counted), builds both tables, makes the whole image
  // the scan region and moves to its minimum corner.
  void assign(const eim_ByteImage& imageA) const;
  // Rebuilds both tables for the held image.
  void createSatImages() const;
  // The scan region clipped to the image; the position becomes its minimum.
  void scanRegion(const ets_IntRect& rectA) const;
  void scanRegion(int32 indexA, int32 widthA, int32 heightA) const;
  void resetScan() const;
  bool next(uint32 stepA) const;
  // Whole-image region only (another region raises ert_Error).
  bool goTo(int32 xA, int32 yA) const;
  // The position rounded (ties to even) to signed 16-bit values.
  bool goTo(const ets_Float2DVec& posA) const;
  void getScanPos(const ets_Float2DVec& posA, int32& xA, int32& yA) const;
  int32 scanIndex(const ets_Float2DVec& posA) const;
  // The image pixels of the current window.
  void getPatch(eim_ByteImage& patchA) const;
  // The feature's summed-area activity of the current window with invDev
  // n / sqrt(V) (V = n Q - A^2), or -1 when V does not exceed minVarA or the
  // window does not lie inside the image.
  float activity(const vpf_Feature& featureA, float minVarA) const;

  int32 x() const { return windowE.xE; }
  int32 y() const { return windowE.yE; }
  const ets_IntRect& region() const { return windowE.regionE; }

  int32 patchWidthE;
  int32 patchHeightE;

 private:
  mutable ert_TmplPtr<eim_ByteImage> imageE;
  mutable vpf_ScanWindow windowE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_LOCAL_SCANNER_H_
