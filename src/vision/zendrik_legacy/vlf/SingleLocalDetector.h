// vlf_SingleLocalDetector (class id 0x425017): a landmark refiner that finds
// one facial part (or the whole face) again in a normalised region and
// places its reference graph there.
//
// process: the image trafo cuts the normalised work image and maps the input
// graph into it; one cascade ("feature") is scanned over that image at the
// scales "min scale", x "scale step", ... below "max scale", on a grid of
// "stride" pixels of the scaled image. Every window votes with its
// confidence x "stage base"^(active stages - stage reached); windows that
// stop at most "dense stage drop" stages short of the end also get their 8
// neighbours evaluated. The vote-weighted mean window centre and geometric
// mean scale place and size the reference graph, which is mapped back into
// the image by the rigid fit of the work graph onto the input graph and,
// with a "graph merger", merged with the input graph. The result is the mean
// vote, mapped by "conf map" when set.
//
// Scale space: coarse scales halve the source work image in place (2 x 2
// integer averages) until the remaining factor is at most 2; the scaled image
// is resampled from it in 16.16 fixed point. Scales below 1 would read past
// the source: the scan starts at max("min scale", 1).
//
// Refused with ert_Error: a missing or wrong image trafo, feature, conf map,
// reference graph or graph merger; a stride below 1 or a scale step not
// above 1 when there is a scale range to scan (either would never end).
//
// Record version 1.00 (number only): "image trafo =", "feature =", "stage
// base =", "min scale =", "max scale =", "scale step =", "stride =", "dense
// stage drop =", "ref graph =", "graph merger =", "conf map ="; in text
// "dense stage drop =" and "graph merger =" may be missing (they keep their
// values). Binary: the same eleven values in this order.
#ifndef VISION_ZENDRIK_LEGACY_VLF_SINGLE_LOCAL_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VLF_SINGLE_LOCAL_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vlf_SingleLocalDetector : public vde_LocalDetector {
 public:
  vlf_SingleLocalDetector();
  vlf_SingleLocalDetector(const vlf_SingleLocalDetector& detectorA);
  explicit vlf_SingleLocalDetector(const ebs_Object& objectA);
  ~vlf_SingleLocalDetector() override {}

  // Accepts vlf_SingleLocalDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override;
  // The eleven stream fields.
  virtual vlf_SingleLocalDetector& operator=(const vlf_SingleLocalDetector& detectorA);
  // True for an object of the same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using vde_LocalDetector::process;
  // Refines inGraphA into outGraphA (may be one graph); returns the
  // confidence. outGraphA is written only when everything succeeded.
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  // Scale space over the source work image.
  void downscale() const;
  void createWorkImage() const;
  void createIntImages() const;
  bool setScale(float scaleA, int32, int32) const;
  // The source work image (the image trafo's output, halved in place), the
  // scaled work image, the current scale and the halvings applied.
  eim_ByteImage& sourceImage() const { return sourceE; }
  const eim_ByteImage& scaledImage() const { return scaledE; }
  float currentScale() const { return scaleE; }
  int32 halvings() const { return halvingsE; }

  ebs_ObjectRef imageTrafoE;
  ebs_ObjectRef featureE;
  float stageBaseE;
  float minScaleE;
  float maxScaleE;
  float scaleStepE;
  int32 strideE;
  int32 denseStageDropE;
  ebs_ObjectRef refGraphE;
  ebs_ObjectRef confMapE;
  ebs_ObjectRef graphMergerE;

 private:
  mutable eim_ByteImage sourceE;
  mutable eim_ByteImage scaledE;
  mutable eim_IntImage integralE;
  mutable eim_IntImage squaredE;
  mutable ebs_ShortArr lineE;
  mutable float scaleE;
  mutable int32 halvingsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_SINGLE_LOCAL_DETECTOR_H_
