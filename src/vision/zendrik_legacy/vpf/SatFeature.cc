/*
 * Reads, writes and runs the configuration of one scan. Records are read into a temporary and
 * swapped in only after every check passes. init() turns the main feature, and an optional pre
 * feature, into channel lists with one angle each. The full scan() calls init() whenever the
 * requested roll interval changes, scans every channel at the scanner's current scale, merges
 * overlapping hits and hands them to the roll estimation. Any change to the features or to the
 * interval clears the initialised flag, so the channels are rebuilt before the next scan.
 */
#include "vision/zendrik_legacy/vpf/SatFeature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

namespace {

const ebs_ClassId& satRow() { return vpf_classIdArrG[14]; }

constexpr int32 kSatFeatureVersion = 101;
constexpr char kSatFeatureInit[] = "void vpf_SatFeature::init() const";

// The features a reference names (the object or its elements) must be
// vpf_Feature objects; raises ert_Error naming functionA otherwise.
void checkFeatures(const ebs_ObjectRef& refA, const char* functionA) {
  // The channels are built only so that vpf_featureChannels raises on a wrong element; the list
  // itself is discarded.
  ebs_ObjectArr channels;
  vpf_featureChannels(refA, channels, functionA);
}

}  // namespace

// A stride of 1 is the only stride that read() accepts without a pre feature.
vpf_SatFeature::vpf_SatFeature()
    : preScanStrideE(1),
      preScanActivityE(0.0f),
      rollStartE(0.0f),
      rollRangeE(0.0f),
      initializedE(false) {}

vpf_SatFeature::vpf_SatFeature(const vpf_SatFeature& featureA) : vpf_SatFeature() {
  *this = featureA;
}

vpf_SatFeature::vpf_SatFeature(const ebs_Object& objectA) : vpf_SatFeature() { *this = objectA; }

ebs_Object& vpf_SatFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, satRow(),
                      "ebs_Object& vpf_SatFeature::operator=( const ebs_Object& objectA ) ");
}

vpf_Feature& vpf_SatFeature::operator=(const vpf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_SatFeature& vpf_SatFeature::operator=(const vpf_SatFeature& featureA) {
  // Without this guard, self-assignment would only clear the initialised flag.
  if (this == &featureA) return *this;
  preScanStrideE = featureA.preScanStrideE;
  preScanActivityE = featureA.preScanActivityE;
  graphE = featureA.graphE;
  preFeatureE = featureA.preFeatureE;
  mainFeatureE = featureA.mainFeatureE;
  rollEstimatorE = featureA.rollEstimatorE;
  rollStartE = featureA.rollStartE;
  rollRangeE = featureA.rollRangeE;
  // The channel lists were built from the old features, so they must be rebuilt by init().
  initializedE = false;
  return *this;
}

const ebs_ClassId& vpf_SatFeature::pid() const { return satRow(); }

esm_OutStream& vpf_SatFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Always writes version 101, so the roll estimator reference is always present in written
  // records.
  ebs_version(outA, pid(), kSatFeatureVersion, true);
  ebs_writeField(outA, "pre scan stride =   ", preScanStrideE);
  ebs_writeField(outA, "pre scan activity = ", preScanActivityE);
  ebs_writeField(outA, "graph ref =         ", graphE);
  ebs_writeField(outA, "pre feature ref =   ", preFeatureE);
  ebs_writeField(outA, "main feature ref =  ", mainFeatureE);
  ebs_writeField(outA, "roll estimator ref = ", rollEstimatorE);
  return outA;
}

