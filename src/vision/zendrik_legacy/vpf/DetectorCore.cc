/*
 * Implements the configuration and scanning frame that both SAT detectors share: writing and
 * version-aware reading of the record, patch sizes derived from the feature, reference-graph
 * lookups, scale and roll ranges, and the per-detection loop. read parses into a scratch core
 * through readFields and moves the fields across only after every check has passed.
 * configureScanner or prepareScanner pushes the scale range and borders into the mutable scanner
 * before a scan. detect assigns the image and calls a per-scale callback such as scanChannels or
 * scanExhaustively for each scale. It then merges hits and turns activities into confidences. The
 * scanner and the scratch hit list are mutable members, so const scans on one core all share them.
 */
#include "vision/zendrik_legacy/vpf/DetectorCore.h"

#include <cfloat>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vbf/Functions.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"
#include "vision/zendrik_legacy/vpf/PoseFeature.h"
#include "vision/zendrik_legacy/vpf/SatFeature.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

namespace {

// The class row that ebs_objectAs is given when scanChannels and compactChannels test a channel
// for vpf_SatFeature.
const ebs_ClassId& satFeatureRow() { return vpf_classIdArrG[14]; }

// The first feature a feature reference names (the object itself or the
// first element of a collection), or null.
int32 clamp(int32 valueA, int32 hiA) { return valueA < 0 ? 0 : (valueA > hiA ? hiA : valueA); }

}  // namespace

// Called before any compaction, so a refused limit leaves every channel as it was; the message
// names functionA and prints the limit.
void vpf_checkCompactContrast(float minContrastA, const char* functionA) {
  if (minContrastA < 1.0f) {
    throw ert_Error("%s:\nUse of compact features but the min contrast %g is below 1.0. When "
                    "using compact features keep the contrast limit at or above 1.0 to avoid "
                    "overflow",
                    functionA, static_cast<double>(minContrastA));
  }
}

// A patch size of -1 means the size is taken from the feature. A scale bound of -1 marks an unset
// range that configureScanner fills from the defaults. Ref ids 0 and 1 pick the graph nodes for
// the reference distance. The roll interval starts at (0, 0).
vpf_DetectorCore::vpf_DetectorCore()
    : patchWidthE(-1),
      patchHeightE(-1),
      minDefScaleE(1.0f),
      maxDefScaleE(-1.0f),
      scaleStepE(1.07177f),
      overlapThrE(0.25f),
      borderWidthE(6),
      borderHeightE(8),
      refId1E(0),
      refId2E(1),
      hitLimitE(1),
      compactFeaturesE(false),
      minContrastE(0.0f),
      minScaleE(-1.0f),
      maxScaleE(-1.0f),
      rollStartE(0.0f),
      rollRangeE(0.0f) {}

// Copying onto itself returns at once. The roll interval, the scanner and the scratch hit list are
// not copied, but the current scale range is.
void vpf_DetectorCore::copyConfiguration(const vpf_DetectorCore& coreA) {
  if (this == &coreA) return;
  patchWidthE = coreA.patchWidthE;
  patchHeightE = coreA.patchHeightE;
  minDefScaleE = coreA.minDefScaleE;
  maxDefScaleE = coreA.maxDefScaleE;
  scaleStepE = coreA.scaleStepE;
  overlapThrE = coreA.overlapThrE;
  borderWidthE = coreA.borderWidthE;
  borderHeightE = coreA.borderHeightE;
  refGraphE = coreA.refGraphE;
  refId1E = coreA.refId1E;
  refId2E = coreA.refId2E;
  hitLimitE = coreA.hitLimitE;
  featureE = coreA.featureE;
  compactFeaturesE = coreA.compactFeaturesE;
  minContrastE = coreA.minContrastE;
  minScaleE = coreA.minScaleE;
  maxScaleE = coreA.maxScaleE;
}

// Writes the fifteen values in the order readFields reads them; the scale range, roll interval and
// scanner are left out of the record.
void vpf_DetectorCore::write(esm_OutStream& outA) const {
  ebs_writeField(outA, "patch width =   ", patchWidthE);
  ebs_writeField(outA, "patch height =  ", patchHeightE);
  ebs_writeField(outA, "min def scale = ", minDefScaleE);
  ebs_writeField(outA, "max def scale = ", maxDefScaleE);
  ebs_writeField(outA, "scale step =    ", scaleStepE);
  ebs_writeField(outA, "overlap thr =   ", overlapThrE);
  ebs_writeField(outA, "border width =  ", borderWidthE);
  ebs_writeField(outA, "border height = ", borderHeightE);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "ref id 1 =  ", refId1E);
  ebs_writeField(outA, "ref id 2 =  ", refId2E);
  ebs_writeField(outA, "hit limit = ", hitLimitE);
  ebs_writeField(outA, "feature = ", featureE);
  ebs_writeField(outA, "compact features = ", compactFeaturesE);
  ebs_writeField(outA, "min contrast = ", minContrastE);
}

