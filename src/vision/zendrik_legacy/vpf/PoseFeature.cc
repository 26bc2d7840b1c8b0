/*
 * Implements one pose channel of a multi-pose detector built from a list of pyramid SAT features,
 * where feature i covers roll i·90/n degrees. Assignment, construction and reading all copy the
 * persistent fields and leave the roll channels empty with the initialised flag cleared. scan()
 * stores the requested roll interval, marks the channels stale when it changes, and lets init()
 * rebuild them lazily. init() derives one channel per angle step, shares list elements for the
 * unturned quarter and turns copies for the other three. Every method that walks the list raises
 * at the first element that is not a pyramid SAT feature.
 */
#include "vision/zendrik_legacy/vpf/PoseFeature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

namespace {

// Records from older versions are still read; the fields from 102 on are read only when the
// record's version reaches 102.
constexpr int32 kPoseFeatureVersion = 102;
// Function name used in the errors raised while building the channels, whichever public method
// started the build.
constexpr char kPoseFeatureInit[] = "void vpf_PoseFeature::init() const";

}  // namespace

// Defaults: reference ids 0 and 1, hit limit 3, scale factor 1, and an empty roll interval at 0
// whose channels are not yet built.
vpf_PoseFeature::vpf_PoseFeature()
    : refId1E(0),
      refId2E(1),
      hitLimitE(3),
      mirrorXFlagE(false),
      refDistanceScaleFactorE(1.0f),
      rollStartE(0.0f),
      rollRangeE(0.0f),
      initializedE(false) {}

// Goes through the default constructor first, so the assignment below starts from empty channels
// and a cleared initialised flag.
vpf_PoseFeature::vpf_PoseFeature(const vpf_PoseFeature& featureA) : vpf_PoseFeature() {
  *this = featureA;
}

vpf_PoseFeature::vpf_PoseFeature(const ebs_Object& objectA) : vpf_PoseFeature() {
  *this = objectA;
}

ebs_Object& vpf_PoseFeature::operator=(const ebs_Object& objectA) {
  // ebs_assignAs gets the pose class row and this signature, which becomes the start of the error
  // message when objectA has another class.
  return ebs_assignAs(*this, objectA, vpf_poseRow(),
                      "ebs_Object& vpf_PoseFeature::operator=( const ebs_Object& objectA ) ");
}

vpf_Feature& vpf_PoseFeature::operator=(const vpf_Feature& featureA) {
  // Forwards to the ebs_Object overload so a feature of another class gets the same class check
  // and error.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_PoseFeature& vpf_PoseFeature::operator=(const vpf_PoseFeature& featureA) {
  // The self-assignment guard keeps the clearing below from dropping this object's own channels
  // for nothing.
  if (this == &featureA) return *this;
  pyramidFeatureListE = featureA.pyramidFeatureListE;
  rollEstimatorE = featureA.rollEstimatorE;
  refId1E = featureA.refId1E;
  refId2E = featureA.refId2E;
  refGraphE = featureA.refGraphE;
  hitLimitE = featureA.hitLimitE;
  mirrorXFlagE = featureA.mirrorXFlagE;
  refDistanceScaleFactorE = featureA.refDistanceScaleFactorE;
  rollStartE = featureA.rollStartE;
  rollRangeE = featureA.rollRangeE;
  // Channels are not copied: unturned channels refer to elements of featureA's list, so they are
  // emptied and rebuilt from this object's list on the next init().
  rollChannelsE.size(0, false);
  initializedE = false;
  return *this;
}

const ebs_ClassId& vpf_PoseFeature::pid() const { return vpf_poseRow(); }

// The roll interval and the channels are runtime state only and are never written.
esm_OutStream& vpf_PoseFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPoseFeatureVersion, true);
  ebs_writeField(outA, "pyramid feature list = ", pyramidFeatureListE);
  ebs_writeField(outA, "roll estimator ref = ", rollEstimatorE);
  ebs_writeField(outA, "ref id 1 = ", refId1E);
  ebs_writeField(outA, "ref id 2 = ", refId2E);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "hit limit = ", hitLimitE);
  ebs_writeField(outA, "mirror X flag = ", mirrorXFlagE);
  ebs_writeField(outA, "ref distance scale factor = ", refDistanceScaleFactorE);
  return outA;
}

