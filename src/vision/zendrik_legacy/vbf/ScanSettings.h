// The settings that the bit-image scan detectors share (vbf_ScanDetector and
// its twin of the integral-image module, vpf_ScanDetector), in record order,
// with the scale range of the current scan. A setter that changes how the
// image is scanned makes the detector prepare its scanner and levels again.
//
// Record fields: "patch width =", "patch height =", "min def scale =", "max
// def scale =", "scale step =", "overlap thr =", "border width =", "border
// height =", "bit param =", the feature under the detector's own key, "ref
// graph =", "ref id 1 =", "ref id 2 =", "pre scan stride =", "pre scan level
// =", "pre filter =". Older layouts (by vbf_ScanDetector's record version)
// lack the borders (1.00), the ref ids (up to 1.01), the pre scan (up to
// 1.02) or the pre filter (up to 1.03).
#ifndef VISION_ZENDRIK_LEGACY_VBF_SCAN_SETTINGS_H_
#define VISION_ZENDRIK_LEGACY_VBF_SCAN_SETTINGS_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"
#include "vision/zendrik_legacy/vbf/LevelScan.h"
#include "vision/zendrik_legacy/vbf/Scanner.h"

class egp_SpatialGraph;

class vbf_ScanSettings {
 public:
  vbf_ScanSettings() { rawInit(); }

  // The defaults of every number and no current scale range; the objects
  // stay.
  void rawInit();

  float minDefScale() const { return minDefScaleE; }
  float maxDefScale() const { return maxDefScaleE; }
  float scaleStep() const { return scaleStepE; }
  float overlapThr() const { return overlapThrE; }
  int32 borderWidth() const { return borderWidthE; }
  int32 borderHeight() const { return borderHeightE; }
  int32 refId1() const { return refId1E; }
  int32 refId2() const { return refId2E; }
  int32 preScanStride() const { return preScanStrideE; }
  int32 preScanLevel() const { return preScanLevelE; }
  bool preFilter() const { return preFilterE; }
  float minScale() const { return minScaleE; }
  float maxScale() const { return maxScaleE; }
  const ebs_ObjectRef& bitParamRef() const { return bitParamE; }
  const ebs_ObjectRef& refGraphRef() const { return refGraphE; }
  void patchSize(int32 widthA, int32 heightA);
  void scaleRange(float minDefA, float maxDefA, float stepA);
  void overlapThr(float thrA);
  void borders(int32 widthA, int32 heightA);
  void refGraph(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A);
  void preScan(int32 strideA, int32 levelA);
  void preFilter(bool filterA);

 protected:
  // The layout of vbf_ScanDetector's record 1.04, which holds every field.
  static constexpr int32 kFullLayout = 104;

  // Writes the fields, the feature under featureKeyA (with its aligning
  // blanks).
  void writeSettings(esm_OutStream& outA, const char* featureKeyA) const;
  // Reads the fields of the given layout, the feature under featureKeyA,
  // and drops the scale range; the objects are not checked.
  void readSettings(esm_InStream& inA, int32 layoutA, const char* featureKeyA);

  // The patch: the field unless -1, else that of the (first) feature; -1
  // without a feature.
  int32 windowWidth() const;
  int32 windowHeight() const;
  // The reference graph; ert_Error naming functionA when there is none.
  const egp_SpatialGraph& attachedGraph(const char* functionA) const;
  // The scale range from the wanted distances of the two reference nodes
  // (vbf_LevelScan::scaleRange).
  void rangeFromDistances(const char* functionA, float minDistA, float maxDistA);
  // Sets the scanner up from the settings (the default scale range unless
  // one is set) and takes the levels of the objects (checked before) into
  // scanA; errors name functionA.
  void prepare(const char* functionA, vbf_Scanner& scannerA, vbf_LevelScan& scanA) const;
  vbf_LevelScan::Settings scanSettings() const {
    return vbf_LevelScan::Settings{overlapThrE, preScanStrideE, preScanLevelE};
  }

  int32 patchWidthE;
  int32 patchHeightE;
  float minDefScaleE;
  float maxDefScaleE;
  float scaleStepE;
  float overlapThrE;
  int32 borderWidthE;
  int32 borderHeightE;
  ebs_ObjectRef bitParamE;
  ebs_ObjectRef featureE;
  ebs_ObjectRef refGraphE;
  int32 refId1E;
  int32 refId2E;
  int32 preScanStrideE;
  int32 preScanLevelE;
  bool preFilterE;

  mutable bool initialisedE = false;
  mutable float minScaleE = -1.0f;
  mutable float maxScaleE = -1.0f;
};

#endif  // VISION_ZENDRIK_LEGACY_VBF_SCAN_SETTINGS_H_
