// vtp_LocalTopologyDetector (class id 0x42F00A): a landmark refiner. It cuts
// a face crop out of a byte image at the scale of its 3D topology, runs a
// sequence of node detectors (vtp_Detector) and topology fits
// (vtp_TopologyFit) on it, and returns the refined graph in image
// coordinates with its pose matrix and the summed detector confidence.
//
// The crop: the topology is scaled so that the crop distance's two nodes lie
// "value" apart; its rigid pose onto the input graph gives a scale m and the
// image position of the model's centre plus the crop offset. For m < 1 the
// crop is the image section of (crop width x crop height) m pixels around
// that point, clipped to the image; otherwise the image is warped by 1 / m
// into a crop of crop width x crop height pixels centred on it.
//
// The sequence is a collection of steps: a detector adds detections on the
// crop (and, with a symmetry map and a detector that allows it, on the
// mirrored crop, kept apart); a fit joins the mirrored detections in,
// fits the topology to all detections collected so far and moves the
// working graph to the fit (a failed fit changes nothing); the command
// "reset detection" empties both detection sets. Each call starts with
// empty detections and leaves the object unchanged.
//
// Record version 1.01 (number only): text "{", "topology =", "pose
// estimator =", "crop distance =", "crop offset =", "crop width =", "crop
// height =", "symmetry map =", "sequence =" (padded to 17 characters),
// "detector overrides = ", "filter warp coord adjust = " (read in any
// order), "}"; binary the ten values (version 1.00 without the last bool).
// Reading converts a node registry given as symmetry map into the map,
// replaces each (detector, parameter set) pair of the sequence by the
// detector with the set applied, applies the detector overrides to every
// detector of the sequence and then drops them. It refuses references of
// the wrong class and crops that are not 1 .. 32767 pixels a side or hold
// more than 2^24 pixels.
#ifndef VISION_ZENDRIK_LEGACY_VTP_LOCAL_TOPOLOGY_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VTP_LOCAL_TOPOLOGY_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"

class vtp_LocalTopologyDetector : public vde_LocalDetector {
 public:
  vtp_LocalTopologyDetector() { rawInit(); }
  vtp_LocalTopologyDetector(const vtp_LocalTopologyDetector& detectorA);
  explicit vtp_LocalTopologyDetector(const ebs_Object& objectA);
  ~vtp_LocalTopologyDetector() override {}

  // Accepts vtp_LocalTopologyDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_LocalDetector& operator=(const vde_LocalDetector& detectorA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The refined graph of a byte image (another class raises ert_Error);
  // returns the summed detector confidence. inGraphA and outGraphA may be
  // one graph. An empty topology, crop distance or sequence is refused by
  // its key ("'topology' is empty").
  using vde_LocalDetector::process;
  float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                egp_SpatialGraph& outGraphA) const override;

  // Every field (references hold clones).
  virtual vtp_LocalTopologyDetector& operator=(const vtp_LocalTopologyDetector& detectorA);

  // Crop offset (0, 0, 0), crop distance ids 0 and 1 at 40, crop 200 x 200,
  // no coordinate adjustment.
  void rawInit();

  // The settings; the references are held as clones.
  ebs_ObjectRef& topology() { return topologyE; }
  ebs_ObjectRef& poseEstimator() { return poseEstimatorE; }
  ebs_ObjectRef& cropDistance() { return cropDistanceE; }
  ebs_ObjectRef& symmetryMap() { return symmetryMapE; }
  ebs_ObjectRef& sequence() { return sequenceE; }
  const ebs_ObjectRef& detectorOverrides() const { return detectorOverridesE; }
  const ets_Float3DVec& cropOffset() const { return cropOffsetE; }
  void cropOffset(const ets_Float3DVec& offsetA) { cropOffsetE = offsetA; }
  int32 cropWidth() const { return cropWidthE; }
  int32 cropHeight() const { return cropHeightE; }
  // Sizes outside 1 .. 32767 or above 2^24 pixels raise ert_Error.
  void cropSize(int32 widthA, int32 heightA);
  bool filterWarpCoordAdjust() const { return filterWarpCoordAdjustE; }
  void filterWarpCoordAdjust(bool adjustA) { filterWarpCoordAdjustE = adjustA; }

 private:
  // Converts a node registry, expands (detector, parameter set) pairs and
  // applies the overrides, as read leaves them.
  void prepareRead(const char* functionA);

  ebs_ObjectRef topologyE;
  ebs_ObjectRef poseEstimatorE;
  ebs_ObjectRef cropDistanceE;
  ets_Float3DVec cropOffsetE;
  int32 cropWidthE;
  int32 cropHeightE;
  ebs_ObjectRef symmetryMapE;
  ebs_ObjectRef sequenceE;
  ebs_ObjectRef detectorOverridesE;
  bool filterWarpCoordAdjustE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTP_LOCAL_TOPOLOGY_DETECTOR_H_