// The hit limit, compact flag and min contrast are preset from this object because older versions
// omit them. A 1.00 record, or a version before 1.05 for the last two, therefore keeps the present
// values. Since all parsing happens in the scratch core, a throw from readFields leaves this
// object untouched.
void vpf_DetectorCore::read(esm_InStream& inA, int32 versionA, const char* functionA) {
  vpf_DetectorCore in;
  in.hitLimitE = hitLimitE;
  in.compactFeaturesE = compactFeaturesE;
  in.minContrastE = minContrastE;
  in.readFields(inA, versionA, functionA);
  patchWidthE = in.patchWidthE;
  patchHeightE = in.patchHeightE;
  minDefScaleE = in.minDefScaleE;
  maxDefScaleE = in.maxDefScaleE;
  scaleStepE = in.scaleStepE;
  overlapThrE = in.overlapThrE;
  borderWidthE = in.borderWidthE;
  borderHeightE = in.borderHeightE;
  // Swapping hands over the referenced objects that were just read without copying them; the old
  // references go to the scratch core and are released with it.
  refGraphE.swap(in.refGraphE);
  refId1E = in.refId1E;
  refId2E = in.refId2E;
  hitLimitE = in.hitLimitE;
  featureE.swap(in.featureE);
  compactFeaturesE = in.compactFeaturesE;
  minContrastE = in.minContrastE;
  // Every read makes the scale range unset again, so the next configureScanner takes the freshly
  // read defaults.
  minScaleE = -1.0f;
  maxScaleE = -1.0f;
}

void vpf_DetectorCore::readFields(esm_InStream& inA, int32 versionA, const char* functionA) {
  ebs_readField(inA, "patch width =", patchWidthE);
  ebs_readField(inA, "patch height =", patchHeightE);
  ebs_readField(inA, "min def scale =", minDefScaleE);
  ebs_readField(inA, "max def scale =", maxDefScaleE);
  ebs_readField(inA, "scale step =", scaleStepE);
  ebs_readField(inA, "overlap thr =", overlapThrE);
  ebs_readField(inA, "border width =", borderWidthE);
  ebs_readField(inA, "border height =", borderHeightE);
  ebs_readField(inA, "ref graph =", refGraphE);
  ebs_readField(inA, "ref id 1 =", refId1E);
  ebs_readField(inA, "ref id 2 =", refId2E);
  // Records up to 1.05 hold a pre filter flag; false is accepted and dropped, true is refused.
  if (versionA <= 105) {
    bool preFilter = false;
    ebs_readField(inA, "pre filter =", preFilter);
    if (preFilter) throw ert_Error("%s:\npre filter: deprecated functionality", functionA);
  }
  // Records up to 1.01 carry pre-scan values that are read and discarded. Only 1.01 stores the hit
  // limit among them, so 1.00 keeps the preset limit. A non-empty pre feature is refused.
  if (versionA <= 101) {
    int32 stride = 0;
    float activity = 0.0f;
    ebs_readField(inA, "pre scan stride =", stride);
    ebs_readField(inA, "pre scan activity =", activity);
    if (versionA == 101) ebs_readField(inA, "hit limit =", hitLimitE);
    ebs_ObjectRef preFeature;
    ebs_readField(inA, "pre feature =", preFeature);
    if (!preFeature.empty()) {
      throw ert_Error("%s:\npre-feature definition was moved to class vpf_SatFeature", functionA);
    }
  } else {
    ebs_readField(inA, "hit limit =", hitLimitE);
  }
  ebs_readField(inA, "feature =", featureE);
  // Only version 1.03 holds this extra reference; it is read so the stream stays aligned and is
  // then dropped.
  if (versionA == 103) {
    ebs_ObjectRef r45;
    ebs_readField(inA, "feature r45 =", r45);
  }
  if (versionA >= 105) {
    ebs_readField(inA, "compact features =", compactFeaturesE);
    ebs_readField(inA, "min contrast =", minContrastE);
  }
  // A reference graph is accepted only if ebs_objectAs recognises it as an egp_SpatialGraph;
  // otherwise the error names the class that was read.
  if (!refGraphE.empty() &&
      ebs_objectAs<egp_SpatialGraph>(*refGraphE.ptr(), vpf_graphRow()) == nullptr) {
    throw ert_Error("%s:\nthe reference graph is a '%s'", functionA,
                    refGraphE.ptr()->pid().name());
  }
}

