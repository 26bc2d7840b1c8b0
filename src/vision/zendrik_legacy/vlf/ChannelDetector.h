// vlf_ChannelDetector (class id 0x42500D): a gray multi-scale cascade face
// detector whose channels are assembled from named features by instruction
// texts. The feature list holds named groups (an ebs_StringObj name, then
// optional pre-scan features and one main feature, the last); each entry of
// the channel instructions names a group and lists configuration commands
// (vlf_configure), each instruction yielding one channel from the previous
// one ("reference;" repeats it unchanged). Channels whose roll interval does
// not touch the roll range are dropped. The scan walks the scales like the
// advanced detector (vlf_ScanPyramid): with as many pre-scan as main
// channels, pre-scan features on a grid of the first pre-scan feature's
// stride and each main channel in the neighbourhood of positions its own
// pre-scan feature accepted; without pre-scan features the main channels on
// the grid. Hits are clustered and averaged, their roll refined and their
// pan and tilt mapped; a scan without detections reports its best window at
// activity -1, relative to the region's corner.
//
// Record (version 1.03, number only): in text one "key = value" line per
// field, keys padded to 25 columns but "use border in eff max scale = ",
// "pan map =  " and "tilt map = "; in binary the values in order, default
// clipped stages after the two lists. Text input also takes a "feature
// table:" ("name" = ( features, each optionally followed by change: "commands"
// ) ...  end_of_table) in place of the feature list and a "channel table:"
// ("name" : ( "instruction" ... ) ... end_of_table) in place of the channel
// instructions. Records of 1.01 and older halve the outlier center dev.
//
// A record is refused (the detector unchanged) when its scale step is not
// above 1, its min default scale not positive, its section height, patch size or borders negative,
// its border height 32 or more, its softening outside [0, 1], a reference holds another class than
// egp_SpatialGraph or vlf_AngleMap, a feature-list entry is not a list led by a name and followed
// by features, or a channel-instructions entry is not a string list holding at least the name.
//
// The hit list holds at most kHitCap windows; the scan ends once it is full.
#ifndef VISION_ZENDRIK_LEGACY_VLF_CHANNEL_DETECTOR_H_
#define VISION_ZENDRIK_LEGACY_VLF_CHANNEL_DETECTOR_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectList.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vde/Interfaces.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/PatchSize.h"
#include "vision/zendrik_legacy/vlf/ScanHits.h"
#include "vision/zendrik_legacy/vlf/ScanPyramid.h"

class vlf_ChannelDetector : public vde_Detector {
 public:
  static constexpr int32 kHitCap = 1 << 17;

  vlf_ChannelDetector();
  vlf_ChannelDetector(const vlf_ChannelDetector& detectorA);
  explicit vlf_ChannelDetector(const ebs_Object& objectA);
  ~vlf_ChannelDetector() override {}

  // Accepts vlf_ChannelDetector and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vde_Detector& operator=(const vde_Detector& detectorA) override;
  // True for any vlf_ChannelDetector; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Copies every persistent field and the current scale range, hit limit
  // and clipped stages; the roll range stays; the channels are built again.
  virtual vlf_ChannelDetector& operator=(const vlf_ChannelDetector& detectorA);

