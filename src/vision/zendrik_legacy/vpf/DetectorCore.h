// The configuration and the scanning frame that the SAT face detector and
// the multi-channel pyramid detector share: the fifteen record values, the
// reading of their older records, the current scale range and roll
// interval, the embedded scanner, and the frame of a detection: the region,
// the scale loop, hit merging, the hit limit, the best candidate of an empty
// result and the conversion of activities into confidences (tanh(a / 200)).
//
// Record (version 1.06, number only): "patch width =   ", "patch height =  ",
// "min def scale = ", "max def scale = ", "scale step =    ",
// "overlap thr =   ", "border width =  ", "border height = ", "ref graph = ",
// "ref id 1 =  ", "ref id 2 =  ", "hit limit = ", "feature = ",
// "compact features = ", "min contrast = ", one a line; binary the same
// values. Older records: up to 1.05 a "pre filter =" flag after the ids
// (true is refused); up to 1.01 a pre-scan stride and activity (dropped),
// the hit limit only in 1.01, and a "pre feature =" reference that must be
// empty; 1.03 a dropped "feature r45 =" reference after the feature; the
// last two fields from 1.05.
#ifndef VISION_ZENDRIK_LEGACY_VPF_DETECTOR_CORE_H_
#define VISION_ZENDRIK_LEGACY_VPF_DETECTOR_CORE_H_

#include <functional>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vpf/SatScanner.h"

class vpf_DetectorCore {
 public:
  vpf_DetectorCore();

  // The record values (references as copies of their objects) and the
  // current scale range.
  void copyConfiguration(const vpf_DetectorCore& coreA);
  void write(esm_OutStream& outA) const;
  // Reads the fields of a record of versionA; a refused record (a
  // deprecated element, a reference graph of another class) changes
  // nothing. The scale range becomes unset. Refusals name functionA.
  void read(esm_InStream& inA, int32 versionA, const char* functionA);

  // The configured size, else that of the feature (of its first element
  // for a collection; 0 for another object); -1 with neither.
  int32 patchWidth() const;
  int32 patchHeight() const;
  // The reference graph; a detector without one raises ert_Error naming
  // functionA.
  const egp_SpatialGraph& refGraph(const char* functionA) const;
  // Whether the feature, or the first element of a feature collection,
  // supports roll.
  bool featureSupportsRoll() const;
  // The scale range min(1, ...) from a wanted distance range between the
  // reference nodes of graphA (distance d): maxDist / d and max(1,
  // min(minDist, maxDist) / d); a distance that cannot be determined (d <= 0)
  // raises naming functionA.
  static float refDistance(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A,
                           const char* functionA);

  // Defaults for an unset scale range, and the scanner's configuration.
  void configureScanner() const;
  // The scanner's configuration with a window of pwA x phA (-1: not
  // specified, refused naming functionA).
  void prepareScanner(int32 pwA, int32 phA, const char* functionA) const;
  // Releases the scanner's images and the scratch list.
  void freeTempData();
  // (pw ph min contrast)^2 in single precision.
  float minVar(int32 pwA, int32 phA) const;

  // The frame of a detection: the region clipped to the image (the whole
  // image for a region without extent), the scanner assigned, one call of
  // scaleA(best) per scale while a window fits, then merging (by pan and
  // tilt when samePanTiltA), the hit limit, the best candidate when nothing
  // remains and the confidences in image coordinates. Returns the records.
  int32 detect(const eim_ByteImage& imageA, const ets_IntRect& regionA, vde_DetInfoArr& outA,
               bool samePanTiltA, const char* functionA,
               const std::function<void(vde_DetInfo& bestA)>& scaleA) const;
  // One scale of the all-channel scan: a vpf_SatFeature channel scans its
  // roll channels, any other feature every window; the records are
  // appended to outA with gdx set to the channel index.
  void scanChannels(const ebs_ObjectArr& channelsA, float minVarA, vde_DetInfoArr& outA,
                    vde_DetInfo& bestA) const;
  // Scans every window of the current scale with a plain feature: records
  // (activity 0 or more) go to hitsA, the best window to bestA.
  void scanExhaustively(const vpf_Feature& featureA, float minVarA, vde_DetInfoArr& hitsA,
                        vde_DetInfo& bestA) const;
  // Compacts the rectangle features of the SAT and pose feature channels
  // (the contrast limit must be 1.0 or more; refusals name functionA).
  void compactChannels(const ebs_ObjectArr& channelsA, const char* functionA) const;
  // The scale range from a distance range between the reference nodes of
  // the reference graph.
  void setRange(float minDistA, float maxDistA, const char* functionA);
  // The roll interval when the feature supports roll, else (0, 0).
  bool setRollRange(float startA, float rangeA) const;
  // The graph of channel indexA, the reference graph for channel 0 without
  // one; refusals name functionA.
  const egp_SpatialGraph& channelGraph(const ebs_ObjectArr& channelsA, int32 indexA,
                                       const char* functionA) const;
  // The windows the single channel accepts, sampled every negStepA
  // positions across the scales (every window for 1); refusals name
  // functionA.
  int32 trainingData(const eim_ByteImage& imageA, const ebs_ObjectArr& channelsA,
                     ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA, int32 negStepA,
                     const char* functionA) const;

  int32 patchWidthE;
  int32 patchHeightE;
  float minDefScaleE;
  float maxDefScaleE;
  float scaleStepE;
  float overlapThrE;
  int32 borderWidthE;
  int32 borderHeightE;
  ebs_ObjectRef refGraphE;
  int32 refId1E;
  int32 refId2E;
  int32 hitLimitE;
  ebs_ObjectRef featureE;
  bool compactFeaturesE;
  float minContrastE;

  // Not streamed.
  mutable float minScaleE;
  mutable float maxScaleE;
  mutable float rollStartE;
  mutable float rollRangeE;
  mutable vpf_SatScanner scannerE;
  mutable vde_DetInfoArr workHitsE;

 private:
  void readFields(esm_InStream& inA, int32 versionA, const char* functionA);
};

// The compact-features contrast refusal of the detectors' set-up.
void vpf_checkCompactContrast(float minContrastA, const char* functionA);

#endif  // VISION_ZENDRIK_LEGACY_VPF_DETECTOR_CORE_H_
