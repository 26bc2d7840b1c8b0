// vpf_ScanDetector (class id 0x41C006, a vde_Detector): the bit-image scan
// detector of the bit-feature module (vbf_ScanDetector) with a final gray
// stage. It scans the same bit images with the same levels, pre-scan,
// overlap removal and scale stepping, on a vpf_Scanner that keeps the
// resampled gray image of each scale; the "patch feature" (a vpf_Feature,
// optional) then scores every window that passed all levels on that image
// at the window's top-left sample. A score h counts as o = tanh(h / 2): o >
// 0 keeps the window with the activity (previous + o) / 2, others are
// dropped.
//
// A scale without detections proposes the best score of the last stage it
// evaluated as it is (vbf_ScanDetector maps it by its level); re-scoring
// given positions is that of vbf_ScanDetector, without the gray stage.
//
// Record version 1.00 (number only): "patch width =", "patch height =",
// "min def scale =", "max def scale =", "scale step =", "overlap thr =",
// "border width =", "border height =", "bit param =", "bit feature =",
// "ref graph =", "ref id 1 =", "ref id 2 =", "pre scan stride =", "pre scan
// level =", "pre filter =", "patch feature ="; no older layouts. Reading
// refuses what vbf_ScanDetector refuses and a patch feature that is no
// vpf_Feature; init() refuses also a patch feature larger than the window.
//
// The vde_Detector scans into vde_DetInfoArr are not offered (those of the
// interface, which refuse).
#ifndef VISION_ZENDRIK_LEGACY_VPF_SCAN_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VPF_SCAN_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float3DArr.h"
#include "vision/zendrik_legacy/vbf/LevelScan.h"
#include "vision/zendrik_legacy/vbf/ScanDetector.h"
#include "vision/zendrik_legacy/vbf/ScanSettings.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vpf/Feature.h"
#include "vision/zendrik_legacy/vpf/Scanner.h"

class vpf_ScanDetector : public vde_Detector, public vbf_ScanSettings {
 public:
  vpf_ScanDetector() {}
  vpf_ScanDetector(const vpf_ScanDetector& detectorA);
  explicit vpf_ScanDetector(const ebs_Object& objectA);
  ~vpf_ScanDetector() override {}

  // Accepts a vpf_ScanDetector (or derived class) and converts a
  // vbf_ScanDetector (or derived class).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_Detector& operator=(const vde_Detector& detectorA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The seventeen settings (objects cloned) and the current scale range.
  virtual vpf_ScanDetector& operator=(const vpf_ScanDetector& detectorA);
  // The settings of a bit-image detector: its resolved patch size, its
  // objects cloned, no patch feature and no current scale range.
  virtual vpf_ScanDetector& operator=(const vbf_ScanDetector& detectorA);

  // The patch: the field unless -1, else that of the (first) bit feature;
  // -1 without one.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  // The reference graph (ert_Error when there is none).
  const egp_SpatialGraph& refGraph() const override;
  // The scale range from the wanted distances of the two reference nodes in
  // input pixels, as vbf_ScanDetector::setRange.
  bool setRange(float minDistA, float maxDistA) override;
  using vde_Detector::process;
  // Scans the image: positions (x, y, scale) and activities, at least one
  // entry.
  virtual int32 process(const eim_ByteImage& imageA, ets_Float3DVecArr& ulsArrA,
                        ebs_FloatArr& actArrA) const;
  // Re-scores given positions (ascending scales) on the bit levels.
  virtual int32 process(const eim_ByteImage& imageA, const ets_Float3DVecArr& inUlsArrA,
                        ets_Float3DVecArr& outUlsArrA, ebs_FloatArr& outActArrA) const;

  // Appends a level (the settings become lists when they hold one object).
  void add(const vbf_BitParam& bitParamA, const vbf_Feature& featureA);
  // Prepares the scanner and the levels (once until a change).
  void init() const;

  // Settings (vbf_ScanSettings, the feature being the bit feature), the
  // patch feature and the levels.
  using vbf_ScanSettings::refGraph;
  const ebs_ObjectRef& bitFeatureRef() const { return featureE; }
  const ebs_ObjectRef& patchFeatureRef() const { return patchFeatureE; }
  void patchFeature(const vpf_Feature& featureA);
  const vpf_Scanner& scanner() const { return scannerE; }
  int32 levels() const { return scanE.levels(); }

 private:
  // Raises ert_Error naming functionA unless the objects can make levels
  // and the patch feature (when set) is a vpf_Feature.
  void checkObjects(const char* functionA) const;
  // Scores the candidates of the current scale with the patch feature.
  void grayStage(vbf_LevelScan& scanA, vbf_LevelScan::Best& bestA) const;

  ebs_ObjectRef patchFeatureE;

  mutable vpf_Scanner scannerE;
  mutable vbf_LevelScan scanE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_SCAN_DETECTOR_H_
