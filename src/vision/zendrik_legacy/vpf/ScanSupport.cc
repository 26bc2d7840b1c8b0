/*
 * Shared helpers for the vpf detectors and features. The readers take a stored object reference
 * that may hold a whole detector, a collection or a feature and keep only what the caller needs: a
 * detector's feature or graph, or a collection whose detector elements are replaced by their
 * features. Other helpers turn rectangle features into compact ones, check and split feature
 * references into channels, and support scanning: the window position in input pixels, hit and
 * best bookkeeping, a confidence from an activity, roll estimates per hit and mirroring a graph
 * left to right.
 */
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/SpecialFunctions.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"
#include "vision/zendrik_legacy/vpf/CompactRectFeature.h"
#include "vision/zendrik_legacy/vpf/PyramidSatDetector.h"
#include "vision/zendrik_legacy/vpf/RectFeature.h"
#include "vision/zendrik_legacy/vpf/RollEstimator.h"
#include "vision/zendrik_legacy/vpf/SatDetector.h"

namespace {

// Class row used to recognise object collections; vpf_collectionOf checks against it.
const ebs_ClassId& collectionRow() { return ebs_classIdArrG[0x21]; }

// The "feature =" reference of a stored detector, or null for any other
// object.
const ebs_ObjectRef* detectorFeature(const ebs_Object& objectA, bool pyramidA) {
  if (const vpf_SatDetector* sat = ebs_objectAs<vpf_SatDetector>(objectA, vpf_satDetectorRow())) {
    return &sat->featureRef();
  }
  if (!pyramidA) return nullptr;
  if (const vpf_PyramidSatDetector* pyramid =
          ebs_objectAs<vpf_PyramidSatDetector>(objectA, vpf_pyramidDetectorRow())) {
    return &pyramid->featureRef();
  }
  return nullptr;
}

void readFeature(esm_InStream& inA, ebs_ObjectRef& refA, bool pyramidA, const char* functionA) {
  ebs_ObjectRef read;
  read.read(inA);
  // An empty stored reference clears the destination instead of raising.
  if (read.empty()) {
    refA.free();
    return;
  }
  const ebs_Object& object = *read.ptr();
  if (const ebs_ObjectRef* feature = detectorFeature(object, pyramidA)) {
    refA = *feature;
    return;
  }
  if (const ebs_ObjectCollection* collection = vpf_collectionOf(read)) {
    ebs_ObjectArr arr;
    // The array has one slot per element; null elements leave their slot empty, so indices match
    // the stored collection.
    arr.size(collection->size(), false);
    for (int32 i = 0; i < collection->size(); ++i) {
      ebs_ObjectPtr element = collection->objectPtr(i);
      if (element.null()) continue;
      if (const ebs_ObjectRef* feature = detectorFeature(*element, pyramidA)) {
        arr[i] = *feature;
      } else {
        arr[i] = *element;
      }
    }
    // The result is an ebs_ObjectArr even when a list was stored.
    refA = arr;
    return;
  }
  if (object.pid().is(vpf_featureRow())) {
    // A bare feature is taken over by swap, with no copy.
    refA.swap(read);
    return;
  }
  // Any other object is refused, naming the caller and the class read.
  throw ert_Error("%s:\nreading feature object (%s)", functionA, object.pid().name());
}

}  // namespace

// Top-left of the current window in input pixels, with the scale as z: x 14, border 4 and scale
// 1.5 give x = (14 - 4) * 1.5 = 15.
ets_Float3DVec vpf_windowPosition(const vpf_SatScanner& scannerA) {
  float s = scannerA.scale();
  return ets_Float3DVec(static_cast<float>(scannerA.x() - scannerA.borderWidthE) * s,
                        static_cast<float>(scannerA.y() - scannerA.borderHeightE) * s, s);
}

void vpf_recordWindow(const vde_DetInfo& infoA, float activityA, vde_DetInfoArr& hitsA,
                      vde_DetInfo& bestA) {
  // A zero activity still counts as a hit; the best needs a strictly higher activity, so among
  // equal ones the first recorded stays best. bestA.actE must be set by the caller before the
  // first call.
  if (activityA >= 0.0f) hitsA.add(infoA);
  if (activityA > bestA.actE) bestA = infoA;
}

float vpf_confidence(float activityA) {
  // The activity is scaled by 0.01 before ebs_tanhHalf, so activity 200 passes 2.
  return static_cast<float>(ebs_tanhHalf(activityA * 0.01f));
}

const ebs_ObjectCollection* vpf_collectionOf(const ebs_ObjectRef& refA) {
  if (refA.empty()) return nullptr;
  return ebs_objectAs<ebs_ObjectCollection>(*refA.ptr(), collectionRow());
}

// A single rectangle feature is replaced by its compact form; an array or list becomes a new
// ebs_ObjectArr with its rectangle elements compacted, other elements copied and nulls left empty.
// Any other object is left as it is.
void vpf_compactFeatureRef(ebs_ObjectRef& refA) {
  if (refA.empty()) return;
  const ebs_Object& object = *refA.ptr();
  if (object.pid().is(vpf_rectRow())) {
    vpf_CompactRectFeature compact(object);
    refA = compact;
    return;
  }
  if (!object.pid().is(vpf_objectArrRow()) && !object.pid().is(vpf_objectListRow())) return;
  const ebs_ObjectCollection& collection = *vpf_collectionOf(refA);
  ebs_ObjectArr arr;
  arr.size(collection.size(), false);
  for (int32 i = 0; i < collection.size(); ++i) {
    ebs_ObjectPtr element = collection.objectPtr(i);
    if (element.null()) continue;
    if (element->pid().is(vpf_rectRow())) {
      arr[i] = vpf_CompactRectFeature(*element);
    } else {
      arr[i] = *element;
    }
  }
  refA = arr;
}