// A configured size wins. With no size and no feature the result is -1, which prepareScanner
// refuses. A feature reference whose first element is not a feature gives 0.
int32 vpf_DetectorCore::patchWidth() const {
  if (patchWidthE != -1) return patchWidthE;
  if (featureE.empty()) return -1;
  const vpf_Feature* feature = vpf_firstFeature(featureE);
  return feature == nullptr ? 0 : feature->patchWidth();
}

int32 vpf_DetectorCore::patchHeight() const {
  if (patchHeightE != -1) return patchHeightE;
  if (featureE.empty()) return -1;
  const vpf_Feature* feature = vpf_firstFeature(featureE);
  return feature == nullptr ? 0 : feature->patchHeight();
}

// An empty reference and a reference to an object that is not a spatial graph raise the same
// error.
const egp_SpatialGraph& vpf_DetectorCore::refGraph(const char* functionA) const {
  const egp_SpatialGraph* graph =
      refGraphE.empty() ? nullptr
                        : ebs_objectAs<egp_SpatialGraph>(*refGraphE.ptr(), vpf_graphRow());
  if (graph == nullptr) throw ert_Error("%s:\nno reference graph attached", functionA);
  return *graph;
}

bool vpf_DetectorCore::featureSupportsRoll() const {
  const vpf_Feature* feature = vpf_firstFeature(featureE);
  return feature != nullptr && feature->supportsRoll();
}

// The negated comparison refuses 0, negative values and NaN alike, so a graph whose two reference
// nodes coincide cannot yield a scale.
float vpf_DetectorCore::refDistance(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A,
                                    const char* functionA) {
  float d = vde_refDistance(graphA, id1A, id2A);
  if (!(d > 0.0f)) {
    throw ert_Error("%s:\nCould not determine reference distance in reference graph", functionA);
  }
  return d;
}

// The defaults are copied in only while the range is unset. After the first call, changes to
// minDefScaleE or maxDefScaleE have no effect until read or setRange sets the range again.
void vpf_DetectorCore::configureScanner() const {
  if (minScaleE == -1.0f) minScaleE = minDefScaleE;
  if (maxScaleE == -1.0f) maxScaleE = maxDefScaleE;
  scannerE.minScaleE = minScaleE;
  scannerE.maxScaleE = maxScaleE;
  scannerE.scaleStepE = scaleStepE;
  scannerE.borderWidthE = borderWidthE;
  scannerE.borderHeightE = borderHeightE;
}

// The scale range is configured before the patch-size checks, so it reaches the scanner even when
// a size is refused.
void vpf_DetectorCore::prepareScanner(int32 pwA, int32 phA, const char* functionA) const {
  configureScanner();
  if (pwA == -1) throw ert_Error("%s:\npatch width not specified", functionA);
  if (phA == -1) throw ert_Error("%s:\npatch height not specified", functionA);
  scannerE.patchWidthE = pwA;
  scannerE.patchHeightE = phA;
  scannerE.checkConfiguration(functionA);
}

void vpf_DetectorCore::freeTempData() {
  scannerE.freeTempData();
  workHitsE.free();
}

// Example: a 24 x 24 patch with contrast 1.5 gives 864, squared 746496. A contrast of 0 gives 0,
// which imposes no variance limit.
float vpf_DetectorCore::minVar(int32 pwA, int32 phA) const {
  float product = static_cast<float>(pwA) * static_cast<float>(phA) * minContrastE;
  return product * product;
}

