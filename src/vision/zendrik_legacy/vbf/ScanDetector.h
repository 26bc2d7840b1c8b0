// The bit-image face detectors.
//
// vbf_Detector (class id 0x416005, abstract): a detector that finds faces in
// a gray image by scoring windows of the centre-surround bit image. Its two
// process forms scan the whole image, or re-score given positions (sorted by
// ascending scale); both give window positions (x, y, scale) in input
// pixels, the window covering patch width x patch height bits at that scale,
// with an activity each (above 0 for a detection). The base refuses both.
//
// vbf_ScanDetector (0x416006): the multi-scale sliding-window detector with
// a cascade of levels, each a bit feature scored on the bit image of its own
// bit parameters. Level 0 scans every window of every scale (or, with a pre
// scan stride S > 1, every S-th window with the first "pre scan level"
// stages of its combiner, each hit then re-centred in its (S | 1)^2
// neighbourhood with the full feature); each later level re-scores the
// survivors of the level before, a detection's activity being the running
// mean of its level activities. Overlapping windows are removed within a
// scale and then across scales. A scale without detections proposes the
// pseudo-activity (best + level + 1 - L) / L of its best window, and when no
// scale detects anything the best proposal is the single result.
//
// Record version 1.04 (number only): "patch width =", "patch height =",
// "min def scale =", "max def scale =", "scale step =", "overlap thr =",
// "border width =", "border height =", "bit param =", "feature =", "ref
// graph =", "ref id 1 =", "ref id 2 =", "pre scan stride =", "pre scan level
// =", "pre filter ="; 1.00 lacks the borders, 1.01 ends after the ref graph,
// 1.02 after ref id 2, 1.03 after the pre scan level. Reading refuses a
// feature that is neither a vbf_Feature nor a collection of them, bit
// parameters that are neither a vbf_BitParam nor a collection of them,
// fewer bit parameters than feature levels, and a ref graph that is no
// egp_SpatialGraph; init() refuses the same, features wider or higher than
// the window and a strided pre-scan without a combiner at level 0.
#ifndef VISION_ZENDRIK_LEGACY_VBF_SCAN_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VBF_SCAN_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/vbf/BitParam.h"
#include "vision/zendrik_legacy/vbf/Feature.h"
#include "vision/zendrik_legacy/vbf/LevelScan.h"
#include "vision/zendrik_legacy/vbf/ScanSettings.h"
#include "vision/zendrik_legacy/vbf/Scanner.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vbf_Detector : public vde_Detector {
 public:
  vbf_Detector() {}
  vbf_Detector(const vbf_Detector& detectorA) : ert_RefCounter(), vde_Detector(detectorA) {}
  ~vbf_Detector() override {}

  // Accepts vbf_Detector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vbf_Detector.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using vde_Detector::operator=;

  int32 patchWidth() const override = 0;
  int32 patchHeight() const override = 0;
  const egp_SpatialGraph& refGraph() const override = 0;
  bool setRange(float minDistA, float maxDistA) override = 0;
  using vde_Detector::process;

  // Copies nothing.
  virtual vbf_Detector& operator=(const vbf_Detector& detectorA);
  // Scans the image: positions (x, y, scale) and activities; the base
  // refuses.
  virtual int32 process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                        ebs_FloatArr& actArrA) const;
  // Re-scores given positions (ascending scales); the base refuses.
  virtual int32 process(const eim_ByteImage& imageA, const ets_Float3DVecArr& inUlsArrA,
                        ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& outActArrA) const;
};

class vbf_ScanDetector : public vbf_Detector, public vbf_ScanSettings {
 public:
  vbf_ScanDetector() {}
  vbf_ScanDetector(const vbf_ScanDetector& detectorA);
  explicit vbf_ScanDetector(const ebs_Object& objectA);
  ~vbf_ScanDetector() override {}

  // Accepts vbf_ScanDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_Detector& operator=(const vde_Detector& detectorA) override;
  vbf_Detector& operator=(const vbf_Detector& detectorA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The patch: the field unless -1, else that of the (first) feature; -1
  // without a feature.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  // The reference graph (ert_Error when there is none).
  const egp_SpatialGraph& refGraph() const override;
  // The scale range from the wanted distances of the two reference nodes in
  // input pixels: max scale = max / d, min scale = max(1, min(min, max) / d)
  // for the nodes' distance d in the reference graph.
  bool setRange(float minDistA, float maxDistA) override;
  int32 process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                ebs_FloatArr& actArrA) const override;
  int32 process(const eim_ByteImage& imageA, const ets_Float3DVecArr& inUlsArrA,
                ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& outActArrA) const override;
  using vbf_Detector::process;

  // The sixteen settings (objects cloned) and the current scale range.
  virtual vbf_ScanDetector& operator=(const vbf_ScanDetector& detectorA);

  // Appends a level (the settings become lists when they hold one object).
  void add(const vbf_BitParam& bitParamA, const vbf_Feature& featureA);
  // Prepares the scanner and the levels (once until a change).
  void init() const;

  // Settings (vbf_ScanSettings) and the levels.
  using vbf_ScanSettings::refGraph;
  const ebs_ObjectRef& featureRef() const { return featureE; }
  const vbf_Scanner& scanner() const { return scannerE; }
  int32 levels() const { return scanE.levels(); }

 private:
  mutable vbf_Scanner scannerE;
  mutable vbf_LevelScan scanE;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_SCAN_DETECTOR_H_
