// vtr_StdTrack (class id 0x42900E): the track of the legacy trackers. A
// flow moves the face's landmark graph from frame to frame, a revisor
// re-detects the face near its graph when the revision interval has passed
// or the flow loses it, and an optional filter smooths the result.
//
// Two values come from the configuration through the ranges' blend rule:
// the revision interval R = revision interval.blend(quality) and the
// similarity threshold T = graph sim thr.blend(smoothness). A revision
// replaces the flow's graph only when the two disagree (egp_sim below T); a
// filtered graph replaces it only when they agree (above T).
//
// Record after the class header: the version 1.01 alone, then (keys padded
// to 20 characters) "revisor =", "flow =", "filter =" (references),
// "graph sim thr =", "revision interval =" (ranges, in text also in their
// short form), "quality =", "smoothness =" (floats). Binary 1.00 records
// repeat the version header. Reading refuses a record without a revisor or
// a flow, or whose references hold no revisor, flow or filter, and then
// leaves the track as it was; init() refuses a track without them too.
// Assignment copies the configuration (references cloned), never the
// working state.
#ifndef VISION_ZENDRIK_LEGACY_VTR_STD_TRACK_H_
#define VISION_ZENDRIK_LEGACY_VTR_STD_TRACK_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vtr/Flow.h"
#include "vision/zendrik_legacy/vtr/Range.h"
#include "vision/zendrik_legacy/vtr/Revisor.h"

class vtr_StdTrack : public vtr_Track {
 public:
  vtr_StdTrack();
  vtr_StdTrack(const vtr_StdTrack& trackA);
  explicit vtr_StdTrack(const ebs_Object& objectA);
  ~vtr_StdTrack() override {}

  // Accepts vtr_StdTrack and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vtr_Track& operator=(const vtr_Track& trackA) override;
  virtual vtr_StdTrack& operator=(const vtr_StdTrack& trackA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  const egp_SpatialGraph& graph() const override { return graphE; }
  float confidence() const override { return confidenceE; }
  float timestamp() const override { return static_cast<float>(timeStampE); }
  int32 trackId() const override { return trackIdE; }
  vde_TrackInfo trackInfo() const override;
  void quality(float qualityA) override { qualityE = qualityA; }
  // Also the filter's smoothness.
  void smoothness(float smoothnessA) override;
  void timestamp(float timeA) override { timeStampE = timeA; }
  // Raises "no revisor" or "no flow" and changes nothing when one is
  // missing.
  void init(vde_Detector* detectorPtrA, const eim_Image& imageA, const egp_SpatialGraph& graphA,
            float confidenceA, double timeA, int32 idA) override;
  // As init, without preparing the flow (which need not be there yet).
  void initDormant(vde_Detector* detectorPtrA, const eim_Image& imageA,
                   const egp_SpatialGraph& graphA, float confidenceA, double timeA,
                   int32 idA) override;
  // Raises "no detector pointer set" before any init.
  float process(const eim_Image& imageA, double timeA) override;
  void inject(const eim_Image& imageA, const egp_SpatialGraph& graphA, float confidenceA,
              double timeA) override;
  // Handed to the revisor and the flow.
  void registerShared(const ebs_Object& objectA) override;
  void clearShared(const ebs_Object& objectA) override;

  float initialConfidence() const { return initialConfidenceE; }
  // The time stamp at full precision.
  double seedTime() const { return timeStampE; }
  vde_Detector* detector() const { return detectorE; }
  // R and T of the current settings.
  float revisionInterval() const { return revisionIntervalE.blend(qualityE); }
  float simThreshold() const { return graphSimThrE.blend(smoothnessE); }

  ebs_ObjectRef revisorE;
  ebs_ObjectRef flowE;
  ebs_ObjectRef filterE;
  vtr_Range graphSimThrE;
  vtr_Range revisionIntervalE;
  float qualityE;
  float smoothnessE;

 private:
  // The parts, or the error naming signatureA when one is missing.
  vtr_Revisor& revisor(const char* signatureA) const;
  const vtr_Flow& flow(const char* signatureA) const;
  vtr_Filter* filter() const;
  // The start of init and initDormant.
  void seed(vtr_Revisor& revisorA, vde_Detector* detectorPtrA, const egp_SpatialGraph& graphA,
            float confidenceA, double timeA, int32 idA);

  double timeStampE;
  vde_Detector* detectorE;
  egp_SpatialGraph graphE;
  float initialConfidenceE;
  float confidenceE;
  int32 trackIdE;
};

#endif  // VISION_ZENDRIK_LEGACY_VTR_STD_TRACK_H_
