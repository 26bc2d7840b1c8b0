// The detector-engine interfaces: how scan detectors, trackers, landmark
// refiners, graph-guided image transforms and pose, surface and light
// estimators plug into the processing pipeline (the detector, tracker and
// landmarker modules run them).
//
// The interfaces hold no data and write nothing but their class header; the
// registry never creates them. Operations that are not pure have a base
// behaviour: a default answer, a refusal ("function is not implemented"),
// or a call of a sibling. Three pairs call each other, so that an
// implementation overrides either one: vde_Detector's process on any image
// and on a byte image, its setRange and setScaleRange, and vde_LocalDetector's
// two process forms. An implementation that overrides neither side of a pair
// gets ert_Error "...:\nfunction is not implemented in <class>" instead of an
// endless recursion.
//
// Conventions: scale ranges are (minimum, maximum); roll, pan and tilt ranges
// (start, extent) in degrees; a false result of a setter means the setting is
// not supported.
#ifndef VISION_ZENDRIK_LEGACY_VDE_INTERFACES_H_
#define VISION_ZENDRIK_LEGACY_VDE_INTERFACES_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ege/Cluster2D.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/DetInfo.h"
#include "vision/zendrik_legacy/vde/TrackInfo.h"

// Scan detector (class 0x41F001).
class vde_Detector : public ebs_Object {
 public:
  vde_Detector() {}
  vde_Detector(const vde_Detector& detectorA);
  explicit vde_Detector(const ebs_Object& objectA);
  ~vde_Detector() override {}

  // Accepts vde_Detector (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any other detector.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual vde_Detector& operator=(const vde_Detector& detectorA);
  // The patch at scale 1.
  virtual int32 patchWidth() const = 0;
  virtual int32 patchHeight() const = 0;
  // Not implemented in the base; refGraph(int) returns refGraph().
  virtual const egp_SpatialGraph& refGraph() const;
  virtual const egp_SpatialGraph& refGraph(int32 indexA) const;
  // Not available in the base.
  virtual void createHeatMap(const eim_Image& inImageA, eim_Image& outImageA) const;
  // Scans the region and replaces the list's contents with the detections.
  // The base hands a byte image to the byte-image form and refuses others.
  virtual int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                        vde_DetInfoArr& infoArrA) const;
  // The base calls the form above.
  virtual int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                        vde_DetInfoArr& infoArrA) const;
  // The region (0, 0, 0, 0).
  virtual int32 process(const eim_ByteImage& imageA, vde_DetInfoArr& infoArrA) const;
  // The base of each calls the other (setScaleRange then answers true).
  virtual bool setRange(float minA, float maxA);
  virtual bool setScaleRange(float minA, float maxA);
  // False in the base: not supported.
  virtual bool setRollRange(float startA, float extentA) const;
  virtual bool setPanRange(float startA, float extentA);
  virtual bool setTiltRange(float startA, float extentA);
  virtual bool setSensitivity(float sensitivityA) const;
  virtual bool setMaxObjects(float maxA) const;
  virtual bool addBlindRegion(const ets_IntRect& regionA) const;
  virtual bool clearBlindRegions() const;
  // The graph class createGraph fills: egp_SpatialGraph in the base.
  virtual const ebs_ClassId& createGraphPreferredCid() const;
  // False in the base.
  virtual bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const;
  // The form above; on success the record's activity is stored through
  // confidenceA when it is not null.
  virtual bool createGraph(const vde_DetInfo& infoA, const eim_Image& imageA,
                           egp_SpatialGraph& graphA, float* confidenceA) const;
  // The first argument in the base.
  virtual float convertConfidence(float confidenceA, float minA, float maxA) const;
  // Shared data handed over by a module; ignored in the base.
  virtual void registerShared(const ebs_Object& sharedA);
  virtual void clearShared(const ebs_Object& sharedA);
};

// Tracker (class 0x41F00D).
class vde_Tracker : public ebs_Object {
 public:
  vde_Tracker() {}
  vde_Tracker(const vde_Tracker& trackerA);
  explicit vde_Tracker(const ebs_Object& objectA);
  ~vde_Tracker() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  void free() override {}

  virtual vde_Tracker& operator=(const vde_Tracker& trackerA);
  // Forgets every track.
  virtual void reset() const = 0;
  // One image taken at the time stamp; fills the track list.
  virtual int32 process(const eim_Image& imageA, double timeA,
                        vde_TrackInfoArr& trackArrA) const = 0;
  // False in the base: not supported.
  virtual bool setRegion(const ets_IntRect& regionA);
  virtual bool setScaleRange(float minA, float maxA);
  virtual bool setRollRange(float startA, float extentA);
  virtual bool setPanRange(float startA, float extentA);
  virtual bool setTiltRange(float startA, float extentA);
  virtual bool setSensitivity(float sensitivityA);
  virtual bool setSmoothness(float smoothnessA);
  virtual bool setQuality(float qualityA);
  virtual bool setMaxTracks(float maxA);
  virtual void registerShared(const ebs_Object& sharedA);
  virtual void clearShared(const ebs_Object& sharedA);
};

