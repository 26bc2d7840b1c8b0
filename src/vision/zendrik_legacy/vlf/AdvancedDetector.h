// vlf_AdvancedDetector (class id 0x425011): the multi-scale face detector of
// the gray cascade. It copies the wanted region of an 8-bit picture, brings
// the copy to each scan scale with a power-of-two pyramid that can also
// enlarge it, resamples it into a work image with a synthetic border, builds
// integral tables over the work image (all rows, or a band of section height
// rows that moves down with the scan) and scans the windows with the gray
// roll channels in two passes (pre channels on a coarse grid, main channels
// around each accepted position; without pre channels the main channels on
// the grid). Hits are clustered and averaged (vlf_weightedAverage); the
// roll of each detection can be refined by re-evaluating its channel at
// five rotations; a scan without detections reports its best window with
// activity -1, relative to the region's corner.
//
// The scale range is min and max distance divided by the distance of the
// nodes "ref id 1" and "ref id 2" of the ref graph (a face's size in patch
// pixels). Sensitivity works as in the colour precision detector.
//
// Record (version 1.02, number only), keys padded to 30 columns: "patch size
// =", "min distance =", "max distance =", "min roll =", "max roll =",
// "internal sensitivity =", "external sensitivity =", "min variance =",
// "scale step =", "border width =", "border height =", "border softening =",
// "use border in eff max scale =", "section height =", "overlap thr =",
// "outlier roll dev =", "outlier log scale dev =", "outlier center dev =",
// "roll refinement =", "ref graph =", "ref id 1 =", "ref id 2 =", "pre
// channels =", "main channels =", "pan map =", "tilt map =", "local detector
// =". Before 1.02 there is no internal sensitivity and the external one comes
// under "sensitivity ="; before 1.01 the record ends after the tilt map. A
// record is refused (the detector unchanged) when its scale step is not
// above 1, its section height, patch size or borders negative, its border
// height 32 or more, its softening outside [0, 1], or a reference holds
// another class than egp_SpatialGraph, vlf_AngleMap or vde_LocalDetector.
//
// The hit list holds at most kHitCap windows; the scan ends once it is full.
#ifndef VISION_ZENDRIK_LEGACY_VLF_ADVANCED_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VLF_ADVANCED_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vlf/ChannelArr.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"
#include "vision/zendrik_legacy/vlf/ScanHits.h"
#include "vision/zendrik_legacy/vlf/ScanPyramid.h"

class vlf_AdvancedDetector : public vde_Detector {
 public:
  static constexpr int32 kHitCap = 1 << 17;

  vlf_AdvancedDetector();
  vlf_AdvancedDetector(const vlf_AdvancedDetector& detectorA);
  explicit vlf_AdvancedDetector(const ebs_Object& objectA);
  ~vlf_AdvancedDetector() override {}

  // Accepts vlf_AdvancedDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_Detector& operator=(const vde_Detector& detectorA) override;
  // True for any vlf_AdvancedDetector; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies every configured field; the detector is prepared again.
  virtual vlf_AdvancedDetector& operator=(const vlf_AdvancedDetector& detectorA);

  int32 patchWidth() const override { return patchSizeE.widthE; }
  int32 patchHeight() const override { return patchSizeE.heightE; }
  // The ref graph; ert_Error when there is none.
  const egp_SpatialGraph& refGraph() const override;
  // Scans the region (empty: the whole picture); at least one record.
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  using vde_Detector::process;
  bool setRange(float minDistanceA, float maxDistanceA) override;
  bool setRollRange(float startA, float rangeA) const override;
  bool setSensitivity(float sensitivityA) const override;
  bool addBlindRegion(const ets_IntRect& regionA) const override;
  bool clearBlindRegions() const override;
  // The ref graph placed on the detection; ert_Error without one.
  bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const override;
  // The same, then refined by the local detector when there is one, whose
  // confidence (else the detection's activity) is reported.
  bool createGraph(const vde_DetInfo& infoA, const eim_Image& imageA, egp_SpatialGraph& graphA,
                   float* confidenceA) const override;

