// vcf_PrecisionDetector (class id 0x427010): the face detector of the colour
// cascade. It scans a segmented luminance/chrominance picture
// (eim_SegmLCByteImage, chrominance at full resolution) with windows of one
// patch size over the scales min scale, min scale x step, ... below the
// largest that fits, in overlapping sections of the work area, with two roll
// channel arrays: the pre channels test a coarse grid quickly and the main
// channels evaluate the grid cell around each accepted position (without pre
// channels the main channels evaluate the grid itself). Accepted windows are
// clustered and each cluster of at least the minimum size becomes one
// detection (vlf_weightedAverage); a scan without detections reports its best
// window with activity -1.
//
// Scales are input pixels per work pixel; min and max distance (face sizes in
// input pixels) are divided by the ref distance (the same size in patch
// pixels). The sensitivity (internal + external) s clips max(0, s) stages of
// the main cascades; a negative s drops clusters of fewer than 1 - s hits.
//
// Record (version 1.01, number only), keys padded to 30 columns: "patch size
// =", "min distance =", "max distance =", "min roll =", "max roll =",
// "internal sensitivity =", "external sensitivity =", "min variance =",
// "scale step =", "border width =", "border height =", "split size =",
// "downscale exp =", "border softening =", "overlap thr =", "outlier roll
// dev =", "outlier log scale dev =", "outlier center dev =", "ref graph =",
// "ref distance =", "pre channels =", "main channels =", "pan map =", "tilt
// map =", and from 1.01 on "max objects =", "detections per object =".
// A record is refused (the detector unchanged) when its scale step is not
// above 1, its split size not above 0, its patch size or borders negative,
// its downscale exponent outside 0 .. 30, or a reference holds an object of
// another class than egp_SpatialGraph (ref graph) or vcf_AngleMap (maps).
#ifndef VISION_ZENDRIK_LEGACY_VCF_PRECISION_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VCF_PRECISION_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/vcf/ChannelArr.h"
#include "vision/zendrik_legacy/vcf/Image3C.h"
#include "vision/zendrik_legacy/vcf/PatchSize.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vlf/ScanHits.h"

class vcf_PrecisionDetector : public vde_Detector {
 public:
  vcf_PrecisionDetector();
  vcf_PrecisionDetector(const vcf_PrecisionDetector& detectorA);
  explicit vcf_PrecisionDetector(const ebs_Object& objectA);
  ~vcf_PrecisionDetector() override {}

  // Accepts vcf_PrecisionDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_Detector& operator=(const vde_Detector& detectorA) override;
  // True for any vcf_PrecisionDetector; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies every configured field; the detector is prepared again.
  virtual vcf_PrecisionDetector& operator=(const vcf_PrecisionDetector& detectorA);

