/*
 * Holds the settings shared by the bit-image scan detectors, writes and reads them in record
 * order, and turns them into a prepared scanner and level list. Setters that change how the image
 * is scanned clear initialisedE so that the detector calls prepare again before its next scan. The
 * overlap threshold and the reference graph leave that flag alone: prepare reads neither. setRange
 * stores a current scale range in minScaleE and maxScaleE, and prepare falls back to the default
 * range when none is set. Reading replaces only the fields its layout holds, then drops the
 * current range.
 */
#include "vision/zendrik_legacy/vbf/ScanSettings.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ert/Error.h"

// A patch size of -1 means the size is taken from the feature. A current range of -1 means none is
// set, so prepare uses the defaults. The bit parameter, feature and graph references are not
// touched.
void vbf_ScanSettings::rawInit() {
  patchWidthE = -1;
  patchHeightE = -1;
  minDefScaleE = 1.0f;
  maxDefScaleE = -1.0f;
  scaleStepE = 1.07177f;
  overlapThrE = 0.25f;
  borderWidthE = 6;
  borderHeightE = 8;
  refId1E = 0;
  refId2E = 1;
  preScanStrideE = 1;
  preScanLevelE = 0;
  preFilterE = false;
  initialisedE = false;
  minScaleE = -1.0f;
  maxScaleE = -1.0f;
}

void vbf_ScanSettings::patchSize(int32 widthA, int32 heightA) {
  patchWidthE = widthA;
  patchHeightE = heightA;
  initialisedE = false;
}

void vbf_ScanSettings::scaleRange(float minDefA, float maxDefA, float stepA) {
  minDefScaleE = minDefA;
  maxDefScaleE = maxDefA;
  scaleStepE = stepA;
  initialisedE = false;
}

// This does not clear initialisedE because prepare never uses the threshold; it reaches the scan
// through scanSettings() at process time.
void vbf_ScanSettings::overlapThr(float thrA) { overlapThrE = thrA; }

void vbf_ScanSettings::borders(int32 widthA, int32 heightA) {
  borderWidthE = widthA;
  borderHeightE = heightA;
  initialisedE = false;
}

// This keeps initialisedE and any current range as they are. Only setRange reads the graph and the
// ids, and setRange resets the flag itself.
void vbf_ScanSettings::refGraph(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A) {
  refGraphE = graphA;
  refId1E = id1A;
  refId2E = id2A;
}

void vbf_ScanSettings::preScan(int32 strideA, int32 levelA) {
  preScanStrideE = strideA;
  preScanLevelE = levelA;
  initialisedE = false;
}

void vbf_ScanSettings::preFilter(bool filterA) {
  preFilterE = filterA;
  initialisedE = false;
}

// Every field is written whatever layout was read, so writing an older record yields the full
// layout.
void vbf_ScanSettings::writeSettings(esm_OutStream& outA, const char* featureKeyA) const {
  ebs_writeField(outA, "patch width =   ", patchWidthE);
  ebs_writeField(outA, "patch height =  ", patchHeightE);
  ebs_writeField(outA, "min def scale = ", minDefScaleE);
  ebs_writeField(outA, "max def scale = ", maxDefScaleE);
  ebs_writeField(outA, "scale step =    ", scaleStepE);
  ebs_writeField(outA, "overlap thr =   ", overlapThrE);
  ebs_writeField(outA, "border width =  ", borderWidthE);
  ebs_writeField(outA, "border height = ", borderHeightE);
  ebs_writeField(outA, "bit param =     ", bitParamE);
  ebs_writeField(outA, featureKeyA, featureE);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "ref id 1 =  ", refId1E);
  ebs_writeField(outA, "ref id 2 =  ", refId2E);
  ebs_writeField(outA, "pre scan stride = ", preScanStrideE);
  ebs_writeField(outA, "pre scan level =  ", preScanLevelE);
  ebs_writeField(outA, "pre filter = ", preFilterE);
}