esm_InStream& vpf_SatFeature::read(esm_InStream& inA) {
  const char* function = "esm_InStream& vpf_SatFeature::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kSatFeatureVersion, true);
  // Fields go into a fresh object, so a read that throws midway leaves this feature unchanged.
  vpf_SatFeature in;
  // Version 100 records carry no roll estimator, so the current one is preset here and survives
  // such a read.
  in.rollEstimatorE = rollEstimatorE;
  ebs_readField(inA, "pre scan stride =", in.preScanStrideE);
  ebs_readField(inA, "pre scan activity =", in.preScanActivityE);
  if (inA.ascii()) {
    inA.check("graph ref =");
    vpf_SatFeature_readGraph(inA, in.graphE);
    inA.check("pre feature ref =");
    vpf_SatFeature_readFeature(inA, in.preFeatureE);
    inA.check("main feature ref =");
    vpf_SatFeature_readFeature(inA, in.mainFeatureE);
  } else {
    in.graphE.read(inA);
    in.preFeatureE.read(inA);
    in.mainFeatureE.read(inA);
  }
  if (version >= 101) ebs_readField(inA, "roll estimator ref =", in.rollEstimatorE);
  // A coarse pre-scan grid needs a pre feature to evaluate on it.
  if (in.preScanStrideE > 1 && in.preFeatureE.empty()) {
    throw ert_Error("%s:\npre scan stride %i is above 1 but no pre feature is attached", function,
                    in.preScanStrideE);
  }
  checkFeatures(in.preFeatureE, function);
  checkFeatures(in.mainFeatureE, function);
  if (!in.graphE.empty() &&
      ebs_objectAs<egp_SpatialGraph>(*in.graphE.ptr(), vpf_graphRow()) == nullptr) {
    throw ert_Error("%s:\nthe graph is a '%s'", function, in.graphE.ptr()->pid().name());
  }
  vpf_checkRollEstimator(function, in.rollEstimatorE);
  preScanStrideE = in.preScanStrideE;
  preScanActivityE = in.preScanActivityE;
  // Swapping only after all checks have passed keeps the read all-or-nothing.
  graphE.swap(in.graphE);
  preFeatureE.swap(in.preFeatureE);
  mainFeatureE.swap(in.mainFeatureE);
  rollEstimatorE.swap(in.rollEstimatorE);
  initializedE = false;
  return inA;
}

const vpf_Feature& vpf_SatFeature::mainFeature(const char* functionA) const {
  // For a collection this is its first element, so every channel is assumed to share that patch
  // size.
  const vpf_Feature* feature = vpf_firstFeature(mainFeatureE);
  if (feature == nullptr) throw ert_Error("%s:\nmain feature missing", functionA);
  return *feature;
}

int32 vpf_SatFeature::patchWidth() const {
  return mainFeature("int32 vpf_SatFeature::patchWidth() const").patchWidth();
}

int32 vpf_SatFeature::patchHeight() const {
  return mainFeature("int32 vpf_SatFeature::patchHeight() const").patchHeight();
}

bool vpf_SatFeature::hasGraph() const { return !graphE.empty(); }

const egp_SpatialGraph& vpf_SatFeature::graph() const {
  const egp_SpatialGraph* graph =
      graphE.empty() ? nullptr : ebs_objectAs<egp_SpatialGraph>(*graphE.ptr(), vpf_graphRow());
  if (graph == nullptr) {
    throw ert_Error("%s:\nno graph available", "const egp_SpatialGraph& vpf_SatFeature::graph() const");
  }
  return *graph;
}

bool vpf_SatFeature::supportsRoll() const { return vpf_collectionOf(mainFeatureE) != nullptr; }

// Windows are evaluated through scan() with the channel features, so this per-patch form only
// raises.
float vpf_SatFeature::activity(const uint8*, int32, float, float) const {
  throw ert_Error("%s:\nfunction is not implemented",
                  "float vpf_SatFeature::activity( const uint8* patchA, int32 imageWidthA, float "
                  "avgA, float invDevA ) const");
}

int32 vpf_SatFeature::rollFeatures() const {
  if (mainFeatureE.empty()) {
    throw ert_Error("%s:\nno main feature attached", "int32 vpf_SatFeature::rollFeatures() const");
  }
  const ebs_ObjectCollection* collection = vpf_collectionOf(mainFeatureE);
  // A main feature that is not a collection counts as 0 roll features, which selects the
  // single-channel mode.
  return collection != nullptr ? collection->size() : 0;
}

