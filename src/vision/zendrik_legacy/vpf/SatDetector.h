// vpf_SatDetector (class id 0x41C00D): a face detector of the detector
// interface. It scans a gray image, or a rectangle of it, at increasing
// scales with the integral-image scanner, evaluates every window with the
// features of its channels (a vpf_SatFeature with its pre-scan and roll
// channels, or any other feature scanned exhaustively), merges overlapping
// hits, keeps hits supported by enough merged windows and returns records
// with confidences tanh(activity / 200) in image coordinates; when nothing
// survives, the best window with a negative confidence. Its scale range can
// be set from a wanted distance range between two reference nodes.
//
// The record is that of vpf_DetectorCore (version 1.06); reading an older
// record with a deprecated element is refused and leaves the detector as it
// was.
#ifndef VISION_ZENDRIK_LEGACY_VPF_SAT_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VPF_SAT_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vpf/DetectorCore.h"

class vpf_SatDetector : public vde_Detector {
 public:
  vpf_SatDetector() : initializedE(false) {}
  vpf_SatDetector(const vpf_SatDetector& detectorA);
  explicit vpf_SatDetector(const ebs_Object& objectA);
  ~vpf_SatDetector() override {}

  // Accepts vpf_SatDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vde_Detector::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Initialises the detector.
  void collectivate() override;
  // Clears the initialised flag and releases the scanner's images and the
  // scratch lists.
  void freeTempData() override;
  void free() override {}

  vde_Detector& operator=(const vde_Detector& detectorA) override;
  int32 patchWidth() const override { return coreE.patchWidth(); }
  int32 patchHeight() const override { return coreE.patchHeight(); }
  // The reference graph; a detector without one raises ert_Error.
  const egp_SpatialGraph& refGraph() const override;
  // The graph of channel indexA (the reference graph for channel 0 without
  // one); an index outside the channels raises.
  const egp_SpatialGraph& refGraph(int32 indexA) const override;
  using vde_Detector::process;
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  // The scale range from a distance range between the reference nodes.
  bool setRange(float minDistA, float maxDistA) override;
  // The roll interval of roll features; false, and (0, 0), without them.
  bool setRollRange(float startA, float rangeA) const override;

  // Copies the record values and the scale range; clears the initialised
  // flag.
  virtual vpf_SatDetector& operator=(const vpf_SatDetector& detectorA);

  void init() const;
  // Scans pose channel channelA.
  int32 pyramidProcess(int32 channelA, const eim_ByteImage& imageA, const ets_IntRect& regionA,
                       vde_DetInfoArr& infoArrA) const;
  // The scale range of pose channel channelA from a wanted distance range.
  void setChannelParameter(int32 channelA, float minDistA, float maxDistA);
  // Registers the landmark graphs of pose channel channelA.
  void setGraphId(int32 channelA, ebs_ObjectList& graphListA);
  // Windows of the single channel the feature accepts, every negStepA
  // positions across the scales.
  int32 getTrainingData(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                        ebs_FloatArr& actArrA, int32 negStepA) const;

  const ebs_ObjectRef& featureRef() const { return coreE.featureE; }
  int32 channels() const { return channelsE.size(); }
  float minScale() const { return coreE.minScaleE; }
  float maxScale() const { return coreE.maxScaleE; }
  float rollStart() const { return coreE.rollStartE; }
  float rollRange() const { return coreE.rollRangeE; }
  const vpf_SatScanner& scanner() const { return coreE.scannerE; }

  vpf_DetectorCore coreE;

 private:
  // Channel channelA after init(); an index outside the channels raises
  // naming functionA.
  ebs_Object& channel(int32 channelA, const char* functionA) const;

  mutable ebs_ObjectArr channelsE;
  mutable bool initializedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_SAT_DETECTOR_H_
