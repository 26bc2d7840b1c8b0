// Full-image cue images of absolute-phase jets (egc_APhCue) and the
// frequency-domain transforms that make them from square images whose side
// is a power of two (at least 8):
//
// - egc_APhHomCueImg (class id 0x1600B), made by egc_APhHomTrf (0x16010):
//   one normalised jet per pixel. The transform computes each kernel at the
//   coarsest resolution that holds its band (FrqTrafo.h) and upsamples it
//   with integer phase arithmetic. Between pixels a jet is the nearest
//   pixel's jet with its phases moved by the sub-pixel offset.
// - egc_APhPyrCueImg (class id 0x1600D), made by egc_APhPyrTrf (0x16012):
//   every kernel's response kept at its reduced resolution (a pyramid over
//   sorted Gabor parameters); a jet is interpolated on request, its phases
//   walked from the coarse samples with the kernel's carrier, and
//   normalised. Positions round to the nearest pixel.
//
// Positions are x (column) and y (row), rounded to the nearest integer
// (ties to even) and wrapped into the image, which repeats periodically. A
// cue(...) result belongs to the image and changes at the next call.
// Phases are 16-bit (65536 steps a turn); moving a point by (dx, dy) turns
// kernel k's phase by k.x dx - k.y dy radians.
//
// Transforms refuse an output of another class, an empty or non-square
// image (before the output changes), and, after initialising the output,
// widths the frequency transform does not take. They keep their frequency
// transform between calls and rebuild it when the width changes.
//
// Records (class header, "<class> version = 1.00"): the homogeneous image
// "width =   ", "height =  ", "cue arr = " and its jet array (which must hold
// width x height jets); the pyramid "width =  ", "height = ", "gabor param = ",
// "k offset arr:" and the offsets, "float image arr:" and one response
// image per kernel (checked as a pyramid: square images of the width halved
// per level, in level order); the transforms "gabor param = ".
#ifndef VISION_ZENDRIK_LEGACY_EGC_APH_CUE_IMG_H_
#define VISION_ZENDRIK_LEGACY_EGC_APH_CUE_IMG_H_

#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/CueImgCommon.h"
#include "vision/zendrik_legacy/eim/AbsPhaseImage.h"
#include "vision/zendrik_legacy/evc/CueImage.h"

class egc_APhHomCueImg : public evc_CueImage {
 public:
  egc_APhHomCueImg() : widthE(0), heightE(0) {}
  egc_APhHomCueImg(const egc_APhHomCueImg& imageA);
  explicit egc_APhHomCueImg(const ebs_Object& objectA);
  ~egc_APhHomCueImg() override {}

  // Accepts egc_APhHomCueImg and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases nothing.
  void free() override {}

  evc_CueImage& operator=(const evc_CueImage& imageA) override;
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  // The jet at (xA, yA); an empty image raises ert_Error.
  const evc_Cue& cue(float xA, float yA) const override;
  // egc_APhCue and its derived classes.
  bool cue(const ebs_ClassId& classIdA) const override;
  const ebs_ClassId& cueCollectionPid() const override;
  // Not available (ert_NotImplementedError).
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& collectionA) const override;
  using evc_CueImage::cue;
  using evc_CueImage::extractCues;

  virtual egc_APhHomCueImg& operator=(const egc_APhHomCueImg& imageA);

  // widthA x heightA jets of paramA (contents unspecified).
  void init(int32 widthA, int32 heightA, const egc_GaborParam& paramA);
  // The jet index of the pixel, wrapped into the image.
  int32 index(int32 xA, int32 yA) const;
  const egc_APhCue& jet(float xA, float yA) const;
  const egc_APhHomCueArr& cueArr() const { return cueArrE; }
  egc_APhHomCueArr& cueArr() { return cueArrE; }

 private:
  int32 widthE;
  int32 heightE;
  egc_APhHomCueArr cueArrE;
  ets_Float2DVecArr kArrE;
  mutable egc_APhCue resultE;
};

class egc_APhPyrCueImg : public evc_CueImage {
 public:
  egc_APhPyrCueImg() : widthE(0), heightE(0), wrapMaskE(0) {}
  egc_APhPyrCueImg(const egc_APhPyrCueImg& imageA);
  explicit egc_APhPyrCueImg(const ebs_Object& objectA);
  ~egc_APhPyrCueImg() override {}

  // Accepts egc_APhPyrCueImg and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases nothing.
  void free() override {}

