// erf_SlantDetector (class id 0x1F008): estimates the in-plane rotation
// (slant) of an object in a window. It holds one feature per trained angle;
// the angle of the feature that responds most strongly is the window's
// slant and that response less the mean response its confidence. It is a
// scan feature (reference cluster, patch size and preferred scan
// parameters) without an activity of its own: a caller asks it for the
// slant of a window. The class table names erf_Feature as its base, so
// class tests do not count it a scan feature.
//
// Record (version 1.00): "feature arr =          ", "thr arr =
// ", "angle arr =            " (radians), "tag arr = " (a string list
// block), "ref cluster =          ", "ref id arr =           ", "patch width
// =          ", "patch height =         ", "preferred scan param = ";
// binary the same values. Thresholds and tags are stored only. A record
// whose features are not all erf_Feature objects or whose angle count
// differs from the feature count is refused.
#ifndef VISION_ZENDRIK_LEGACY_ERF_SLANT_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_ERF_SLANT_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/StringList.h"
#include "vision/zendrik_legacy/erf/Feature.h"

class erf_SlantDetector : public erf_ScanFeatureData {
 public:
  erf_SlantDetector();
  erf_SlantDetector(const erf_SlantDetector& detectorA);
  explicit erf_SlantDetector(const ebs_Object& objectA);
  ~erf_SlantDetector() override {}

  erf_SlantDetector& operator=(const erf_SlantDetector& detectorA);
  // Accepts erf_SlantDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  erf_Feature& operator=(const erf_Feature& featureA) override;
  erf_ScanFeature& operator=(const erf_ScanFeature& featureA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the cluster and ids, patch size 0; features, thresholds,
  // angles, tags and scan parameters stay.
  void free() override;

  // Both raise ert_Error "Function is not supported".
  float activity(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA) const override;
  float activity(const eim_IntImage& patchA, float scaleA) const override;
  using erf_Feature::activity;

  // The slant in radians of the window at (x, y) of the given scale, each
  // feature seen in orientation mirrorA, and the confidence through
  // confidenceA (when not null). A window that does not fit the image has
  // slant and confidence 0. The slant is then turned back from the
  // orientation: bit 0 negates it, bit 1 reflects it through pi / 2
  // (pi - a, or -pi - a for a negative slant), bit 2 makes it pi / 2 - a
  // (less 2 pi for a slant below -pi / 2). A detector without features
  // raises ert_Error.
  float slantAngle(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA, uint32 mirrorA,
                   float* confidenceA) const;

  // Appends a clone of the feature with its threshold, angle and tag.
  void add(const erf_Feature& featureA, float thresholdA, float angleA, const char* tagA);
  int32 size() const { return featureArrE.size(); }
  const ebs_FloatArr& thrArr() const { return thrArrE; }
  const ebs_FloatArr& angleArr() const { return angleArrE; }
  const ebs_StringList& tagArr() const { return tagArrE; }

 private:
  ebs_ObjectArr featureArrE;
  ebs_FloatArr thrArrE;
  ebs_FloatArr angleArrE;
  ebs_StringList tagArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERF_SLANT_DETECTOR_H_