void vpf_checkRollEstimator(const char* functionA, const ebs_ObjectRef& estimatorA) {
  // An empty estimator is accepted; otherwise it must be a vpf_RollEstimator.
  if (!estimatorA.empty() &&
      ebs_objectAs<vpf_RollEstimator>(*estimatorA.ptr(), vpf_estimatorRow()) == nullptr) {
    throw ert_Error("%s:\nthe roll estimator is a '%s'", functionA,
                    estimatorA.ptr()->pid().name());
  }
}

void vpf_estimateRolls(const vpf_SatScanner& scannerA, const ebs_ObjectRef& estimatorA,
                       int32 rollFeaturesA, vde_DetInfoArr& hitsA) {
  // Nothing changes without an estimator, a positive feature count or any hits.
  if (estimatorA.empty() || rollFeaturesA <= 0 || hitsA.size() == 0) return;
  const vpf_RollEstimator& estimator = static_cast<const vpf_RollEstimator&>(*estimatorA.ptr());
  // Angle spread per roll feature: 6 features give 15 degrees.
  float e = static_cast<float>(90.0 / rollFeaturesA);
  for (int32 i = 0; i < hitsA.size(); ++i) {
    vde_DetInfo& hit = hitsA[i];
    int32 x = 0;
    int32 y = 0;
    // Maps the hit's stored position back to a scan position; the hit's previous roll is passed in
    // and replaced by the estimate, and scratch is discarded.
    scannerA.getScanPos(ets_Float2DVec(hit.ulsE.xE, hit.ulsE.yE), x, y);
    float scratch = 0.0f;
    hit.rollE = scannerA.rollDeg(estimator, x, y, hit.rollE, e, &scratch);
  }
}

void vpf_mirrorGraph(egp_SpatialGraph& graphA, int32 widthA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    ets_Float3DVec p = graphA.position(i);
    // x becomes widthA - x: width 100 turns x 30 into 70; y and z stay.
    graphA.position(i, ets_Float3DVec(static_cast<float>(widthA) - p.xE, p.yE, p.zE));
    int32 id = graphA.id(i);
    // Ids 0 and 1 are swapped, and 240 and 241 by 481 - id; all other ids stay.
    if (id == 0 || id == 1) graphA.id(i, 1 - id);
    if (id == 240 || id == 241) graphA.id(i, 481 - id);
  }
}

void vpf_SatFeature_readFeature(esm_InStream& inA, ebs_ObjectRef& refA) {
  // Only stored plain SAT detectors give up their feature here; the pyramid variant below also
  // accepts pyramid detectors.
  readFeature(inA, refA, false,
              "void vpf_SatFeature_readFeature( esm_InStream& inA, ebs_ObjectRef& refA )");
}

void vpf_PyramidSatFeature_readFeature(esm_InStream& inA, ebs_ObjectRef& refA) {
  readFeature(inA, refA, true,
              "void vpf_PyramidSatFeature_readFeature( esm_InStream& inA, ebs_ObjectRef& refA )");
}

void vpf_SatFeature_readGraph(esm_InStream& inA, ebs_ObjectRef& refA) {
  ebs_ObjectRef read;
  read.read(inA);
  if (read.empty()) {
    refA.free();
    return;
  }
  const ebs_Object& object = *read.ptr();
  // A stored detector contributes its reference graph; a graph itself is swapped in, with no copy.
  if (const vpf_SatDetector* sat = ebs_objectAs<vpf_SatDetector>(object, vpf_satDetectorRow())) {
    refA = sat->refGraph();
    return;
  }
  if (object.pid().is(vpf_graphRow())) {
    refA.swap(read);
    return;
  }
  throw ert_Error("%s:\nreading feature object (%s)",
                  "void vpf_SatFeature_readGraph( esm_InStream& inA, ebs_ObjectRef& refA )",
                  object.pid().name());
}

void vpf_featureChannels(const ebs_ObjectRef& refA, ebs_ObjectArr& channelsA,
                         const char* functionA, bool allowEmptyA) {
  // Cleared first, so an empty reference yields no channels.
  channelsA.size(0, false);
  if (refA.empty()) return;
  const ebs_ObjectCollection* collection = vpf_collectionOf(refA);
  // A collection gives one channel per element, any other object one channel.
  int32 n = collection != nullptr ? collection->size() : 1;
  channelsA.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    ebs_ObjectPtr element = collection != nullptr ? collection->objectPtr(i) : refA.objectPtr();
    // With allowEmptyA a null element leaves its channel empty; otherwise it is refused like an
    // element that is no vpf_Feature, which must pass both the class row and the dynamic cast.
    if (element.null() && allowEmptyA) continue;
    if (element.null() || !element->pid().is(vpf_featureRow()) ||
        dynamic_cast<vpf_Feature*>(element.ptr()) == nullptr) {
      throw ert_Error("%s:\nelement %i is a '%s', not a vpf_Feature", functionA, i,
                      element.null() ? "NULL" : element->pid().name());
    }
    channelsA[i].objectPtr(element);
  }
}

const vpf_Feature* vpf_firstFeature(const ebs_ObjectRef& refA) {
  // The first element of a collection or the referenced object itself; null for an empty
  // reference, an empty collection or an object that is no vpf_Feature.
  const ebs_ObjectCollection* collection = vpf_collectionOf(refA);
  ebs_ObjectPtr first = collection != nullptr
                            ? (collection->size() > 0 ? collection->objectPtr(0) : ebs_ObjectPtr())
                            : refA.objectPtr();
  return first.null() ? nullptr : ebs_objectAs<vpf_Feature>(*first, vpf_featureRow());
}