  void init() const;
  void feed(const vlf_Patch& patchA, const vlf_Opinion& opinionA, const vlf_Specs& specsA,
            int32 channelA) const;
  vde_DetInfo weightedAverage(const vde_DetInfoArr& hitsA, const ebs_IntArr& indicesA,
                              int32 offsetA, int32 countA) const;

  // The scale walk: assign prepares the first scale of a region (in the
  // picture; empty: the whole picture), nextScale the next one (false at
  // the end). upscale and downscale are one pyramid step of the level image.
  void assign(const eim_ByteImage& imageA, const ets_IntRect& regionA) const;
  bool nextScale() const;
  void upscale() const { scanE.upscale(); }
  void downscale() const { scanE.downscale(); }
  void createWorkImage() const { scanE.createWorkImage(); }
  void createIntImages() const { scanE.createIntImages(); }
  void updateIntImageSection(int32 firstRowA, int32 rowCountA) const {
    scanE.updateIntImageSection(firstRowA, rowCountA);
  }

  // Re-evaluates the feature at five rotations around the detection's roll
  // and keeps the best.
  vde_DetInfo refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                     const vde_DetInfo& detectionA) const;

  // Configuration; each clears the prepared state. The scale step must
  // exceed 1, the section height must not be negative, the border height
  // must be below 32 (else ert_Error, nothing changed).
  void patchSize(int32 widthA, int32 heightA);
  void scaleStep(float stepA);
  void sectionHeight(int32 heightA);
  void borders(int32 widthA, int32 heightA, float softeningA, bool inEffMaxScaleA);
  void outlierDevs(float rollA, float logScaleA, float centerA);
  void overlapThr(float thrA);
  void rollRefinement(bool onA);
  void refGraph(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A);
  vlf_ChannelArr& preChannels();
  vlf_ChannelArr& mainChannels();

  // Working state, for inspection.
  const eim_ByteImage& levelImage() const { return scanE.levelImage(); }
  const eim_ByteImage& workImage() const { return scanE.workImage(); }
  int32 level() const { return scanE.level(); }
  float currentScale() const { return scanE.scale(); }
  int32 externalSensitivity() const { return externalSensitivityE; }
  int32 minClusterSize() const { return minClusterSizeE; }
  float minScale() const { return minScaleE; }

 private:
  void check(const char* functionA) const;
  // The scan settings taken from the configured fields.
  vlf_ScanSettings scanSettings() const;
  void createBlindRegionArr(const ets_IntRect& regionA) const;
  void createAdjustedBlindRegionArr() const;

  vlf_PatchSize patchSizeE;
  float minDistanceE;
  float maxDistanceE;
  mutable float minRollE;
  mutable float maxRollE;
  int32 internalSensitivityE;
  mutable int32 externalSensitivityE;
  float minVarianceE;
  float scaleStepE;
  int32 borderWidthE;
  int32 borderHeightE;
  float borderSofteningE;
  bool useBorderInEffMaxScaleE;
  int32 sectionHeightE;
  float overlapThrE;
  float outlierRollDevE;
  float outlierLogScaleDevE;
  float outlierCenterDevE;
  bool rollRefinementE;
  ebs_ObjectRef refGraphE;
  int32 refId1E;
  int32 refId2E;
  vlf_ChannelArr preChannelsE;
  vlf_ChannelArr mainChannelsE;
  ebs_ObjectRef panMapE;
  ebs_ObjectRef tiltMapE;
  ebs_ObjectRef localDetectorE;
  mutable ert_TmplArr<ets_IntRect> blindRegionsE;

  mutable bool initialisedE;
  mutable float minScaleE;
  mutable float maxScaleE;
  mutable int32 minClusterSizeE;

  mutable vlf_ScanPyramid scanE;
  mutable vlf_ScanHits hitsE;
  mutable ert_TmplArr<ets_IntRect> regionBlindE;
  mutable vlf_BlindRows blindE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_ADVANCED_DETECTOR_H_
