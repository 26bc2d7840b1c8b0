// vtr_ScanRevisor (class id 0x42900A): a revisor that finds a tracked face
// again by running its user's scan detector in a window around the face's
// current graph, with the detector's scale, roll and pan ranges narrowed to
// the face's current size and pose.
//
// The detector is not the revisor's: the track or tracker that uses it hands
// it in through detectorPtr(detector) (requiresExternalDetector() is true).
// process() takes the window from the `region` rule, the size d from the
// `ref distance` nodes and the pose from the graph's principal matrix
// (convention 1), sets the scale range d / sqrt(size ratio) to
// d * sqrt(size ratio) and the roll and pan windows of the given widths
// centred on the current angles, and answers the confidence of the
// strongest detection's graph: 0 when nothing is found, -1 when the first
// detection's activity is negative (the output graph then stays as it was).
//
// Record after the class header: the version 1.01 alone, then (keys padded
// to 15 characters) "region =" (box rule), "ref distance =" (from version
// 1.01 on), "size ratio =", "roll range =", "pan range =", "sensitivity ="
// (floats). Reading commits nothing on failure. Assignment copies the
// configuration, never the detector pointer or the last detections.
#ifndef VISION_ZENDRIK_LEGACY_VTR_SCAN_REVISOR_H_
#define VISION_ZENDRIK_LEGACY_VTR_SCAN_REVISOR_H_

#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vtr/Revisor.h"

class vtr_ScanRevisor : public vtr_Revisor {
 public:
  vtr_ScanRevisor();
  vtr_ScanRevisor(const vtr_ScanRevisor& revisorA);
  explicit vtr_ScanRevisor(const ebs_Object& objectA);
  ~vtr_ScanRevisor() override {}

  // Accepts vtr_ScanRevisor and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vtr_Revisor& operator=(const vtr_Revisor& revisorA) override;
  virtual vtr_ScanRevisor& operator=(const vtr_ScanRevisor& revisorA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  bool requiresExternalDetector() const override { return true; }
  vde_Detector* detectorPtr() const override { return detectorE; }
  // Not owned.
  void detectorPtr(vde_Detector* detectorA) override { detectorE = detectorA; }
  // Raises "no detector specified" before a detector is handed in.
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;
  // Stored and streamed; the search leaves the detector's sensitivity alone.
  bool setSensitivity(float sensitivityA) override;

  vde_BoxParam regionE;
  vde_RefDistance refDistanceE;
  float sizeRatioE;
  float rollRangeE;
  float panRangeE;
  float sensitivityE;

 private:
  vde_Detector* detectorE;
  mutable vde_DetInfoArr detectionsE;
};

// The detector's graph of the detection with the largest activity (the
// first of equal ones) in a list that is not empty; the confidence starts
// at presetA and is whatever createGraph leaves in it.
float vtr_graphOfBest(const vde_Detector& detectorA, const vde_DetInfoArr& detectionsA,
                      const eim_Image& imageA, egp_SpatialGraph& graphA, float presetA);

#endif  // VISION_ZENDRIK_LEGACY_VTR_SCAN_REVISOR_H_
