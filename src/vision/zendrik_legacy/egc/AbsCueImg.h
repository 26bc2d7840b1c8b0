// Full-image cue images of magnitude jets (egc_AbsCue) and the
// frequency-domain transforms that make them from square images whose side
// is a power of two (at least 8):
//
// - egc_AbsHomCueImg (class id 0x1600A), made by egc_AbsHomTrf (0x1600F):
//   a normalised jet for every pixel, each kernel's response upsampled
//   linearly from the resolution the frequency transform delivers.
// - egc_AbsPyrCueImg (class id 0x1600C), made by egc_AbsPyrTrf (0x16011):
//   one response image per kernel at its reduced resolution (a pyramid over
//   sorted parameters); a jet is interpolated on request, at whole pixels
//   or, with sub-pixel precision, at 1/256 pixel, and normalised.
//
// Positions round to the nearest integer (ties to even) and wrap: the image
// repeats periodically. A cue(...) result belongs to the image and changes
// at the next call. extractCues fills an egc_AbsHomCueArr with copies of
// the jets at the cluster's points.
//
// Transforms refuse an output of another class and an empty or non-square
// image before the output changes; widths the frequency transform does not
// take are refused after the output was initialised.
//
// Records (class header, "<class> version = 1.00"): the homogeneous image
// "width =       ", "height =      ", "cue arr = " (width x height jets);
// the pyramid "width =  ", "height = ", "gabor param = ",
// "sub pixel precision = ", "float image arr:" and one eim_FloatImage per
// kernel (checked as a pyramid); the transforms "gabor param = " and, for
// the pyramid transform, "sub pixel precision = ".
#ifndef VISION_ZENDRIK_LEGACY_EGC_ABS_CUE_IMG_H_
#define VISION_ZENDRIK_LEGACY_EGC_ABS_CUE_IMG_H_

#include "vision/zendrik_legacy/egc/AbsCue.h"
#include "vision/zendrik_legacy/egc/CueImgCommon.h"
#include "vision/zendrik_legacy/evc/CueImage.h"

class egc_AbsHomCueImg : public evc_CueImage {
 public:
  egc_AbsHomCueImg() : widthE(0), heightE(0) {}
  egc_AbsHomCueImg(const egc_AbsHomCueImg& imageA);
  explicit egc_AbsHomCueImg(const ebs_Object& objectA);
  ~egc_AbsHomCueImg() override {}

  // Accepts egc_AbsHomCueImg and its derived classes.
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
  // The jet of the nearest pixel; an empty image raises ert_Error.
  const evc_Cue& cue(float xA, float yA) const override;
  // egc_AbsCue and its derived classes.
  bool cue(const ebs_ClassId& classIdA) const override;
  const ebs_ClassId& cueCollectionPid() const override;
  bool subPixelPrecision() const override { return true; }
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& collectionA) const override;
  using evc_CueImage::extractCues;

  virtual egc_AbsHomCueImg& operator=(const egc_AbsHomCueImg& imageA);
  virtual const evc_Cue& cue(const ets_Float2DVec& posA) const;

  void init(int32 widthA, int32 heightA, const egc_GaborParam& paramA);
  // The jet index of the nearest pixel, wrapped into the image.
  int32 index(float xA, float yA) const;
  const egc_AbsHomCueArr& cueArr() const { return cueArrE; }
  egc_AbsHomCueArr& cueArr() { return cueArrE; }

 private:
  int32 widthE;
  int32 heightE;
  egc_AbsHomCueArr cueArrE;
};

class egc_AbsPyrCueImg : public evc_CueImage {
 public:
  egc_AbsPyrCueImg() : widthE(0), heightE(0), subPixelPrecisionE(false), widthMaskE(-1) {}
  egc_AbsPyrCueImg(const egc_AbsPyrCueImg& imageA);
  explicit egc_AbsPyrCueImg(const ebs_Object& objectA);
  ~egc_AbsPyrCueImg() override {}

