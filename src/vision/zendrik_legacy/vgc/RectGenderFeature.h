// vgc_RectGenderFeature (class 0x424002): the gender feature of
// vgc_Classifier that scores one window of a summed-area scanner with a
// boosted patch feature. The reference graph is aligned rigidly onto the
// face's graph; its scale gives the window's scale s, its translation (the
// image of the window's corner) turned by minus the face's in-plane angle
// about the window's centre gives the window's position. With "use
// subimage" the window and a border are first cut out of the image into a
// sub-image (pixels outside the image 0) whose histogram is equalised.
//
// A face smaller than the reference (s < 1), a window larger than the image
// and a window the scanner cannot reach score 0.
//
// Record (version 1.01, number only): "feature arr = ", "patch width = ",
// "patch height = ", "scale step = ", "border width = ", "border height = ",
// "ref graph = ", and for version 1.01 "use subimage = ". Reading refuses a
// first element of "feature arr" that is no vpf_Feature or whose patch does
// not fit the window, and a window the scanner refuses.
//
// calculateGenderScore is const but writes the scanner and the sub-image, so
// one feature object serves one thread at a time.
#ifndef VISION_ZENDRIK_LEGACY_VGC_RECT_GENDER_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VGC_RECT_GENDER_FEATURE_H_

#include <string>

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/ets/IntVec.h"
#include "vision/zendrik_legacy/vpf/SatScanner.h"

class vgc_RectGenderFeature : public ebs_Object {
 public:
  vgc_RectGenderFeature();
  vgc_RectGenderFeature(const vgc_RectGenderFeature& featureA);
  explicit vgc_RectGenderFeature(const ebs_Object& objectA);
  ~vgc_RectGenderFeature() override {}

  // Accepts vgc_RectGenderFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A refused record leaves the feature as it was; a version 1.00 record
  // leaves "use subimage" as it was.
  esm_InStream& read(esm_InStream& inA) override;
  // Copies every streamed field.
  virtual vgc_RectGenderFeature& operator=(const vgc_RectGenderFeature& featureA);

  // The feature's score of the face that the graph locates in the image, in
  // (-1, 1). Errors of the alignment and of the feature propagate.
  float calculateGenderScore(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA) const;

  // What is wrong with the configuration; empty when nothing is.
  std::string configurationFault() const;
  // The last sub-image (after equalisation) and its corner in the image.
  const eim_ByteImage& subImage() const { return subImageE; }
  const ets_Int2DVec& subImageOrigin() const { return subImageOriginE; }

  ebs_ObjectArr featureArrE;
  int32 patchWidthE;
  int32 patchHeightE;
  float scaleStepE;
  int32 borderWidthE;
  int32 borderHeightE;
  egp_SpatialGraph refGraphE;
  bool useSubimageE;

 private:
  mutable vpf_SatScanner scannerE;
  mutable eim_ByteImage subImageE;
  mutable ets_Int2DVec subImageOriginE;
  mutable eim_HistEqualization histEqualizationE;
};

#endif  // VISION_ZENDRIK_LEGACY_VGC_RECT_GENDER_FEATURE_H_