int32 vpf_DetectorCore::detect(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                               vde_DetInfoArr& outA, bool samePanTiltA, const char* functionA,
                               const std::function<void(vde_DetInfo& bestA)>& scaleA) const {
  // A region with zero width or zero height stays (0, 0, 0, 0), which the scanner takes as the
  // whole image. Otherwise each corner is clamped into the image: -5 becomes 0 and 400 on a
  // 320-wide image becomes 320.
  ets_IntRect region(0, 0, 0, 0);
  const ets_Int2DVec& lo = regionA.vecMinE;
  const ets_Int2DVec& hi = regionA.vecMaxE;
  if (lo.xE != hi.xE && lo.yE != hi.yE) {
    region.init(clamp(lo.xE, imageA.width()), clamp(lo.yE, imageA.height()),
                clamp(hi.xE, imageA.width()), clamp(hi.yE, imageA.height()));
  }
  outA.size(0, true);
  vde_DetInfo best;
  // Starting at -FLT_MAX lets any evaluated window replace the best candidate.
  best.actE = -FLT_MAX;
  scannerE.assign(imageA, region);
  int32 pw = patchWidth();
  int32 ph = patchHeight();
  if (featureE.empty()) throw ert_Error("%s:\nfeature missing", functionA);
  // A scale runs only while the window is strictly narrower and lower than the region. On a 19 x
  // 23 work image a 24 x 24 window never fits, no scale runs, and best stays at -FLT_MAX.
  while (scannerE.window().regionWidth() - pw > 0 && scannerE.window().regionHeight() - ph > 0) {
    scaleA(best);
    if (!scannerE.nextScale()) break;
  }
  // A threshold of 1 or more keeps overlapping hits unmerged.
  if (overlapThrE < 1.0f) {
    if (samePanTiltA) {
      outA.removeOverlapsOfSamePanTilt(overlapThrE, pw, ph);
    } else {
      outA.removeOverlaps(overlapThrE, pw, ph);
    }
  }
  outA.removeBelowHitLimit(hitLimitE);
  // When no hit survives, the best window stands in as the result. A non-negative activity is
  // forced to -1 so the result still reads as a rejection. Example: one window of activity 100
  // under hit limit 2 is removed, best becomes -1, and tanh(-1 / 200) gives -0.0049999584. With no
  // window at all, -FLT_MAX maps to -1.
  if (outA.size() == 0) {
    if (best.actE >= 0.0f) best.actE = -1.0f;
    outA.add(best);
  }
  // The scanner works in region coordinates, so x and y are shifted by the region corner; the
  // scale in z is left unchanged.
  for (int32 i = 0; i < outA.size(); ++i) {
    vde_DetInfo& info = outA[i];
    info.actE = vpf_confidence(info.actE);
    info.ulsE.xE += static_cast<float>(region.vecMinE.xE);
    info.ulsE.yE += static_cast<float>(region.vecMinE.yE);
  }
  return outA.size();
}

void vpf_DetectorCore::scanExhaustively(const vpf_Feature& featureA, float minVarA,
                                        vde_DetInfoArr& hitsA, vde_DetInfo& bestA) const {
  // The do-while makes sure the first window after the reset is evaluated before next(1) advances
  // one position.
  scannerE.resetScan();
  do {
    float a = scannerE.activity(featureA, minVarA);
    vpf_recordWindow(vde_DetInfo(vpf_windowPosition(scannerE), a, 0.0f, 0.0f, 0.0f, 0, 1), a,
                     hitsA, bestA);
  } while (scannerE.next(1));
}

void vpf_DetectorCore::scanChannels(const ebs_ObjectArr& channelsA, float minVarA,
                                    vde_DetInfoArr& outA, vde_DetInfo& bestA) const {
  for (int32 k = 0; k < channelsA.size(); ++k) {
    // The shared scratch list is cleared for each channel, so only that channel's records receive
    // its index k before they are appended to outA.
    vde_DetInfoArr& work = workHitsE;
    work.size(0, true);
    ebs_Object& object = *channelsA[k].ptr();
    if (const vpf_SatFeature* sat = ebs_objectAs<vpf_SatFeature>(object, satFeatureRow())) {
      sat->scan(scannerE, rollStartE, rollRangeE, overlapThrE, minVarA, work, bestA);
    } else {
      scanExhaustively(*vpf_featureOf(channelsA[k]), minVarA, work, bestA);
    }
    for (int32 i = 0; i < work.size(); ++i) {
      work[i].gdxE = k;
      outA.add(work[i]);
    }
  }
}

void vpf_DetectorCore::compactChannels(const ebs_ObjectArr& channelsA,
                                       const char* functionA) const {
  // The contrast check comes first, so a refusal compacts no channel. Channels that are neither
  // SAT nor pose features are left as they are.
  vpf_checkCompactContrast(minContrastE, functionA);
  for (int32 k = 0; k < channelsA.size(); ++k) {
    ebs_Object& object = *channelsA[k].ptr();
    if (vpf_SatFeature* sat = ebs_objectAs<vpf_SatFeature>(object, satFeatureRow())) {
      sat->compactFeatures();
    } else if (vpf_PoseFeature* pose = ebs_objectAs<vpf_PoseFeature>(object, vpf_poseRow())) {
      pose->compactFeatures();
    }
  }
}