void vpf_SatFeature::initArr(ebs_ObjectArr& listA, const ebs_ObjectCollection& collectionA) const {
  int32 r = rollFeatures();
  listA.size(0, false);
  angleListE.size(0, false);
  if (r <= 0) return;
  // The r features cover 0 up to 90 degrees in steps of e; with r = 3, e is 30.
  float e = static_cast<float>(90.0 / r);
  // The interval is widened by half a step on each side, so an angle just outside the requested
  // range still gets a channel.
  float lo = rollStartE - e / 2.0f;
  float hi = rollStartE + rollRangeE + e / 2.0f;
  // Candidate angles run from -180 up to 180 - e. q is the quadrant (0 to 3) and m is the
  // collection index. For example, r = 3, start -30 and range 60 give lo -45 and hi 45. i = -1
  // (angle -30) gives q 1 and m 2. i = 0 and i = 1 give q 2 with m 0 and m 1.
  for (int32 i = -2 * r; i < 2 * r; ++i) {
    float angle = static_cast<float>(i) * e;
    if (!(lo < angle && angle < hi)) continue;
    int32 q = (i + 2 * r) / r;
    int32 m = (i + 2 * r) % r;
    ebs_ObjectPtr element = m < collectionA.size() ? collectionA.objectPtr(m) : ebs_ObjectPtr();
    vpf_Feature* feature = element.null() ? nullptr : dynamic_cast<vpf_Feature*>(element.ptr());
    if (feature == nullptr || !element->pid().is(vpf_featureRow())) {
      throw ert_Error("%s:\nroll feature %i is missing or no vpf_Feature", kSatFeatureInit, m);
    }
    ebs_ObjectRef& entry = listA.add();
    // Quadrant 2 covers angles 0 up to 90 - e, and the element is used as it is.
    if (q == 2) {
      entry.objectPtr(element);
    } else {
      // The other quadrants assign the feature into the entry and then turn the entry's feature:
      // twice left for -180 to -90, once left for -90 to 0, and once right for 90 to 180.
      entry = *feature;
      vpf_Feature& copy = *vpf_featureOf(entry);
      if (q == 0) {
        copy.rotateLeft90();
        copy.rotateLeft90();
      } else if (q == 1) {
        copy.rotateLeft90();
      } else {
        copy.rotateRight90();
      }
    }
    angleListE.add(angle);
  }
}

void vpf_SatFeature::init() const {
  if (initializedE) return;
  // The flag is set before the build so that nested calls return at once. On failure it is reset
  // and the lists are cleared, so the next call retries from scratch.
  initializedE = true;
  try {
    buildChannels();
  } catch (...) {
    preListE.size(0, false);
    mainListE.size(0, false);
    angleListE.size(0, false);
    initializedE = false;
    throw;
  }
}

void vpf_SatFeature::buildChannels() const {
  int32 r = rollFeatures();
  preListE.size(0, false);
  mainListE.size(0, false);
  angleListE.size(0, false);
  // Single-feature mode accepts only the empty interval (0, 0) and yields one channel at angle 0.
  if (r == 0) {
    if (rollStartE != 0.0f || rollRangeE != 0.0f) {
      throw ert_Error("%s:\nSatFeature is not configured for roll handling", kSatFeatureInit);
    }
    vpf_featureChannels(mainFeatureE, mainListE, kSatFeatureInit);
    if (!preFeatureE.empty()) vpf_featureChannels(preFeatureE, preListE, kSatFeatureInit);
    angleListE.add(0.0f);
    return;
  }
  if (!preFeatureE.empty()) {
    const ebs_ObjectCollection* pre = vpf_collectionOf(preFeatureE);
    // The pre collection may hold more than r features, but initArr indexes it with the main
    // feature's r, so fewer than r would leave channels without a feature.
    if (pre == nullptr || pre->size() < r) {
      throw ert_Error("%s:\nthe pre feature must be a collection of at least %i roll features",
                      kSatFeatureInit, r);
    }
    initArr(preListE, *pre);
  }
  // A positive r means the main feature is a collection, so this pointer is not null. This call
  // also sets the final angle list, which is the same one the pre call built.
  initArr(mainListE, *vpf_collectionOf(mainFeatureE));
}