  evc_CueImage& operator=(const evc_CueImage& imageA) override;
  int32 width() const override { return widthE; }
  int32 height() const override { return heightE; }
  // cue(int, int) at the nearest pixel.
  const evc_Cue& cue(float xA, float yA) const override;
  bool cue(const ebs_ClassId& classIdA) const override;
  const ebs_ClassId& cueCollectionPid() const override;
  // Not available (ert_NotImplementedError).
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& collectionA) const override;
  using evc_CueImage::cue;
  using evc_CueImage::extractCues;

  virtual egc_APhPyrCueImg& operator=(const egc_APhPyrCueImg& imageA);

  // Sizes the image for sorted parameters (else ert_Error) with one
  // response image slot per kernel and the kernels' k offsets (one per
  // kernel, else ert_RangeError).
  void init(int32 widthA, int32 heightA, const egc_GaborParam& paramA,
            const ets_Float2DVecArr& kOffsetArrA);
  // Derives the levels from the response images (see egc_pyramidLevels) and
  // the offsets in phase steps; cue needs it.
  void validate();
  // The normalised jet at the pixel (wrapped); the image must be validated
  // (else ert_Error).
  const egc_APhCue& jet(int32 xA, int32 yA) const;
  eim_AbsPhaseImage& image(int32 kernelA) { return imageArrE[kernelA]; }
  const eim_AbsPhaseImage& image(int32 kernelA) const { return imageArrE[kernelA]; }
  const ebs_IntArr& levelCounts() const { return levelCountsE; }
  const ets_Float2DVecArr& kOffsetArr() const { return kOffsetArrE; }

 private:
  int32 widthE;
  int32 heightE;
  ert_TmplArr<eim_AbsPhaseImage> imageArrE;
  mutable egc_APhCue resultE;
  ets_Float2DVecArr kOffsetArrE;
  ebs_IntArr levelCountsE;
  int32 wrapMaskE;
  ert_TmplArr<uint16> kOffsetXE;
  ert_TmplArr<uint16> kOffsetYE;
  bool validE = false;
};

class egc_APhHomTrf : public evc_Trafo {
 public:
  egc_APhHomTrf() {}
  egc_APhHomTrf(const egc_APhHomTrf& trafoA);
  explicit egc_APhHomTrf(const ebs_Object& objectA);
  ~egc_APhHomTrf() override {}

  // Accepts egc_APhHomTrf and its derived classes.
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
  // The same class family and parameters, and the same width when both
  // have prepared their frequency transform.
  bool operator==(const evc_Trafo& trafoA) const override;
  const ebs_ClassId& cueImagePid() const override;
  // Fills outA, which must be an egc_APhHomCueImg.
  void transform(const eim_Image& imageA, evc_CueImage& outA) const override;

  // The parameters; the frequency transform is made anew on next use.
  virtual egc_APhHomTrf& operator=(const egc_APhHomTrf& trafoA);

  void gaborParam(const egc_GaborParam& paramA);
  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  // Writes kernel kernelA's raw response (rawA, W_r wide, demodulated by
  // kOffsetA) at full resolution into the kernel planes of cueImgA.
  void upsampleAndPhaseCorrection(int32 kernelA, const eim_AbsPhaseImage& rawA,
                                  ets_Float2DVec kOffsetA, egc_APhHomCueImg& cueImgA) const;

 private:
  egc_GaborParam gaborParamE;
  mutable egc_FrqState frqE;
  mutable eim_AbsPhaseImage rawE;
  mutable ebs_AbsPhaseArr rowE;
};

class egc_APhPyrTrf : public evc_Trafo {
 public:
  egc_APhPyrTrf() {}
  egc_APhPyrTrf(const egc_APhPyrTrf& trafoA);
  explicit egc_APhPyrTrf(const ebs_Object& objectA);
  ~egc_APhPyrTrf() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Trafo& operator=(const evc_Trafo& trafoA) override;
  bool operator==(const evc_Trafo& trafoA) const override;
  const ebs_ClassId& cueImagePid() const override;
  // Fills outA, which must be an egc_APhPyrCueImg.
  void transform(const eim_Image& imageA, evc_CueImage& outA) const override;

  virtual egc_APhPyrTrf& operator=(const egc_APhPyrTrf& trafoA);

  void gaborParam(const egc_GaborParam& paramA);
  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  // Puts back the carrier kOffsetA that the frequency-domain transform took
  // off, at the positions of a widthA-wide image.
  void phaseCorrection(eim_AbsPhaseImage& imageA, const ets_Float2DVec& kOffsetA,
                       int32 widthA) const;

 private:
  egc_GaborParam gaborParamE;
  mutable egc_FrqState frqE;
  mutable ets_Float2DVecArr kOffsetArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_APH_CUE_IMG_H_