// Landmark refiner (class 0x41F004): refines a graph on an image and returns
// the confidence of the result; input and output may be one graph.
class vde_LocalDetector : public ebs_Object {
 public:
  vde_LocalDetector() {}
  vde_LocalDetector(const vde_LocalDetector& detectorA);
  explicit vde_LocalDetector(const ebs_Object& objectA);
  ~vde_LocalDetector() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual vde_LocalDetector& operator=(const vde_LocalDetector& detectorA);
  // The reference (tilt, pan) of the detector: (0, 0) in the base.
  virtual ets_Float2DVec refDepthPose() const;
  // The base hands a byte image to the byte-image form and refuses others.
  virtual float process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                        egp_SpatialGraph& outGraphA) const;
  // The base calls the form above.
  virtual float process(const eim_ByteImage& imageA, const egp_SpatialGraph& inGraphA,
                        egp_SpatialGraph& outGraphA) const;
};

// The box a landmark refiner warps out of the image around the expected
// positions of its nodes: their bounding box grown by marginXA and marginYA
// on each side. Positions and sizes come from module files, so ert_Error
// naming functionA refuses a node farther than 1e9 from the origin (or at
// not-a-number), and a box that is not 1 to 32767 pixels a side or holds
// more than 2^24 pixels.
ets_FloatRect vde_localWarpBox(const char* functionA, const ege_Cluster2D& positionsA,
                               float marginXA, float marginYA);

// Graph-guided image transform (class 0x41F011).
class vde_ImageTrafo : public ebs_Object {
 public:
  vde_ImageTrafo() {}
  vde_ImageTrafo(const vde_ImageTrafo& trafoA);
  explicit vde_ImageTrafo(const ebs_Object& objectA);
  ~vde_ImageTrafo() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual vde_ImageTrafo& operator=(const vde_ImageTrafo& trafoA);
  // Whether images of the first class map to images of the second; false in
  // the base.
  virtual bool supports(const ebs_ClassId& inClassA, const ebs_ClassId& outClassA,
                        bool flagA) const;
  // Not implemented in the base.
  virtual void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
                       eim_Image& outImageA) const;
  virtual void process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
                       eim_Image& outImageA, egp_SpatialGraph& outGraphA) const;
};

// Head-pose estimator (class 0x41F009): a rotation matrix in the conventions
// of PoseAngles.h.
class vde_PoseEstimator : public ebs_Object {
 public:
  vde_PoseEstimator() {}
  vde_PoseEstimator(const vde_PoseEstimator& estimatorA);
  explicit vde_PoseEstimator(const ebs_Object& objectA);
  ~vde_PoseEstimator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual vde_PoseEstimator& operator=(const vde_PoseEstimator& estimatorA);
  // Not implemented in the base.
  virtual void process(const egp_SpatialGraph& graphA, ets_Float3DMat& outPoseMatA) const;
  // The graph-only form (the image is not used).
  virtual void process(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                       ets_Float3DMat& outPoseMatA) const;
  // The byte-image form for a byte image, else the graph-only form.
  virtual void process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                       ets_Float3DMat& outPoseMatA) const;

  ets_Float3DMat poseMat(const egp_SpatialGraph& graphA) const;
  ets_Float3DMat poseMat(const eim_Image& imageA, const egp_SpatialGraph& graphA) const;
};

// Surface-graph estimator (class 0x41F017).
class vde_SurfaceEstimator : public ebs_Object {
 public:
  vde_SurfaceEstimator() {}
  vde_SurfaceEstimator(const vde_SurfaceEstimator& estimatorA);
  explicit vde_SurfaceEstimator(const ebs_Object& objectA);
  ~vde_SurfaceEstimator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;

  virtual vde_SurfaceEstimator& operator=(const vde_SurfaceEstimator& estimatorA);
  // A new graph filled by the process forms.
  virtual egp_SpatialGraph operator()(const egp_SpatialGraph& graphA) const;
  virtual egp_SpatialGraph operator()(const eim_Image& imageA,
                                      const egp_SpatialGraph& graphA) const;
  // Not implemented in the base.
  virtual void process(const egp_SpatialGraph& graphA, egp_SpatialGraph& surfaceA) const;
  // The graph-only form (the image is not used).
  virtual void process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                       egp_SpatialGraph& surfaceA) const;
};

// Illumination estimator (class 0x41F015).
class vde_LightEstimator : public ebs_Object {
 public:
  vde_LightEstimator() {}
  vde_LightEstimator(const vde_LightEstimator& estimatorA);
  explicit vde_LightEstimator(const ebs_Object& objectA);
  ~vde_LightEstimator() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;

  virtual vde_LightEstimator& operator=(const vde_LightEstimator& estimatorA);
  // The illumination vector of the face the graph describes.
  virtual ets_FloatVec lightVec(const eim_Image& imageA, const egp_SpatialGraph& graphA) const = 0;
};

#endif  // VISION_ZENDRIK_LEGACY_VDE_INTERFACES_H_
