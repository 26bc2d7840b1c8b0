// vpf_PyramidSatDetector (class id 0x41C015): finds faces of several head
// poses in a gray image. Its feature is one weak feature or a collection of
// channel features, normally one pose feature per head pose; pose features
// that ask for it get a mirrored twin channel. For one channel at a time it
// scans the image over a pyramid of scales whose range comes from the
// wanted face size (a distance between two reference nodes of the pose's
// graph) and returns records with confidences tanh(activity / 200) in image
// coordinates. It can also scan all channels at once, like the SAT
// detector, and list training windows.
//
// The record is that of vpf_DetectorCore (version 1.06); reading an older
// record with a deprecated element is refused and leaves the detector as it
// was.
#ifndef VISION_ZENDRIK_LEGACY_VPF_PYRAMID_SAT_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VPF_PYRAMID_SAT_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/vpf/DetectorCore.h"

class vpf_SatDetector;

class vpf_PyramidSatDetector : public ebs_Object {
 public:
  vpf_PyramidSatDetector() : initializedE(false) {}
  vpf_PyramidSatDetector(const vpf_PyramidSatDetector& detectorA);
  explicit vpf_PyramidSatDetector(const ebs_Object& objectA);
  ~vpf_PyramidSatDetector() override {}

  // Accepts vpf_PyramidSatDetector and vpf_SatDetector (and their derived
  // classes).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void freeTempData() override;
  void free() override {}

  // Copies the record values and the scale range; the channels are rebuilt
  // from the copied feature at the next use.
  virtual vpf_PyramidSatDetector& operator=(const vpf_PyramidSatDetector& detectorA);
  // Takes over a SAT detector's configuration.
  virtual vpf_PyramidSatDetector& operator=(const vpf_SatDetector& detectorA);
  virtual int32 patchWidth() const { return coreE.patchWidth(); }
  virtual int32 patchHeight() const { return coreE.patchHeight(); }
  // The reference graph; a detector without one raises ert_Error.
  virtual const egp_SpatialGraph& refGraph() const;
  virtual const egp_SpatialGraph& refGraph(int32 indexA) const;
  virtual bool setRollRange(float rollStartA, float rollRangeA) const;
  // Scans all channels.
  virtual int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                        vde_DetInfoArr& infoArrA) const;
  virtual void setRange(float minDistA, float maxDistA);

  void init() const;
  // Builds the channel list (once): the feature's elements, plus a mirrored
  // copy of every pose feature that asks for one.
  void setupFeature() const;
  // The scale range and hit limit of pose channel channelA; an index
  // outside the channels, or a distance between the reference nodes that
  // cannot be determined, is refused. (The channel operations are virtual
  // so that a module can be run with a stand-in detector.)
  virtual void setChannelParameter(int32 channelA, float minDistA, float maxDistA);
  virtual void setGraphId(int32 channelA, ebs_ObjectList& graphListA);
  // Scans pose channel channelA; returns the records.
  virtual int32 pyramidProcess(int32 channelA, const eim_ByteImage& imageA,
                               const ets_IntRect& regionA, vde_DetInfoArr& infoArrA) const;
  int32 getTrainingData(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                        ebs_FloatArr& actArrA, int32 negStepA) const;

  const ebs_ObjectRef& featureRef() const { return coreE.featureE; }
  int32 channels() const;
  const ebs_Object& channel(int32 channelA) const;
  float minScale() const { return coreE.minScaleE; }
  float maxScale() const { return coreE.maxScaleE; }
  float rollStart() const { return coreE.rollStartE; }
  float rollRange() const { return coreE.rollRangeE; }
  const vpf_SatScanner& scanner() const { return coreE.scannerE; }

  vpf_DetectorCore coreE;

 private:
  // Channel channelA after init(); an index outside the channels raises
  // naming functionA.
  ebs_Object& checkedChannel(int32 channelA, const char* functionA) const;

  mutable ebs_ObjectArr channelsE;
  mutable bool initializedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_PYRAMID_SAT_DETECTOR_H_
