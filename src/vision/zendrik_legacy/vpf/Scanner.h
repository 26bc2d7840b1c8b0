// vpf_Scanner (class id 0x41C005): the bit-image scanner of the bit-feature
// module (vbf_Scanner) that also keeps the resampled gray image of the
// current scale, so that a detector can score gray features on the very
// samples the bits come from (vpf_ScanDetector).
//
// Scaled image: Wbit x Hbit bytes (the bit image's size), sample (x, y) of
// the resampled image at (BW + x, BH + y), the borders 0. It is resampled
// once per scale (createWorkImage) and the bit image is built from it
// (createBitImage), so its interior equals the samples the bits are
// computed from; a change of radii rebuilds only the bits.
//
// Settings, operations, bounds and messages are those of vbf_Scanner, with
// this class's name in the signatures. Record: version 1.00 (number only)
// with the ten keys of the vbf_Scanner record; no older layouts.
#ifndef VISION_ZENDRIK_LEGACY_VPF_SCANNER_H_
#define VISION_ZENDRIK_LEGACY_VPF_SCANNER_H_

#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/vbf/Scanner.h"

class vpf_Scanner : public vbf_Scanner {
 public:
  vpf_Scanner() {}
  vpf_Scanner(const vpf_Scanner& scannerA);
  explicit vpf_Scanner(const ebs_Object& objectA);
  ~vpf_Scanner() override {}

  // Accepts vpf_Scanner and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vpf_Scanner; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // The ten settings and the bit parameters (as from a vbf_Scanner).
  virtual vpf_Scanner& operator=(const vpf_Scanner& scannerA);
  using vbf_Scanner::operator=;

  // Resamples the work image at the current scale into the scaled image
  // (borders cleared). Refuses, before anything changes, borders out of
  // range ("%s:\n borderHeightE >= 32" for 32 rows or more) and scales the
  // work image cannot be resampled at.
  void createWorkImage() const;
  // The bit image of the scaled image: the checks of vbf_Scanner, then
  // "%s:\n work image was not created" when the scaled image was not made
  // for the current scale.
  void createBitImage() const override;

  // The scaled image of the current scale; rows Wbit bytes apart.
  const eim_ByteImage& scaledImage() const { return scaledE; }

 protected:
  void checkScaleImages(const char* functionA, int64 widthA, int64 heightA) const override;
  void buildScale() const override;

 private:
  mutable eim_ByteImage scaledE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_SCANNER_H_
