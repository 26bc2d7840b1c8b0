// vpf_Feature (class id 0x41C001, not creatable): the interface of every
// trained weak feature of the integral-image module. A feature looks at one
// fixed-size window (its patch) and returns an activity; larger means more
// like the trained object, and a scanning detector records a window as a hit
// when its activity is 0 or more. A cascade-like feature reports a rejection
// in stage s as -1 / (s + 1).
//
// The activity is offered on a gray byte patch (with or without the patch's
// mean and inverse standard deviation), on a window of an inclusive
// summed-area table, and on a prepared sample; the rotations and mirrors
// derive roll and mirror channels from one trained feature. A feature has no
// record of its own beyond its class header.
#ifndef VISION_ZENDRIK_LEGACY_VPF_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VPF_FEATURE_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"

class egp_SpatialGraph;
class vpf_Sample;

class vpf_Feature : public ebs_Object {
 public:
  vpf_Feature() {}
  vpf_Feature(const vpf_Feature& featureA) : ert_RefCounter(), ebs_Object(featureA) {}
  ~vpf_Feature() override {}

  // Accepts vpf_Feature and its derived classes and runs the typed
  // assignment of the target's class.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vpf_Feature; no data is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  // Typed assignment; the interface copies nothing.
  virtual vpf_Feature& operator=(const vpf_Feature& featureA);
  virtual int32 patchWidth() const = 0;
  virtual int32 patchHeight() const = 0;
  // Whether the feature places face nodes inside its patch.
  virtual bool hasGraph() const;
  virtual const egp_SpatialGraph& graph() const;
  virtual bool supportsRoll() const;
  // On a summed-area window: iPatchA is the table entry at the window's
  // top-left corner, iWidthA the table's row step, invDevA 1/sigma of the
  // window's gray values.
  virtual float activity(const uint32* iPatchA, int32 iWidthA, float invDevA) const;
  // On a byte patch whose rows lie imageWidthA bytes apart, with its mean
  // and inverse standard deviation (0 for a flat patch).
  virtual float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                         float invDevA) const = 0;
  // The same computing the statistics first.
  virtual float activity(const uint8* patchA, int32 imageWidthA) const;
  // On a sample, its width the row step; a sample with fewer pixels than
  // the patch raises ert_Error.
  virtual float activity(const vpf_Sample& sampleA) const;
  // Quarter turns in image coordinates (patch width and height exchanged)
  // and mirrors; the activity of the changed feature on the changed patch
  // is that of the feature on the patch.
  virtual void rotateRight90();
  virtual void rotateLeft90();
  virtual void mirrorX();
  virtual void mirrorY();
};

// The mean and inverse standard deviation of n pixels from their sum and
// square sum: k = 1/n (rounded to float), mean = sum k, v = squares k -
// mean^2, inverse deviation 1/sqrt(v), 0 when v is not positive (both 0
// for no pixels).
void vpf_statistics(uint32 sumA, uint32 squaresA, int32 countA, float& meanA, float& invDevA);

// The same over a w x h byte patch whose rows lie strideA bytes apart.
void vpf_patchStatistics(const uint8* patchA, int32 strideA, int32 widthA, int32 heightA,
                         float& meanA, float& invDevA);

// The feature a reference holds; null when it is empty or holds an object
// that is no vpf_Feature.
vpf_Feature* vpf_featureOf(const ebs_ObjectRef& refA);

#endif  // VISION_ZENDRIK_LEGACY_VPF_FEATURE_H_
