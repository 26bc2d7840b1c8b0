// The sparse cue image of absolute-phase jets and its transform:
//
// - egc_APhSpcCueImg (class id 0x1600E): prepared for an image by init (a
//   4-level byte pyramid of the image and one spatial kernel per Gabor
//   kernel, see SpcTrafo.h); jets are convolved on request at single points,
//   for all kernels (normalised) or a kernel range (not normalised), with or
//   without a per-slot cache. A returned jet belongs to the cue image and
//   changes at the next request. Copies share the pyramid and the kernels of
//   their source (counted); the next init of either gives it its own.
// - egc_APhSpcTrf (class id 0x16013): prepares an egc_APhSpcCueImg for an
//   image with its Gabor parameters.
//
// Records (class header, "<class> version = 1.00"): the cue image nothing
// more (reading restores nothing), the transform "gabor param = ".
#ifndef VISION_ZENDRIK_LEGACY_EGC_APH_SPC_CUE_IMG_H_
#define VISION_ZENDRIK_LEGACY_EGC_APH_SPC_CUE_IMG_H_

#include "vision/zendrik_legacy/egc/APhCue.h"
#include "vision/zendrik_legacy/egc/SpcTrafo.h"
#include "vision/zendrik_legacy/eim/PyramidalImage.h"
#include "vision/zendrik_legacy/evc/CueImage.h"

class egc_APhSpcCueImg : public evc_CueImage {
 public:
  egc_APhSpcCueImg() : widthE(0), heightE(0) {}
  egc_APhSpcCueImg(const egc_APhSpcCueImg& imageA);
  explicit egc_APhSpcCueImg(const ebs_Object& objectA);
  ~egc_APhSpcCueImg() override {}

  // Accepts egc_APhSpcCueImg and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the pyramid and the kernels; the size becomes 0 x 0.
  void free() override;

  evc_CueImage& operator=(const evc_CueImage& imageA) override;
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  // The normalised jet at (xA, yA), no cache.
  const evc_Cue& cue(float xA, float yA) const override;
  // egc_APhCue and its derived classes.
  bool cue(const ebs_ClassId& classIdA) const override;
  // egc_APhHomCueArr.
  const ebs_ClassId& cueCollectionPid() const override;
  // One normalised jet per point, in cluster order, into an
  // egc_APhHomCueArr, an egc_APhCompactCueArr or (magnitudes) an
  // egc_AbsHomCueArr; another collection raises ert_Error, unchanged.
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& collectionA) const override;
  using evc_CueImage::extractCues;

  // Shares the source's pyramid and kernels.
  virtual egc_APhSpcCueImg& operator=(const egc_APhSpcCueImg& imageA);
  // Normalised, through cache slot slotA (-1: none).
  virtual const egc_APhCue& cue(float xA, float yA, int32 slotA) const;
  virtual const egc_APhCue& cue(const ets_Float2DVec& posA) const;
  virtual const egc_APhCue& cue(const ets_Float2DVec& posA, int32 slotA) const;
  // Kernels firstA .. firstA + countA - 1 only (the others 0), not
  // normalised.
  virtual const egc_APhCue& cue(float xA, float yA, int32 firstA, int32 countA) const;
  virtual const egc_APhCue& cue(float xA, float yA, int32 firstA, int32 countA, int32 slotA) const;
  virtual const egc_APhCue& cue(const ets_Float2DVec& posA, int32 firstA, int32 countA) const;
  virtual const egc_APhCue& cue(const ets_Float2DVec& posA, int32 firstA, int32 countA,
                                int32 slotA) const;

  // Prepares the cue image for imageA and paramA; no jet is computed.
  void init(const eim_Image& imageA, const egc_GaborParam& paramA);
  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  // The spatial transform (ert_Error before init), e.g. to size its cache.
  egc_SpcTrafo& spcTrafo() const;

 private:
  // The pyramid (ert_Error before init).
  const eim_PyramidalImage& pyramid() const;

  int32 widthE;
  int32 heightE;
  ebs_ObjectRef pyramidE;
  ebs_ObjectPtr spcTrafoE;
  egc_GaborParam gaborParamE;
};

class egc_APhSpcTrf : public evc_Trafo {
 public:
  egc_APhSpcTrf() {}
  egc_APhSpcTrf(const egc_APhSpcTrf& trafoA);
  explicit egc_APhSpcTrf(const ebs_Object& objectA);
  ~egc_APhSpcTrf() override {}

  // Accepts egc_APhSpcTrf and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // False for other classes, else the transform comparison.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Trafo& operator=(const evc_Trafo& trafoA) override;
  // Another egc_APhSpcTrf (or derived) with equal Gabor parameters.
  bool operator==(const evc_Trafo& trafoA) const override;
  const ebs_ClassId& cueImagePid() const override;
  // Prepares outA, which must be an egc_APhSpcCueImg, for imageA.
  void transform(const eim_Image& imageA, evc_CueImage& outA) const override;

  virtual egc_APhSpcTrf& operator=(const egc_APhSpcTrf& trafoA);

  void gaborParam(const egc_GaborParam& paramA) { gaborParamE = paramA; }
  const egc_GaborParam& gaborParam() const { return gaborParamE; }

 private:
  egc_GaborParam gaborParamE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_APH_SPC_CUE_IMG_H_
