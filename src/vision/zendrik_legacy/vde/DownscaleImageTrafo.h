// vde_DownscaleImageTrafo (class 0x41F016): a graph-guided image transform
// that cuts a region out of an image, reduces it by an integer factor and
// maps a landmark graph into the reduced image's coordinates, for
// components that want a smaller working image with a matching graph.
//
// The region (maximum exclusive) is intersected with the image; a region of
// no area means the whole image. The output is (region width / factor) x
// (region height / factor), each pixel the mean of a factor x factor block
// (factor 2 rounds halves up, larger factors round the mean to even); rows
// and columns of the region beyond whole blocks are not used. Gray and
// colour images, the output of the input's kind. A graph node at p maps to
// (p - region minimum) / factor (z and the principal matrix scaled alike).
//
// Record: the version 1.00 alone, then text a "{ ... }" block of "region ="
// (the rectangle's record) and "factor =", read in any order; binary the
// rectangle and the int32 factor. A record whose factor is below 1 is
// refused and leaves the transform as it was.
#ifndef VISION_ZENDRIK_LEGACY_VDE_DOWNSCALE_IMAGE_TRAFO_H_
#define VISION_ZENDRIK_LEGACY_VDE_DOWNSCALE_IMAGE_TRAFO_H_

#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vde_DownscaleImageTrafo : public vde_ImageTrafo {
 public:
  // The whole image, factor 1.
  vde_DownscaleImageTrafo() : factorE(1) {}
  explicit vde_DownscaleImageTrafo(int32 factorA) : factorE(factorA) {}
  vde_DownscaleImageTrafo(const ets_IntRect& regionA, int32 factorA)
      : regionE(regionA), factorE(factorA) {}
  vde_DownscaleImageTrafo(const vde_DownscaleImageTrafo& trafoA);
  explicit vde_DownscaleImageTrafo(const ebs_Object& objectA);
  ~vde_DownscaleImageTrafo() override {}

  // Accepts vde_DownscaleImageTrafo (or derived).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_ImageTrafo& operator=(const vde_ImageTrafo& trafoA) override;
  virtual vde_DownscaleImageTrafo& operator=(const vde_DownscaleImageTrafo& trafoA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Both gray images or both colour images (or derived).
  bool supports(const ebs_ClassId& inClassA, const ebs_ClassId& outClassA,
                bool flagA) const override;
  // The reduction above. A factor below 1 or another pair of image kinds
  // raises ert_Error before the output changes; the output may be the
  // input image.
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
               eim_Image& outImageA) const override;
  void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA, eim_Image& outImageA,
               egp_SpatialGraph& outGraphA) const override;

  ets_IntRect regionE;
  int32 factorE;
};

#endif  // VISION_ZENDRIK_LEGACY_VDE_DOWNSCALE_IMAGE_TRAFO_H_