// layoutA is the record version times 100. A field that the layout lacks keeps whatever value the
// object already held, which is the rawInit default only on a fresh object.
void vbf_ScanSettings::readSettings(esm_InStream& inA, int32 layoutA, const char* featureKeyA) {
  ebs_readField(inA, "patch width =", patchWidthE);
  ebs_readField(inA, "patch height =", patchHeightE);
  ebs_readField(inA, "min def scale =", minDefScaleE);
  ebs_readField(inA, "max def scale =", maxDefScaleE);
  ebs_readField(inA, "scale step =", scaleStepE);
  ebs_readField(inA, "overlap thr =", overlapThrE);
  // For example, a 1.01 record has layout 101: it passes this test and reads the borders, but
  // fails the next one and keeps the current ref ids.
  if (layoutA > 100) {
    ebs_readField(inA, "border width =", borderWidthE);
    ebs_readField(inA, "border height =", borderHeightE);
  }
  ebs_readField(inA, "bit param =", bitParamE);
  ebs_readField(inA, featureKeyA, featureE);
  ebs_readField(inA, "ref graph =", refGraphE);
  if (layoutA > 101) {
    ebs_readField(inA, "ref id 1 =", refId1E);
    ebs_readField(inA, "ref id 2 =", refId2E);
  }
  if (layoutA > 102) {
    ebs_readField(inA, "pre scan stride =", preScanStrideE);
    ebs_readField(inA, "pre scan level =", preScanLevelE);
  }
  if (layoutA > 103) ebs_readField(inA, "pre filter =", preFilterE);
  // A range computed for the previous reference graph is not kept, so the next prepare falls back
  // to the default scale range.
  minScaleE = -1.0f;
  maxScaleE = -1.0f;
  initialisedE = false;
}

// The field wins whenever it is set, even if the feature's width differs.
int32 vbf_ScanSettings::windowWidth() const {
  return patchWidthE != -1 ? patchWidthE
                           : vbf_LevelScan::featurePatch(featureE, &vbf_Feature::patchWidth);
}

int32 vbf_ScanSettings::windowHeight() const {
  return patchHeightE != -1 ? patchHeightE
                            : vbf_LevelScan::featurePatch(featureE, &vbf_Feature::patchHeight);
}

const egp_SpatialGraph& vbf_ScanSettings::attachedGraph(const char* functionA) const {
  // graphOf returns null when refGraphE holds no graph, so the caller gets the error that names
  // its own function.
  const egp_SpatialGraph* graph = vbf_LevelScan::graphOf(refGraphE);
  if (graph == nullptr) throw ert_Error("%s:\nno reference graph is attached", functionA);
  return *graph;
}

// The flag is cleared so that the next prepare passes the new range to the scanner.
void vbf_ScanSettings::rangeFromDistances(const char* functionA, float minDistA, float maxDistA) {
  vbf_LevelScan::scaleRange(functionA, refGraphE, refId1E, refId2E, minDistA, maxDistA, minScaleE,
                            maxScaleE);
  initialisedE = false;
}

void vbf_ScanSettings::prepare(const char* functionA, vbf_Scanner& scannerA,
                               vbf_LevelScan& scanA) const {
  // The defaults are copied into the mutable current range, so after a scan minScale() reports
  // them. With scaleRange(1, 1, 1.25) and no setRange, both become 1.
  if (minScaleE == -1.0f) minScaleE = minDefScaleE;
  if (maxScaleE == -1.0f) maxScaleE = maxDefScaleE;
  scannerA.minScale(minScaleE);
  scannerA.maxScale(maxScaleE);
  scannerA.scaleStep(scaleStepE);
  scannerA.borderWidth(borderWidthE);
  scannerA.borderHeight(borderHeightE);
  scannerA.preFilter(preFilterE);
  // The window size is resolved and checked only after the scanner's scale and border settings are
  // set. A missing size therefore throws before the levels are built.
  int32 width = windowWidth();
  int32 height = windowHeight();
  if (width == -1) throw ert_Error("%s:\npatch width not specified", functionA);
  if (height == -1) throw ert_Error("%s:\npatch height not specified", functionA);
  scannerA.patchWidth(width);
  scannerA.patchHeight(height);
  scanA.levels(functionA, featureE, bitParamE, width, height, preScanStrideE);
}