// Fields are read into a temporary and copied in only after every check passes, so a refused
// record leaves this object as it was. The copy also resets the roll interval to 0 and clears the
// channels.
esm_InStream& vpf_PoseFeature::read(esm_InStream& inA) {
  const char* function = "esm_InStream& vpf_PoseFeature::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kPoseFeatureVersion, true);
  vpf_PoseFeature in;
  // A pre-102 record carries no mirror flag or scale factor, so these two keep this object's
  // current values.
  in.mirrorXFlagE = mirrorXFlagE;
  in.refDistanceScaleFactorE = refDistanceScaleFactorE;
  ebs_readField(inA, "pyramid feature list =", in.pyramidFeatureListE);
  ebs_readField(inA, "roll estimator ref =", in.rollEstimatorE);
  ebs_readField(inA, "ref id 1 =", in.refId1E);
  ebs_readField(inA, "ref id 2 =", in.refId2E);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "hit limit =", in.hitLimitE);
  if (version >= 102) {
    ebs_readField(inA, "mirror X flag =", in.mirrorXFlagE);
    ebs_readField(inA, "ref distance scale factor =", in.refDistanceScaleFactorE);
  }
  in.checkList(function);
  vpf_checkRollEstimator(function, in.rollEstimatorE);
  *this = in;
  return inA;
}

// Raises at the first element that is null or of another class; a good list returns without
// effect.
void vpf_PoseFeature::checkList(const char* functionA) const {
  for (int32 i = 0; i < pyramidFeatureListE.size(); ++i) pyramidFeature(i, functionA);
}

vpf_PyramidSatFeature& vpf_PoseFeature::pyramidFeature(int32 iA, const char* functionA) const {
  ebs_ObjectPtr element = pyramidFeatureListE.objectPtr(iA);
  // The class-id test comes before the dynamic_cast, so the list's class row decides which
  // elements count, not only the C++ type. The returned reference is non-const even from const
  // methods, which is how buildChannels() changes list elements.
  vpf_PyramidSatFeature* feature = element.null() || !element->pid().is(vpf_pyramidRow())
                                       ? nullptr
                                       : dynamic_cast<vpf_PyramidSatFeature*>(element.ptr());
  if (feature == nullptr) {
    throw ert_Error("%s\n:only vpf_PyramidSatFeature is supported\n", functionA);
  }
  return *feature;
}

int32 vpf_PoseFeature::patchWidth() const {
  const char* function = "int32 vpf_PoseFeature::patchWidth() const";
  if (pyramidFeatureListE.size() == 0) throw ert_Error("%s\n:empty pyramidFeatureList\n", function);
  // Only element 0 is consulted; the list is assumed to hold features of equal patch size.
  return pyramidFeature(0, function).patchWidth();
}

int32 vpf_PoseFeature::patchHeight() const {
  const char* function = "int32 vpf_PoseFeature::patchHeight() const";
  if (pyramidFeatureListE.size() == 0) throw ert_Error("%s\n:empty pyramidFeatureList\n", function);
  return pyramidFeature(0, function).patchHeight();
}

bool vpf_PoseFeature::supportsRoll() const { return pyramidFeatureListE.size() > 0; }

// Single-patch scoring is never available here; detection goes through scan().
float vpf_PoseFeature::activity(const uint8*, int32, float, float) const {
  throw ert_Error("%s:\nfunction is not implemented",
                  "float vpf_PoseFeature::activity( const uint8* patchA, int32 imageWidthA, "
                  "float avgA, float invDevA ) const");
}

const vpf_PyramidSatFeature& vpf_PoseFeature::channel(int32 indexA) const {
  // With no channels the message shows the range 0 .. -1.
  if (indexA < 0 || indexA >= rollChannelsE.size()) {
    throw ert_RangeError("const vpf_PyramidSatFeature& vpf_PoseFeature::channel( int32 indexA ) "
                         "const: index %i outside 0 .. %i", indexA, rollChannelsE.size() - 1);
  }
  return static_cast<const vpf_PyramidSatFeature&>(*rollChannelsE[indexA].ptr());
}

void vpf_PoseFeature::init() const {
  // The flag is set before building so that a repeat call during a successful build returns at
  // once.
  if (initializedE) return;
  initializedE = true;
  try {
    buildChannels();
  } catch (...) {
    // On failure, partly built channels are dropped and the flag is reset, so the next init()
    // tries again; the error is rethrown.
    rollChannelsE.size(0, false);
    initializedE = false;
    throw;
  }
}

