// vpf_PoseFeature (class id 0x41C014): one pose channel of the multi-pose
// face detector: the pyramid SAT features that find faces of one head pose
// at any in-plane rotation. It holds n pyramid features, feature i trained
// for the roll i 90 / n degrees; for a requested roll interval it derives
// one roll channel per angle step inside it, turning copies by multiples of
// 90 degrees for the other three quarters. It also carries the pose's
// reference graph, the ids of the two nodes whose distance measures the
// face size, a factor for that distance, the minimum hit count of its
// detections and whether the detector adds a mirrored twin of it.
//
// Record (version 1.02, number only): "pyramid feature list = " (list of
// vpf_PyramidSatFeature), "roll estimator ref = " (optional
// vpf_RollEstimator), "ref id 1 = ", "ref id 2 = " (int32), "ref graph = "
// (the graph's record), "hit limit = " (int32), "mirror X flag = " (bool)
// and "ref distance scale factor = " (float) from version 1.02, one a line;
// binary the same values. A list element or estimator of another class is
// refused.
#ifndef VISION_ZENDRIK_LEGACY_VPF_POSE_FEATURE_H_
#define VISION_ZENDRIK_LEGACY_VPF_POSE_FEATURE_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vpf/Feature.h"
#include "vision/zendrik_legacy/vpf/PyramidSatFeature.h"
#include "vision/zendrik_legacy/vpf/SatScanner.h"

class vpf_PoseFeature : public vpf_Feature {
 public:
  vpf_PoseFeature();
  vpf_PoseFeature(const vpf_PoseFeature& featureA);
  explicit vpf_PoseFeature(const ebs_Object& objectA);
  ~vpf_PoseFeature() override {}

  // Accepts vpf_PoseFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vpf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vpf_Feature& operator=(const vpf_Feature& featureA) override;
  // Those of the first pyramid feature; an empty list raises.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  // The list is not empty.
  bool supportsRoll() const override;
  // Not available (raises ert_Error).
  float activity(const uint8* patchA, int32 imageWidthA, float avgA,
                 float invDevA) const override;
  using vpf_Feature::activity;
  // The mirror image of the pose: every pyramid feature mirrored, reference
  // ids (0, 45) and (1, 45) exchanged, the graph mirrored; the mirror flag
  // is cleared and the channels rebuilt.
  void mirrorX() override;

  // Copies everything but the roll channels and clears the initialised flag.
  virtual vpf_PoseFeature& operator=(const vpf_PoseFeature& featureA);

  // Builds the roll channels for the stored roll interval.
  void init() const;
  // Scans all roll channels at the scanner's current scale into hitsA
  // (emptied first), merges overlapping hits of equal pan and tilt and,
  // with a roll estimator, refines each hit's roll.
  void scan(const vpf_SatScanner& scannerA, float rollStartA, float rollRangeA,
            float overlapThrA, float minVarA, vde_DetInfoArr& hitsA, vde_DetInfo& bestA) const;
  // Compacts the rectangle features of every pyramid feature.
  void compactFeatures();
  // Registers the landmark graphs of every pyramid feature.
  void setGraphId(ebs_ObjectList& graphListA) const;

  int32 channels() const { return rollChannelsE.size(); }
  const vpf_PyramidSatFeature& channel(int32 indexA) const;

  ebs_ObjectList pyramidFeatureListE;
  ebs_ObjectRef rollEstimatorE;
  int32 refId1E;
  int32 refId2E;
  egp_SpatialGraph refGraphE;
  int32 hitLimitE;
  bool mirrorXFlagE;
  float refDistanceScaleFactorE;

 private:
  // List element iA as a pyramid feature (checked).
  vpf_PyramidSatFeature& pyramidFeature(int32 iA, const char* functionA) const;
  void checkList(const char* functionA) const;
  // The roll channels of init().
  void buildChannels() const;

  mutable float rollStartE;
  mutable float rollRangeE;
  mutable ebs_ObjectArr rollChannelsE;
  mutable bool initializedE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_POSE_FEATURE_H_
