// vlf_TiledDetector (class id 0x425022): a face detector of the detector
// interface driven by tracers. It searches an image pyramid (one fixed-point
// resampling per phase of the octave, halvings for the other levels) in up
// to four quarter-turn orientations: the scan tracer is evaluated at the
// corners of a grid of tiles, the grid hits of each pass are clustered with
// the local logger, the local tracer refines each cluster, and the refined
// hits of all passes are clustered with the global logger under a
// scale-aware deviation (globalDev) into detection records with position,
// scale, pose and a confidence t / (t + 1), t being the stage count a
// cluster's weight stands for, less the sensitivity offset. When nothing
// survives, one record with activity -1 marks the best way point seen.
//
// Settings (the record's keys): min and max distance (the face sizes to
// find as reference distances in input pixels; a negative maximum means no
// limit), the quadrant flags (0: roll -45 to 45 degrees, 1: -135 to -45,
// 2: 135 to 225, 3: 45 to 135; fewer than four flags mean quadrant 0), scales
// per octave, the tile size (the grid spacing, which must match the scan
// tracer and be at least 1 x 1 for a scan), the min image size (a negative
// side means 0.7 x the tile side), the scan and local tracers, the
// sensitivity and its scalar operator "sens scl op" (mapping it to an offset
// in stages), the local and global logger templates, the weight of one
// octave in the global deviation, the stage base and min stage of the hit
// weights, the patch size of a detection at scale 1, the shared data handed
// to both tracers, and the tiled method (1: grid hits are way point
// positions weighted (confidence - stage) x stage base^stage; 2: grid hits
// carry the scores and pose and are weighted by activity; others log
// nothing).
//
// Record (version 1.03, number only): text "{", the nineteen settings one a
// line in the order "min distance", "max distance", "quadrants", "scales per
// octave", "tile size", "min image size", "scan tracer", "local tracer",
// "sensitivity", "local logger", "global logger", "log2 scale to distance",
// "stage base", "min stage", "sens scl op", "patch width", "patch height",
// "shared data", "tiled method", the keys with " = " padded to 25 characters
// ("tiled method = " unpadded), and "}"; the reader takes the keys in any
// order, repeated or missing. Binary the nineteen values in order; a record of version 1.00 ends after "sens scl op", 1.01 adds the
// patch size, 1.02 the shared data, 1.03 the tiled method. After reading,
// shared data is handed to the tracers. A record whose tracers are no
// vlf_Tracer, or whose sensitivity operator is no ets_ScalarOperator, is
// refused. Blind regions are neither streamed nor copied.
#ifndef VISION_ZENDRIK_LEGACY_VLF_TILED_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VLF_TILED_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/BitField.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vlf/HitLogger.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"

class vlf_TiledDetector : public vde_Detector {
 public:
  vlf_TiledDetector();
  // The settings; blind regions are not copied.
  vlf_TiledDetector(const vlf_TiledDetector& detectorA);
  explicit vlf_TiledDetector(const ebs_Object& objectA);
  // The tracers let go of the shared data first.
  ~vlf_TiledDetector() override { releaseShared(); }

  // Accepts vlf_TiledDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vde_Detector::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // A failed read leaves the detector as it was.
  esm_InStream& read(esm_InStream& inA) override;
  // Empties the quadrant flags and releases the tracers and the sensitivity
  // operator; the other settings, the loggers, the shared data and the
  // blind regions stay.
  void free() override;

  vde_Detector& operator=(const vde_Detector& detectorA) override;
  int32 patchWidth() const override { return patchWidthE; }
  int32 patchHeight() const override { return patchHeightE; }
  // The scan (TiledScan.cc): clears the list, appends the detections in
  // image coordinates and returns their number, at least 1. A tile side
  // below 1 and a scan tracer without a positive reference distance raise
  // ert_Error before any tracer runs.
  int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  using vde_Detector::process;
  // Stores both distances when either differs from its stored value by more
  // than 0.1; true.
  bool setScaleRange(float minDistA, float maxDistA) override;
  // The quadrant flags become quadrantsSelection(startA, extentA); true.
  bool setRollRange(float startA, float extentA) const override;
  bool setSensitivity(float sensitivityA) const override;
  bool addBlindRegion(const ets_IntRect& regionA) const override;
  bool clearBlindRegions() const override;
  // The scan tracer's reference graph turned by the detection's pose,
  // scaled by its scale and centred on its box; the graph's principal
  // matrix is the pose. True.
  bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const override;
  using vde_Detector::createGraph;
  // A confidence found at sensitivity aA as it would be at sensitivity bA
  // (unchanged without a sensitivity operator).
  float convertConfidence(float confidenceA, float aA, float bA) const override;
  // Hands the container to the tracers the references hold (objects of
  // other classes are skipped).
  void registerShared(const ebs_Object& sharedA) override;
  void clearShared(const ebs_Object& sharedA) override;