  // Accepts egc_AbsPyrCueImg and its derived classes.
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
  // The jet at the nearest pixel, or at 1/256 pixel with sub-pixel
  // precision; the image must be validated (else ert_Error).
  const evc_Cue& cue(float xA, float yA) const override;
  bool cue(const ebs_ClassId& classIdA) const override;
  const ebs_ClassId& cueCollectionPid() const override;
  bool subPixelPrecision() const override { return subPixelPrecisionE; }
  evc_CueCollection& extractCues(const ege_Cluster2D& clusterA,
                                 evc_CueCollection& collectionA) const override;
  using evc_CueImage::extractCues;

  virtual egc_AbsPyrCueImg& operator=(const egc_AbsPyrCueImg& imageA);
  virtual const evc_Cue& cue(const ets_Float2DVec& posA) const;

  // Sizes the image for sorted parameters (else ert_Error, nothing changed)
  // with one response image slot per kernel.
  void init(int32 widthA, int32 heightA, const egc_GaborParam& paramA);
  // Derives the levels from the response images (see egc_pyramidLevels).
  void validate();
  // The normalised jet at the whole pixel (wrapped).
  const egc_AbsCue& jet(int32 xA, int32 yA) const;
  void subPixelPrecision(bool flagA) { subPixelPrecisionE = flagA; }
  eim_FloatImage& image(int32 kernelA) { return imageArrE[kernelA]; }
  const eim_FloatImage& image(int32 kernelA) const { return imageArrE[kernelA]; }
  const ebs_IntArr& levelCounts() const { return levelCountsE; }

 private:
  // Raises unless validated.
  void checkValid() const;
  const egc_AbsCue& subPixelJet(float xA, float yA) const;

  int32 widthE;
  int32 heightE;
  ert_TmplArr<eim_FloatImage> imageArrE;
  mutable egc_AbsCue jetE;
  ebs_IntArr levelCountsE;
  bool subPixelPrecisionE;
  int32 widthMaskE;
  bool validE = false;
};

class egc_AbsHomTrf : public evc_Trafo {
 public:
  egc_AbsHomTrf() {}
  egc_AbsHomTrf(const egc_AbsHomTrf& trafoA);
  explicit egc_AbsHomTrf(const ebs_Object& objectA);
  ~egc_AbsHomTrf() override {}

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
  // Fills outA, which must be an egc_AbsHomCueImg.
  void transform(const eim_Image& imageA, evc_CueImage& outA) const override;

  virtual egc_AbsHomTrf& operator=(const egc_AbsHomTrf& trafoA);

  void gaborParam(const egc_GaborParam& paramA);
  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  // Writes the response rawA (w wide) of kernel kernelA, upsampled linearly
  // to the width of cueImgA, into its kernel plane.
  void upsample(int32 kernelA, const eim_FloatImage& rawA, egc_AbsHomCueImg& cueImgA) const;

 private:
  egc_GaborParam gaborParamE;
  mutable egc_FrqState frqE;
  mutable eim_FloatImage rawE;
  mutable ebs_FloatArr rowE;
};

class egc_AbsPyrTrf : public evc_Trafo {
 public:
  egc_AbsPyrTrf() : subPixelPrecisionE(false) {}
  egc_AbsPyrTrf(const egc_AbsPyrTrf& trafoA);
  explicit egc_AbsPyrTrf(const ebs_Object& objectA);
  ~egc_AbsPyrTrf() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  evc_Trafo& operator=(const evc_Trafo& trafoA) override;
  // Also the sub-pixel flag.
  bool operator==(const evc_Trafo& trafoA) const override;
  const ebs_ClassId& cueImagePid() const override;
  // Fills outA, which must be an egc_AbsPyrCueImg.
  void transform(const eim_Image& imageA, evc_CueImage& outA) const override;

  virtual egc_AbsPyrTrf& operator=(const egc_AbsPyrTrf& trafoA);

  void gaborParam(const egc_GaborParam& paramA);
  const egc_GaborParam& gaborParam() const { return gaborParamE; }
  void subPixelPrecision(bool flagA) { subPixelPrecisionE = flagA; }
  bool subPixelPrecision() const { return subPixelPrecisionE; }

 private:
  egc_GaborParam gaborParamE;
  bool subPixelPrecisionE;
  mutable egc_FrqState frqE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_ABS_CUE_IMG_H_