void vpf_PoseFeature::buildChannels() const {
  int32 n = pyramidFeatureListE.size();
  if (n == 0) throw ert_Error("%s\n:empty pyramidFeatureList\n", kPoseFeatureInit);
  checkList(kPoseFeatureInit);
  // Angles step by e = 90/n. k in 0 .. 4n-1 gives m = (k - 2n)·e, covering -180 up to 180 - e. The
  // open interval (lo, hi) widens the request by e/2 on each side. Example: n = 9, start -20,
  // range 40 gives e = 10, lo = -25, hi = 25, so m = -20 .. 20 and 5 channels.
  float e = static_cast<float>(90.0 / n);
  float lo = rollStartE - e / 2.0f;
  float hi = rollStartE + rollRangeE + e / 2.0f;
  int32 count = 0;
  // A first pass counts the channels so the array is sized once; the second pass fills it in the
  // same k order.
  for (int32 k = 0; k < 4 * n; ++k) {
    float m = static_cast<float>(k - 2 * n) * e;
    if (lo < m && m < hi) ++count;
  }
  rollChannelsE.size(count, false);
  int32 c = 0;
  for (int32 k = 0; k < 4 * n; ++k) {
    float m = static_cast<float>(k - 2 * n) * e;
    if (!(lo < m && m < hi)) continue;
    // q is the quarter of m: q = 2 covers 0 .. 90 - e, and k % n picks the feature trained for m
    // modulo 90. Example: m = -20, n = 9 gives k = 16, q = 1 and feature 7 turned by -1 quarter.
    int32 q = k / n;
    vpf_PyramidSatFeature& element = pyramidFeature(k % n, kPoseFeatureInit);
    // Turned copies take the element's channels: build them first.
    if (element.mainChannels() == 0) element.init();
    if (q == 2) {
      // The unturned channel refers to the list element itself, so the roll angle set here is also
      // visible in pyramidFeatureListE.
      element.rollAngle(m);
      ebs_ObjectPtr shared(&element);
      rollChannelsE[c].objectPtr(shared);
    } else {
      // Other quarters get an independent copy turned by q - 2 quarter turns (negative is left),
      // so the list element stays unturned.
      vpf_PyramidSatFeature turned(element);
      turned.rotate(q - 2, m);
      rollChannelsE[c] = turned;
    }
    ++c;
  }
}

void vpf_PoseFeature::scan(const vpf_SatScanner& scannerA, float rollStartA, float rollRangeA,
                           float overlapThrA, float minVarA, vde_DetInfoArr& hitsA,
                           vde_DetInfo& bestA) const {
  // Exact float comparison: any change of start or range marks the channels stale, and the same
  // interval reuses them unchanged.
  if (rollStartA != rollStartE) {
    rollStartE = rollStartA;
    initializedE = false;
  }
  if (rollRangeA != rollRangeE) {
    rollRangeE = rollRangeA;
    initializedE = false;
  }
  init();
  // Hits from the previous call are discarded; each channel then appends its hits and may replace
  // bestA.
  hitsA.size(0, true);
  for (int32 c = 0; c < rollChannelsE.size(); ++c) {
    static_cast<const vpf_PyramidSatFeature&>(*rollChannelsE[c].ptr())
        .scan(scannerA, minVarA, hitsA, bestA);
  }
  // Overlap removal needs a non-empty list; init() has already ensured that.
  if (hitsA.size() > 0) hitsA.removeOverlapsOfSamePanTilt(overlapThrA, patchWidth(), patchHeight());
  vpf_estimateRolls(scannerA, rollEstimatorE, pyramidFeatureListE.size(), hitsA);
}

// Unlike the other list walks, elements of another class are skipped here instead of raising.
void vpf_PoseFeature::compactFeatures() {
  const char* function = "int32 vpf_PoseFeature::compactFeatures() const";
  if (pyramidFeatureListE.size() == 0) throw ert_Error("%s\n:empty pyramidFeatureList\n", function);
  for (int32 i = 0; i < pyramidFeatureListE.size(); ++i) {
    ebs_ObjectPtr element = pyramidFeatureListE.objectPtr(i);
    if (element.null() || !element->pid().is(vpf_pyramidRow())) continue;
    static_cast<vpf_PyramidSatFeature&>(*element).convertToCompactRectFeature();
  }
}

void vpf_PoseFeature::setGraphId(ebs_ObjectList& graphListA) const {
  const char* function = "void vpf_PoseFeature::setGraphId( ebs_ObjectList &graphListA ) const";
  if (pyramidFeatureListE.size() == 0) throw ert_Error("%s\n:empty pyramidFeatureList\n", function);
  // The whole list is checked first, so a bad element raises before any graph is registered.
  checkList(function);
  for (int32 i = 0; i < pyramidFeatureListE.size(); ++i) {
    pyramidFeature(i, function).setGraphId(graphListA);
  }
}

void vpf_PoseFeature::mirrorX() {
  const char* function = "void vpf_PoseFeature::mirrorX()";
  checkList(function);
  for (int32 i = 0; i < pyramidFeatureListE.size(); ++i) pyramidFeature(i, function).mirrorX();
  // Only the pairs (0, 45) and (1, 45) exchange the first id; any other pair, such as (0, 1),
  // stays as it is.
  if (refId1E == 0 && refId2E == 45) {
    refId1E = 1;
  } else if (refId1E == 1 && refId2E == 45) {
    refId1E = 0;
  }
  // The graph is mirrored across the width of the first pyramid feature's patch.
  vpf_mirrorGraph(refGraphE, patchWidth());
  mirrorXFlagE = false;
  // The mirrored elements invalidate any channels built before, so they are rebuilt at once for
  // the stored interval.
  initializedE = false;
  init();
}