  int32 patchWidth() const override { return patchSizeE.widthE; }
  int32 patchHeight() const override { return patchSizeE.heightE; }
  // The ref graph; ert_Error when there is none.
  const egp_SpatialGraph& refGraph() const override;
  // Scans the region (input coordinates; empty: the whole picture) of an
  // eim_SegmLCByteImage; the detections replace the list's contents; at
  // least one.
  int32 process(const eim_Image& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  using vde_Detector::process;
  // Stores both distances when one moves by more than 0.1.
  bool setRange(float minDistanceA, float maxDistanceA) override;
  bool setRollRange(float startA, float rangeA) const override;
  // The external sensitivity, rounded to the nearest integer (ties to even).
  bool setSensitivity(float sensitivityA) const override;
  // Output limit (rounded) and hit budget max x detections per object;
  // negative: unlimited.
  bool setMaxObjects(float maxA) const override;
  bool addBlindRegion(const ets_IntRect& regionA) const override;
  bool clearBlindRegions() const override;
  // The ref graph rotated to the detection's pose about the patch centre,
  // scaled and moved onto it; ert_Error without a ref graph.
  bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const override;
  using vde_Detector::createGraph;

  // Derives scale range, roll range, cluster limit and stage clipping and
  // prepares the channel arrays, once until the configuration changes.
  void init() const;
  // Called by the channel arrays with each evaluated window.
  void feed(const vcf_Patch& patchA, const vcf_Opinion& opinionA, const vcf_Specs& specsA,
            int32 channelA) const;
  vde_DetInfo weightedAverage(const vde_DetInfoArr& hitsA, const ebs_IntArr& indicesA,
                              int32 offsetA, int32 countA) const;
  // Section (columnA, rowA) of columnsA x rowsA of the work area, grown by
  // half a patch at the current scale towards its neighbours.
  ets_IntRect workRegion(const ets_IntRect& areaA, int32 columnA, int32 rowA, int32 columnsA,
                         int32 rowsA) const;
  // The blind regions meeting the section, in work coordinates and grown by
  // the patch size up and left, so that every window overlapping one is
  // blind.
  void createBlindRegionArr(const ets_IntRect& sectionA) const;
  // Halves a rectangle of a segmented picture (2 x 2 means, rounded); source
  // and target may be one image.
  static void downscale(const eim_SegmLCByteImage& sourceA, const ets_IntRect& rectangleA,
                        eim_SegmLCByteImage& targetA);

  // Configuration. Each clears the prepared state; the scale step must
  // exceed 1 and the split size 0 (else ert_Error, nothing changed).
  void patchSize(int32 widthA, int32 heightA);
  void scaleStep(float stepA);
  void splitSize(int32 sizeA);
  void borders(int32 widthA, int32 heightA, float softeningA);
  void internalSensitivity(int32 sensitivityA);
  void minVariance(float varianceA);
  void overlapThr(float thrA);
  void outlierDevs(float rollA, float logScaleA, float centerA);
  void refGraph(const egp_SpatialGraph& graphA, float refDistanceA);
  void downscaleExp(int32 expA);
  void detectionsPerObject(float countA);
  vcf_ChannelArr& preChannels();
  vcf_ChannelArr& mainChannels();

  float scaleStep() const { return scaleStepE; }
  int32 splitSize() const { return splitSizeE; }
  int32 externalSensitivity() const { return externalSensitivityE; }
  float maxObjects() const { return maxObjectsE; }
  float minScale() const { return minScaleE; }
  float maxScale() const { return maxScaleE; }
  int32 minClusterSize() const { return minClusterSizeE; }
  bool initialised() const { return initialisedE; }

 private:
  // Raises ert_Error naming functionA unless the settings can scan.
  void check(const char* functionA) const;

  vcf_PatchSize patchSizeE;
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
  int32 splitSizeE;
  int32 downscaleExpE;
  float borderSofteningE;
  float overlapThrE;
  float outlierRollDevE;
  float outlierLogScaleDevE;
  float outlierCenterDevE;
  ebs_ObjectRef refGraphE;
  float refDistanceE;
  vcf_ChannelArr preChannelsE;
  vcf_ChannelArr mainChannelsE;
  ebs_ObjectRef panMapE;
  ebs_ObjectRef tiltMapE;
  mutable float maxObjectsE;
  float detectionsPerObjectE;
  mutable ert_TmplArr<ets_IntRect> blindRegionsE;

  // Derived.
  mutable bool initialisedE;
  mutable float minScaleE;
  mutable float maxScaleE;
  mutable int32 minClusterSizeE;

  // Working state.
  mutable vlf_ScanHits hitsE;
  mutable vlf_BlindRows blindE;
  mutable eim_SegmLCByteImage pyramidE;
  mutable vcf_Image3C workE;
  mutable ets_Float3DVec mappingE;
  mutable eim_IntImage integralE;
  mutable eim_IntImage squaredE;
  mutable ebs_IntArr scratchE;
  mutable float scaleE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_PRECISION_DETECTOR_H_