// Example with reference distance 20: 40 and 80 give scales 2 and 4. 10 and 80 give 0.5, raised to
// 1. 100 and 80 give 5 and 4, so both bounds become 4. The upper bound is never clamped.
void vpf_DetectorCore::setRange(float minDistA, float maxDistA, const char* functionA) {
  float d = refDistance(refGraph(functionA), refId1E, refId2E, functionA);
  float lo = minDistA / d;
  float hi = maxDistA / d;
  maxScaleE = hi;
  float smaller = lo < hi ? lo : hi;
  minScaleE = smaller > 1.0f ? smaller : 1.0f;
}

// The interval lives in mutable members, so this const call changes later scans. An unsupported
// feature resets the interval to (0, 0) and returns false.
bool vpf_DetectorCore::setRollRange(float startA, float rangeA) const {
  bool supported = featureSupportsRoll();
  rollStartE = supported ? startA : 0.0f;
  rollRangeE = supported ? rangeA : 0.0f;
  return supported;
}

const egp_SpatialGraph& vpf_DetectorCore::channelGraph(const ebs_ObjectArr& channelsA,
                                                       int32 indexA,
                                                       const char* functionA) const {
  if (indexA < 0 || indexA >= channelsA.size()) {
    throw ert_Error("%s:\nindexA is out of range", functionA);
  }
  const vpf_Feature& feature = *vpf_featureOf(channelsA[indexA]);
  if (feature.hasGraph()) return feature.graph();
  // Only channel 0 falls back to the detector's reference graph; later channels without a graph
  // are refused.
  if (indexA == 0) return refGraph(functionA);
  throw ert_Error("%s:\nindexed feature has no graph", functionA);
}

int32 vpf_DetectorCore::trainingData(const eim_ByteImage& imageA, const ebs_ObjectArr& channelsA,
                                     ets_Float3DVecArr& ulsArrA, ebs_FloatArr& actArrA,
                                     int32 negStepA, const char* functionA) const {
  // All refusals come before the output arrays are cleared, so a refused call leaves ulsArrA and
  // actArrA as they were.
  if (negStepA < 1) throw ert_Error("%s:\nnegStepA < 1", functionA);
  if (channelsA.size() == 0) throw ert_Error("%s:\nfeature missing", functionA);
  if (channelsA.size() > 1) {
    throw ert_Error("%s:\nmultiple features attached - not allowed for training data generation",
                    functionA);
  }
  const vpf_Feature& featureA = *vpf_featureOf(channelsA[0]);
  ulsArrA.size(0, true);
  actArrA.size(0, true);
  scannerE.assign(imageA, ets_IntRect(0, 0, 0, 0));
  int32 pw = patchWidth();
  int32 ph = patchHeight();
  // Sampling starts half a step in; negStepA 4 starts at position 2.
  int64 phase = static_cast<uint32>(negStepA) / 2u;
  ebs_IntArr indices;
  ebs_FloatArr activities;
  for (;;) {
    const vpf_ScanWindow& window = scannerE.window();
    int32 scanW = window.regionWidth() - pw;
    int32 scanH = window.regionHeight() - ph;
    if (!(scanW > 0 && scanH > 0)) break;
    indices.size(0, true);
    activities.size(0, true);
    // With step 1, every window whose activity is 0 or more is collected as a region index, in
    // scan order.
    if (negStepA == 1) {
      scannerE.resetScan();
      do {
        float a = scannerE.activity(featureA, 0.0f);
        if (a >= 0.0f) {
          indices.add(window.regionIndex(scannerE.x(), scannerE.y()));
          activities.add(a);
        }
      } while (scannerE.next(1));
    } else {
      // phase is a running linear position that is split into column phase % rowLength and row
      // phase / rowLength. The loop advances by negStepA until goTo refuses the position.
      int64 rowLength = window.regionE.vecMaxE.xE - (pw + window.regionE.vecMinE.xE);
      for (; scannerE.goTo(static_cast<int32>(phase % rowLength),
                           static_cast<int32>(phase / rowLength));
           phase += negStepA) {
        float a = scannerE.activity(featureA, 0.0f);
        if (a >= 0.0f) {
          indices.add(window.regionIndex(scannerE.x(), scannerE.y()));
          activities.add(a);
        }
      }
      // Subtracting this scale's window count carries the remainder into the next scale, so the
      // sampling keeps one step across scales. Example: 75 windows with step 4 end with phase 78,
      // which becomes 3.
      phase -= static_cast<int64>(scanW) * scanH;
    }
    // The collected indices become positions through scannerE.pos only after the scale's scan,
    // paired one to one with their activities.
    for (int32 i = 0; i < indices.size(); ++i) {
      vbf_add(ulsArrA, scannerE.pos(indices[i]));
      vbf_add(actArrA, activities[i]);
    }
    if (!scannerE.nextScale()) break;
  }
  return actArrA.size();
}