void vpf_SatFeature::scan(int32 cA, const vpf_SatScanner& scannerA, float minVarA,
                          vde_DetInfoArr& hitsA, vde_DetInfo& bestA) const {
  if (cA < 0 || cA >= mainListE.size()) {
    throw ert_RangeError("void vpf_SatFeature::scan( int32 channelA, ... ) const: channel %i "
                         "outside 0 .. %i", cA, mainListE.size() - 1);
  }
  float angle = angleListE[cA];
  const vpf_Feature& main = *vpf_featureOf(mainListE[cA]);
  // A channel without a pre feature is scanned without the coarse pre-scan.
  const vpf_Feature* pre = cA < preListE.size() ? vpf_featureOf(preListE[cA]) : nullptr;
  // The callback runs once for each window that vpf_scanWindows lets through. It records the main
  // feature's activity at that window, tagged with the channel's angle.
  vpf_scanWindows(scannerA, preScanStrideE, preScanActivityE, pre, minVarA, [&]() {
    float a = scannerA.activity(main, minVarA);
    vde_DetInfo info(vpf_windowPosition(scannerA), a, 0.0f, 0.0f, angle, 0, 1);
    vpf_recordWindow(info, a, hitsA, bestA);
  });
}

void vpf_SatFeature::scan(const vpf_SatScanner& scannerA, float rollStartA, float rollRangeA,
                          float overlapThrA, float minVarA, vde_DetInfoArr& hitsA,
                          vde_DetInfo& bestA) const {
  // A new roll interval invalidates the channels, and init() then rebuilds them for the new
  // interval.
  if (rollStartA != rollStartE || rollRangeA != rollRangeE) {
    rollStartE = rollStartA;
    rollRangeE = rollRangeA;
    initializedE = false;
  }
  init();
  // Only hitsA is emptied; bestA keeps what the caller passed in and is updated by every channel.
  hitsA.size(0, true);
  for (int32 c = 0; c < mainListE.size(); ++c) scan(c, scannerA, minVarA, hitsA, bestA);
  if (hitsA.size() > 0) hitsA.removeOverlaps(overlapThrA, patchWidth(), patchHeight());
  vpf_estimateRolls(scannerA, rollEstimatorE, rollFeatures(), hitsA);
}

void vpf_SatFeature::compactFeatures() {
  vpf_compactFeatureRef(preFeatureE);
  vpf_compactFeatureRef(mainFeatureE);
  // The channel lists may still point to the replaced features.
  initializedE = false;
}

void vpf_SatFeature::mirrorX() {
  const ebs_ObjectCollection* main = vpf_collectionOf(mainFeatureE);
  if (main == nullptr) {
    // A single main feature (and pre feature) is mirrored itself.
    if (mainFeatureE.empty()) throw ert_Error("vpf_SatFeature::mirrorX(): no main feature");
    if (vpf_Feature* pre = vpf_featureOf(preFeatureE)) pre->mirrorX();
    vpf_Feature* feature = vpf_featureOf(mainFeatureE);
    if (feature == nullptr) throw ert_Error("vpf_SatFeature::mirrorX(): no main feature");
    feature->mirrorX();
    if (!graphE.empty()) {
      vpf_mirrorGraph(static_cast<egp_SpatialGraph&>(*graphE.ptr()), feature->patchWidth());
    }
    initializedE = false;
    return;
  }
  // In roll mode, the channel features for the current interval are mirrored instead of the stored
  // features.
  if (!preFeatureE.empty()) {
    const ebs_ObjectCollection* pre = vpf_collectionOf(preFeatureE);
    if (pre == nullptr) {
      throw ert_Error("%s:\nthe pre feature must be a collection of roll features",
                      "void vpf_SatFeature::mirrorX()");
    }
    initArr(preListE, *pre);
    for (int32 i = 0; i < preListE.size(); ++i) vpf_featureOf(preListE[i])->mirrorX();
  }
  initArr(mainListE, *main);
  if (mainListE.size() == 0) return;
  // The patch width is taken from the first channel before mirroring and is then used to mirror
  // the graph.
  int32 width = vpf_featureOf(mainListE[0])->patchWidth();
  for (int32 i = 0; i < mainListE.size(); ++i) vpf_featureOf(mainListE[i])->mirrorX();
  if (!graphE.empty()) vpf_mirrorGraph(static_cast<egp_SpatialGraph&>(*graphE.ptr()), width);
}