  // The settings, then the shared data handed to the tracers.
  virtual vlf_TiledDetector& operator=(const vlf_TiledDetector& detectorA);

  // The quadrants a roll range covers, in steps of 360/256 degrees: a flag
  // for every quadrant holding at least 17 steps of the range, else the
  // quadrant holding most (ties to the lower number).
  ebs_BoolArr quadrantsSelection(float startA, float extentA) const;
  // The blind regions meeting roiA with a positive area, whole, shifted by
  // -roiA.min, scaled by 1 / scaleA and turned into the pass image of the
  // quadrant; false when there are none.
  bool getScaledBlindRegions(const ets_IntRect& roiA, float scaleA, int32 quadrantA,
                             ets_IntRectArr& regionsA) const;
  // The (xMin, xMax) pairs of the regions covering row yA; false (spans
  // untouched without regions) when none covers it.
  bool getBlindRowInfo(const ets_IntRectArr& regionsA, int32 yA, ebs_IntArr& spansA) const;
  // Whether some span holds column xA.
  bool blindPosition(const ebs_IntArr& spansA, int32 xA) const;
  // Hands the shared data, when there is any, to the tracers; takes it back
  // from them (before the data or the tracers change or go away).
  void update();
  void releaseShared();

  // The deviation of two global hits: their position difference relative
  // to the geometric mean of their scales, plus one octave of scale
  // difference as element 9 of the first (log2 scale to distance) pixels.
  // Raises ert_Error when the first has fewer than 10 elements or the
  // second fewer than 3.
  static float globalDev(const vlf_Hit& hit1A, const vlf_Hit& hit2A);

  // Image operations (TiledImageOps.cc) on whole 8-bit images; sources of
  // 65536 pixels or more a side raise ert_Error.
  // Bilinear resampling by factorA source pixels per destination pixel in
  // 16.16 fixed point; the size is (side x 65536) / step, step being
  // factorA x 65536 truncated, which must be at least 1.
  static void scale(const eim_ByteImage& srcA, double factorA, eim_ByteImage& dstA);
  // Halves the image in place by 2 x 2 averages (halves rounded up); an odd
  // last row or column is dropped.
  static void downScaleBy2(eim_ByteImage& imageA);
  // Quarter turns: clockwise, counter-clockwise and half a turn on screen.
  static void rollR90(const eim_ByteImage& srcA, eim_ByteImage& dstA);
  static void rollL90(const eim_ByteImage& srcA, eim_ByteImage& dstA);
  static void roll180(const eim_ByteImage& srcA, eim_ByteImage& dstA);
  // A point of a pass image aA x bA turned by kindA (1 rollR90, 2 roll180,
  // 3 rollL90, others none) in the unturned frame, times scaleA.
  static ets_Float2DVec origPos(const ets_Float2DVec& posA, int32 aA, int32 bA, int32 kindA,
                                float scaleA);

  const ebs_BoolArr& quadrants() const { return quadrantsE; }
  float sensitivity() const { return sensitivityE; }
  const ets_IntRectArr& blindRegions() const { return blindRegionsE; }

  float minDistanceE;
  float maxDistanceE;
  int32 scalesPerOctaveE;
  vlf_PatchSize tileSizeE;
  vlf_PatchSize minImageSizeE;
  ebs_ObjectRef scanTracerE;
  ebs_ObjectRef localTracerE;
  vlf_HitLogger localLoggerE;
  vlf_HitLogger globalLoggerE;
  float log2ScaleToDistanceE;
  float stageBaseE;
  int32 minStageE;
  ebs_ObjectRef sensSclOpE;
  int32 patchWidthE;
  int32 patchHeightE;
  ebs_ObjectRef sharedDataE;
  int32 tiledMethodE;

 private:
  // The sensitivity operator; null without one, ert_Error for another class.
  const ets_ScalarOperator* sensitivityOperator() const;

  mutable ebs_BoolArr quadrantsE;
  mutable float sensitivityE;
  mutable ets_IntRectArr blindRegionsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_TILED_DETECTOR_H_