  int32 patchWidth() const override { return patchSizeE.widthE; }
  int32 patchHeight() const override { return patchSizeE.heightE; }
  // The ref graph; ert_Error when there is none.
  const egp_SpatialGraph& refGraph() const override;
  // Scans the region (empty: the whole picture); at least one record.
  int32 process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                vde_DetInfoArr& infoArrA) const override;
  using vde_Detector::process;
  // The scale range from the distances of the two reference nodes; the
  // reference-distance error (range unchanged) when the graph lacks them.
  bool setRange(float minDistA, float maxDistA) override;
  bool setRollRange(float rollStartA, float rollRangeA) const override;
  bool setSensitivity(float sensitivityA) const override;
  // The ref graph placed on the detection; ert_Error without one.
  bool createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const override;

  // Builds the channels (a no-op while prepared); after an error the next
  // call builds them again.
  void init() const;
  // The scan steps of process.
  void assign(const eim_ByteImage& imageA, const ets_IntRect& regionA) const;
  bool nextScale() const;
  int32 preEvaluate(const vlf_Patch& patchA, ebs_IntArr* resultsA) const;
  int32 mainEvaluate(const vlf_Patch& patchA, const ebs_IntArr& resultsA,
                     vlf_ScanHits* hitsA) const;
  vde_DetInfo detInfo(const vlf_Patch& patchA, const vlf_Opinion& opinionA, const vlf_Specs& specsA,
                      int32 channelA) const;
  vde_DetInfo weightedAverage(const vde_DetInfoArr& hitsA, const ebs_IntArr& indicesA,
                              int32 offsetA, int32 countA) const;
  vde_DetInfo refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                     const vde_DetInfo& detectionA) const;

  // Configuration; each clears the prepared state. The scale step must
  // exceed 1, the borders and section height follow the record's rules
  // (else ert_Error, nothing changed).
  void patchSize(int32 widthA, int32 heightA);
  void defaults(float minScaleA, float maxScaleA, int32 hitLimitA, int32 clippedStagesA);
  void minVariance(float varianceA);
  void scaleStep(float stepA);
  void borders(int32 widthA, int32 heightA, float softeningA, bool inEffMaxScaleA);
  void sectionHeight(int32 heightA);
  void overlapThr(float thrA);
  void outlierDevs(float rollA, float logScaleA, float centerA);
  void rollRefinement(bool onA);
  void refGraph(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A);
  // Appends a group: the name, then copies of the features (the last is
  // the main feature).
  void addFeatureGroup(const char* nameA, const ebs_ObjectArr& featuresA);
  // Appends an instruction entry: the group's name, then one instruction
  // per channel.
  void addChannelInstructions(const char* nameA, const ebs_StringList& instructionsA);

  int32 borderWidth() const { return borderWidthE; }
  float scaleStep() const { return scaleStepE; }

  // The prepared state, for inspection.
  int32 preFeatures() const { return preFeaturesE.size(); }
  int32 mainFeatures() const { return mainFeaturesE.size(); }
  const vlf_Feature& preFeature(int32 indexA) const;
  const vlf_Feature& mainFeature(int32 indexA) const;
  float currentMinScale() const { return minScaleE; }
  float currentMaxScale() const { return maxScaleE; }
  int32 currentHitLimit() const { return hitLimitE; }
  int32 currentClippedStages() const { return clippedStagesE; }
  float outlierCenterDev() const { return outlierCenterDevE; }
  const ebs_ObjectList& featureList() const { return featureListE; }
  const ebs_ObjectList& channelInstructions() const { return channelInstructionsE; }
  const vlf_ScanPyramid& scan() const { return scanE; }

 private:
  template <class Detector, class Field>
  static void fieldsOf(Detector& dA, int32 versionA, Field fieldA);
  void check(const char* functionA) const;
  vlf_ScanSettings scanSettings() const;
  void build() const;
  void readFeatureTable(esm_InStream& inA);
  void readChannelTable(esm_InStream& inA);

  vlf_PatchSize patchSizeE;
  float minDefaultScaleE;
  float maxDefaultScaleE;
  int32 defaultHitLimitE;
  int32 defaultClippedStagesE;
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
  ebs_ObjectList featureListE;
  ebs_ObjectList channelInstructionsE;
  ebs_ObjectRef panMapE;
  ebs_ObjectRef tiltMapE;

  mutable bool initialisedE;
  mutable float minScaleE;
  mutable float maxScaleE;
  mutable int32 hitLimitE;
  mutable int32 clippedStagesE;
  mutable float rollStartE;
  mutable float rollRangeE;
  mutable float invAreaE;
  mutable ebs_ObjectArr preFeaturesE;
  mutable ebs_ObjectArr mainFeaturesE;
  mutable ebs_IntArr preResultsE;
  mutable vlf_Opinion opinionE;
  mutable vlf_ScanHits hitsE;
  mutable vlf_ScanPyramid scanE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_CHANNEL_DETECTOR_H_
