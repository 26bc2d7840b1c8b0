/*
 * Holds the channel detector's configuration and runs detection with it: patch size, scale and
 * sensitivity defaults, scan borders, outlier deviations, a reference graph, named feature groups,
 * per-channel instructions and optional pan and tilt maps. read and write stream these fields as
 * versioned text or binary records through the shared field walk in fieldsOf. process calls init,
 * which on first use or after any change builds the prescan and main channel arrays for the
 * current roll range. It then scans the picture scale by scale, optionally with a prescan pass,
 * and clusters the collected hits into detections. Setters that change a value clear initialisedE
 * so the next process rebuilds.
 */
#include "vision/zendrik_legacy/vlf/ChannelDetector.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <set>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/StringArr.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vde/FaceBox.h"
#include "vision/zendrik_legacy/vlf/AngleMap.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/Configure.h"
#include "vision/zendrik_legacy/vlf/ScanGridT.h"

namespace {

// Record version written by write; read accepts older records and skips the fields that fieldsOf
// marks as added in a later version.
constexpr int32 kChannelVersion = 103;
// Function signatures used as the first line of the ert_Error messages these methods throw.
constexpr const char* kChannelProcess =
    "int32 vlf_ChannelDetector::process( const eim_ByteImage& imageA, const ets_IntRect& "
    "regionA, vde_DetInfoArr& infoArrA ) const";
constexpr const char* kChannelInit = "void vlf_ChannelDetector::init() const";
constexpr const char* kChannelRead = "esm_InStream& vlf_ChannelDetector::read( esm_InStream& inA )";
constexpr const char* kChannelAssign =
    "ebs_Object& vlf_ChannelDetector::operator=( const ebs_Object& objectA ) ";
constexpr const char* kChannelAverage =
    "vdt_DetInfo vlf_ChannelDetector::weightedAverage( .... ) const";
constexpr const char* kChannelSetRange =
    "void vlf_ChannelDetector::setRange( float minDistA, float maxDistA )";
constexpr const char* kChannelCreateGraph =
    "bool vlf_ChannelDetector::createGraph( const vde_DetInfo& infoA, egp_SpatialGraph& graphA "
    ") const";
constexpr const char* kChannelSet = "vlf_ChannelDetector: configuration";

// Yields null both for an empty reference and for an object that is not an ebs_ObjectList, so
// callers need only one test.
const ebs_ObjectList* listOf(const ebs_ObjectRef& refA) {
  return refA.empty() ? nullptr : dynamic_cast<const ebs_ObjectList*>(refA.ptr());
}

// A feature-list entry: a list led by an ebs_StringObj name, then features.
void checkFeatureGroup(const ebs_ObjectRef& refA, int32 indexA, const char* functionA) {
  // Element 0 must be the group's name as an ebs_StringObj; build casts it without checking,
  // relying on check having run this.
  const ebs_ObjectList* group = listOf(refA);
  if (group == nullptr || group->size() == 0 || group->objectRef(0).empty() ||
      dynamic_cast<const ebs_StringObj*>(group->objectRef(0).ptr()) == nullptr) {
    throw ert_Error("%s:\nfeature list entry %i is no list led by a name", functionA, indexA);
  }
  // Elements from 1 on must all be features. A group holding only its name passes, and build then
  // makes no channels from it.
  for (int32 j = 1; j < group->size(); ++j) {
    const ebs_ObjectRef& feature = group->objectRef(j);
    if (feature.empty() || dynamic_cast<const vlf_Feature*>(feature.ptr()) == nullptr) {
      throw ert_Error("%s:\nfeature list entry %i: element %i is no vlf_Feature", functionA, indexA,
                      j);
    }
  }
}

// A channel-instructions entry: a string list holding at least the name.
const ebs_StringList* instructionsOf(const ebs_ObjectRef& refA) {
  // Null for an empty reference, a wrong class or an empty list. check refuses null, which is why
  // build dereferences the result without testing it.
  const ebs_StringListObj* entry =
      refA.empty() ? nullptr : dynamic_cast<const ebs_StringListObj*>(refA.ptr());
  return entry == nullptr || entry->list().size() == 0 ? nullptr : &entry->list();
}

// The instruction without blanks.
ebs_String withoutBlanks(const ebs_String& textA) {
  // Drops only the ' ' character, not tabs, so "reference ;" becomes "reference;" and matches the
  // keyword in build.
  ebs_String result;
  for (int32 i = 0; i < textA.length(); ++i) {
    if (textA.cStr()[i] != ' ') result += textA.cStr()[i];
  }
  return result;
}

// A key padded with blanks to the column where values start (26).
std::string padded(const char* keyA) {
  // The key with " =" is padded to 25 characters. Example: "min variance" gives "min variance ="
  // plus 11 blanks. A key already 25 characters or longer is left as it is.
  std::string key = std::string(keyA) + " =";
  if (key.size() < 25) key.resize(25, ' ');
  return key;
}

}  // namespace

// The four runtime values minScaleE, maxScaleE, hitLimitE and clippedStagesE start at -1, and
// build replaces any negative one with its default. initialisedE false makes the first process
// build the channels.
vlf_ChannelDetector::vlf_ChannelDetector()
    : minDefaultScaleE(1.0f),
      maxDefaultScaleE(-1.0f),
      defaultHitLimitE(1),
      defaultClippedStagesE(0),
      minVarianceE(0.0f),
      scaleStepE(0.0f),
      borderWidthE(0),
      borderHeightE(0),
      borderSofteningE(0.0f),
      useBorderInEffMaxScaleE(false),
      sectionHeightE(0),
      overlapThrE(0.0f),
      outlierRollDevE(0.0f),
      outlierLogScaleDevE(0.0f),
      outlierCenterDevE(0.0f),
      rollRefinementE(true),
      refId1E(0),
      refId2E(0),
      initialisedE(false),
      minScaleE(-1.0f),
      maxScaleE(-1.0f),
      hitLimitE(-1),
      clippedStagesE(-1),
      rollStartE(0.0f),
      rollRangeE(0.0f),
      invAreaE(0.0f) {}

// Delegates to the default constructor so every field has a value before the assignment below
// copies the configuration over it.
vlf_ChannelDetector::vlf_ChannelDetector(const vlf_ChannelDetector& detectorA)
    : vlf_ChannelDetector() {
  *this = detectorA;
}

vlf_ChannelDetector::vlf_ChannelDetector(const ebs_Object& objectA) : vlf_ChannelDetector() {
  *this = objectA;
}

// Goes through ebs_assignAs with this class's id and the signature used in its error message.
ebs_Object& vlf_ChannelDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(), kChannelAssign);
}

vde_Detector& vlf_ChannelDetector::operator=(const vde_Detector& detectorA) {
  return ebs_assignAs(*this, detectorA, pid(), kChannelAssign);
}

// Compares class ids only, through is(); two channel detectors with different configurations are
// not told apart here.
bool vlf_ChannelDetector::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(pid());
}

const ebs_ClassId& vlf_ChannelDetector::pid() const { return vlf_classIdArrG[0x0D]; }

// Copies configuration and the runtime scale, hit limit and clipping values. The roll range,
// inverse area, built channel arrays and scan state stay as they are in the target. initialisedE
// is cleared so the target builds its own channels rather than using stale ones.
vlf_ChannelDetector& vlf_ChannelDetector::operator=(const vlf_ChannelDetector& detectorA) {
  if (this == &detectorA) return *this;
  patchSizeE = detectorA.patchSizeE;
  minDefaultScaleE = detectorA.minDefaultScaleE;
  maxDefaultScaleE = detectorA.maxDefaultScaleE;
  defaultHitLimitE = detectorA.defaultHitLimitE;
  defaultClippedStagesE = detectorA.defaultClippedStagesE;
  minVarianceE = detectorA.minVarianceE;
  scaleStepE = detectorA.scaleStepE;
  borderWidthE = detectorA.borderWidthE;
  borderHeightE = detectorA.borderHeightE;
  borderSofteningE = detectorA.borderSofteningE;
  useBorderInEffMaxScaleE = detectorA.useBorderInEffMaxScaleE;
  sectionHeightE = detectorA.sectionHeightE;
  overlapThrE = detectorA.overlapThrE;
  outlierRollDevE = detectorA.outlierRollDevE;
  outlierLogScaleDevE = detectorA.outlierLogScaleDevE;
  outlierCenterDevE = detectorA.outlierCenterDevE;
  rollRefinementE = detectorA.rollRefinementE;
  refGraphE = detectorA.refGraphE;
  refId1E = detectorA.refId1E;
  refId2E = detectorA.refId2E;
  featureListE = detectorA.featureListE;
  channelInstructionsE = detectorA.channelInstructionsE;
  panMapE = detectorA.panMapE;
  tiltMapE = detectorA.tiltMapE;
  minScaleE = detectorA.minScaleE;
  maxScaleE = detectorA.maxScaleE;
  hitLimitE = detectorA.hitLimitE;
  clippedStagesE = detectorA.clippedStagesE;
  initialisedE = false;
  return *this;
}

// Every field in record order with its key (unpadded), the version it
// appeared in and whether text writes it padded.
template <class Detector, class Field>
void vlf_ChannelDetector::fieldsOf(Detector& dA, int32 versionA, Field fieldA) {
  fieldA("patch size", dA.patchSizeE, 100);
  fieldA("min default scale", dA.minDefaultScaleE, 100);
  fieldA("max default scale", dA.maxDefaultScaleE, 100);
  fieldA("default hit limit", dA.defaultHitLimitE, 100);
  // This line and the one after the two lists are exclusive, so default clipped stages is visited
  // exactly once in either order.
  if (versionA >= 0) fieldA("default clipped stages", dA.defaultClippedStagesE, 100);
  fieldA("min variance", dA.minVarianceE, 100);
  fieldA("scale step", dA.scaleStepE, 100);
  fieldA("border width", dA.borderWidthE, 100);
  fieldA("border height", dA.borderHeightE, 100);
  // Fields marked 101, 102 or 103 are skipped when reading older records and keep whatever value
  // the working copy already held.
  fieldA("border softening", dA.borderSofteningE, 101);
  fieldA("use border in eff max scale", dA.useBorderInEffMaxScaleE, 101);
  fieldA("section height", dA.sectionHeightE, 103);
  fieldA("overlap thr", dA.overlapThrE, 100);
  fieldA("outlier roll dev", dA.outlierRollDevE, 100);
  fieldA("outlier log scale dev", dA.outlierLogScaleDevE, 100);
  fieldA("outlier center dev", dA.outlierCenterDevE, 100);
  fieldA("roll refinement", dA.rollRefinementE, 102);
  fieldA("ref graph", dA.refGraphE, 100);
  fieldA("ref id 1", dA.refId1E, 100);
  fieldA("ref id 2", dA.refId2E, 100);
  fieldA("feature list", dA.featureListE, 100);
  fieldA("channel instructions", dA.channelInstructionsE, 100);
  if (versionA < 0) fieldA("default clipped stages", dA.defaultClippedStagesE, 100);
  fieldA("pan map", dA.panMapE, 100);
  fieldA("tilt map", dA.tiltMapE, 100);
}

esm_OutStream& vlf_ChannelDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Writes this class's header with the current version before the fields.
  ebs_version(outA, pid(), kChannelVersion, true);
  // Text order (version >= 0) keeps default clipped stages beside the other
  // defaults; binary order (version < 0) puts it after the two lists.
  fieldsOf(*this, outA.ascii() ? kChannelVersion : -1,
           [&](const char* keyA, const auto& valueA, int32) {
             const std::string key(keyA);
             // These three keys are written with literal spacing instead of padded(). "use border
             // in eff max scale =" is longer than the padding anyway, and the two map keys use
             // their own spacing.
             if (key == "use border in eff max scale") {
               ebs_writeField(outA, "use border in eff max scale = ", valueA);
             } else if (key == "pan map") {
               ebs_writeField(outA, "pan map =  ", valueA);
             } else if (key == "tilt map") {
               ebs_writeField(outA, "tilt map = ", valueA);
             } else {
               ebs_writeField(outA, padded(keyA).c_str(), valueA);
             }
           });
  return outA;
}

esm_InStream& vlf_ChannelDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kChannelVersion, true);
  // Fields are read into a copy of *this and checked before being assigned back, so a record that
  // fails to parse or check leaves *this unchanged.
  vlf_ChannelDetector d(*this);
  const bool text = inA.ascii();
  // Text records are walked in text order using their own version. Binary records always use
  // binary order.
  fieldsOf(d, text ? version : -1, [&](const char* keyA, auto& valueA, int32 sinceA) {
    // A field newer than the record's version is not in the stream, so nothing is consumed for it.
    if (version < sinceA) return;
    const std::string key = std::string(keyA) + " =";
    if (!text) {
      ebs_readField(inA, key.c_str(), valueA);
      return;
    }
    if (key == "feature list =" && !inA.take("feature list =")) {
      d.readFeatureTable(inA);
    } else if (key == "channel instructions =" && !inA.take("channel instructions =")) {
      d.readChannelTable(inA);
    } else if (key == "feature list =" || key == "channel instructions =") {
      ebs_readField(inA, "", valueA);
    } else if (key == "pan map =" || key == "tilt map =") {
      if (inA.take(key.c_str())) ebs_readField(inA, "", valueA);
    } else {
      ebs_readField(inA, key.c_str(), valueA);
    }
  });
  // Records at version 101 or below have their outlier center deviation halved; a value of 4 read
  // from such a record becomes 2. write always stamps version 103, so a written and reread record
  // is not halved again.
  if (version <= 101) d.outlierCenterDevE *= 0.5f;
  // Runs the same checks as for built configurations, so an invalid record is refused before it
  // reaches *this.
  d.check(kChannelRead);
  *this = d;
  return inA;
}

// Parses lines of the form name = ( feature, ... ) up to end_of_table, with commas optional.
// Groups are appended to those already in the list, which the working copy inherits from *this.
void vlf_ChannelDetector::readFeatureTable(esm_InStream& inA) {
  inA.check("feature table:");
  while (!inA.take("end_of_table")) {
    ebs_String name;
    name.readBlock(inA);
    inA.check("=");
    inA.check("(");
    ebs_ObjectList group;
    group.add(ebs_ObjectRef(ebs_StringObj(name)));
    for (;;) {
      inA.take(",");
      if (inA.take(")")) break;
      ebs_ObjectRef feature;
      feature.read(inA);
      // A NULL entry or a non-feature object is refused, naming the class that was found.
      vlf_Feature* f = feature.empty() ? nullptr : dynamic_cast<vlf_Feature*>(feature.ptr());
      if (f == nullptr) {
        throw ert_Error("%s:\ninvalid feature (%s)", kChannelRead,
                        feature.empty() ? "NULL" : feature.ptr()->pid().name());
      }
      // An optional change: command is applied to this feature object before it joins the group.
      if (inA.take("change:")) {
        ebs_String command;
        command.readBlock(inA);
        vlf_configure(*f, command);
      }
      group.add(feature);
    }
    // Stored with the name first and the features after it, the same shape checkFeatureGroup
    // demands.
    featureListE.add(ebs_ObjectRef(group));
  }
}

// Parses lines of the form name : ( instruction, ... ) up to end_of_table. The name becomes
// element 0 of the string list, and the entries are appended to any already present.
void vlf_ChannelDetector::readChannelTable(esm_InStream& inA) {
  inA.check("channel table:");
  while (!inA.take("end_of_table")) {
    ebs_String name;
    name.readBlock(inA);
    inA.check(":");
    inA.check("(");
    ebs_StringList instructions;
    instructions.add(name.cStr());
    for (;;) {
      inA.take(",");
      if (inA.take(")")) break;
      ebs_String instruction;
      instruction.readBlock(inA);
      instructions.add(instruction.cStr());
    }
    channelInstructionsE.add(ebs_ObjectRef(ebs_StringListObj(instructions)));
  }
}

// Gathers the scan-related fields into the struct that check, the setters' validation, assign and
// refine all use.
vlf_ScanSettings vlf_ChannelDetector::scanSettings() const {
  vlf_ScanSettings settings;
  settings.patchWidthE = patchSizeE.widthE;
  settings.patchHeightE = patchSizeE.heightE;
  settings.borderWidthE = borderWidthE;
  settings.borderHeightE = borderHeightE;
  settings.borderSofteningE = borderSofteningE;
  settings.useBorderInEffMaxScaleE = useBorderInEffMaxScaleE;
  settings.sectionHeightE = sectionHeightE;
  settings.classNameE = "vlf_ChannelDetector";
  return settings;
}

void vlf_ChannelDetector::check(const char* functionA) const {
  vlf_checkScaleStep(scaleStepE, functionA);
  // A scale that is not positive would enlarge the picture without end.
  if (!(minDefaultScaleE > 0.0f) || !std::isfinite(minDefaultScaleE)) {
    throw ert_Error("%s:\nmin default scale (%g) must be positive", functionA,
                    static_cast<double>(minDefaultScaleE));
  }
  vlf_checkReadScanSettings(scanSettings(), functionA);
  // The reference graph and both maps may be empty, but if set they must be of the expected class;
  // refGraph and build rely on that for their static casts.
  vlf_checkRefClass(refGraphE, vlf_graphRow(), "ref graph", functionA);
  vlf_checkRefClass(panMapE, vlf_AngleMap().pid(), "pan map", functionA);
  vlf_checkRefClass(tiltMapE, vlf_AngleMap().pid(), "tilt map", functionA);
  for (int32 i = 0; i < featureListE.size(); ++i) {
    checkFeatureGroup(featureListE.objectRef(i), i, functionA);
  }
  for (int32 i = 0; i < channelInstructionsE.size(); ++i) {
    if (instructionsOf(channelInstructionsE.objectRef(i)) == nullptr) {
      throw ert_Error("%s:\nchannel instructions entry %i holds no name", functionA, i);
    }
  }
}

// Throws when no graph is set. Otherwise the static cast rests on the class check done in check
// and on the setter that takes an egp_SpatialGraph.
const egp_SpatialGraph& vlf_ChannelDetector::refGraph() const {
  if (refGraphE.empty()) {
    throw ert_Error("%s:\nno ref graph",
                    "const egp_SpatialGraph& vlf_ChannelDetector::refGraph() const");
  }
  return static_cast<const egp_SpatialGraph&>(*refGraphE.ptr());
}

// The index is not range-checked; callers stay below preFeaturesE.size(), and mainFeature
// likewise.
const vlf_Feature& vlf_ChannelDetector::preFeature(int32 indexA) const {
  return *static_cast<const vlf_Feature*>(preFeaturesE[indexA].ptr());
}

const vlf_Feature& vlf_ChannelDetector::mainFeature(int32 indexA) const {
  return *static_cast<const vlf_Feature*>(mainFeaturesE[indexA].ptr());
}

// Turns wanted distances into scales by dividing by the graph's reference distance. Example: r 40
// with distances 20 and 200 gives scales 0.5 and 5. A distance of 4 would give 0.1, which is
// raised to the floor of 0.2. A negative r, which includes the no-graph case, throws.
bool vlf_ChannelDetector::setRange(float minDistA, float maxDistA) {
  const float r = refGraphE.empty() ? -1.0f : vde_refDistance(refGraph(), refId1E, refId2E);
  if (r < 0.0f) {
    throw ert_Error("%s:\nCould not determine reference distance in reference graph",
                    kChannelSetRange);
  }
  const float a = minDistA / r;
  const float b = maxDistA / r;
  const float newMin = std::max(0.2f, std::min(a, b));
  // An unchanged range keeps initialisedE, so the built channels are reused.
  if (newMin == minScaleE && b == maxScaleE) return true;
  minScaleE = newMin;
  maxScaleE = b;
  initialisedE = false;
  return true;
}

// Stores the range without validating it; build uses it to decide which channels are kept.
bool vlf_ChannelDetector::setRollRange(float rollStartA, float rollRangeA) const {
  if (rollStartA == rollStartE && rollRangeA == rollRangeE) return true;
  rollStartE = rollStartA;
  rollRangeE = rollRangeA;
  initialisedE = false;
  return true;
}

bool vlf_ChannelDetector::setSensitivity(float sensitivityA) const {
  // Rounded to nearest, ties to even; far beyond any stage count it is
  // held at +-2^30.
  const float bound = 1073741824.0f;
  const float rounded = std::nearbyint(sensitivityA);
  // Clamping to ±2^30 keeps 1 - a within int32 below. Example: 2.6 rounds to 3, giving hit limit 1
  // and 3 clipped stages; -2 gives hit limit 3 and no clipping; 0 gives 1 and 0.
  const int32 a = rounded > -bound && rounded < bound ? static_cast<int32>(rounded)
                                                      : (rounded > 0.0f ? 1073741824 : -1073741824);
  const int32 hitLimit = a < 0 ? 1 - a : 1;
  const int32 clipped = a > 0 ? a : 0;
  if (hitLimit == hitLimitE && clipped == clippedStagesE) return true;
  hitLimitE = hitLimit;
  clippedStagesE = clipped;
  initialisedE = false;
  return true;
}

// Needs a reference graph and places it according to the detection and the patch size.
bool vlf_ChannelDetector::createGraph(const vde_DetInfo& infoA, egp_SpatialGraph& graphA) const {
  if (refGraphE.empty()) throw ert_Error("%s:\nno ref graph", kChannelCreateGraph);
  vlf_placeGraph(refGraph(), infoA, patchSizeE.widthE, patchSizeE.heightE, graphA);
  return true;
}

void vlf_ChannelDetector::init() const {
  // The flag is set before build so a repeated call returns at once. It is cleared again on any
  // exception, so the next call retries the build instead of using half-built arrays.
  if (initialisedE) return;
  initialisedE = true;
  try {
    build();
  } catch (...) {
    initialisedE = false;
    throw;
  }
}

void vlf_ChannelDetector::build() const {
  // Negative values fall back to the defaults. Once filled, they stay until setRange,
  // setSensitivity or an assignment replaces them.
  if (minScaleE < 0.0f) minScaleE = minDefaultScaleE;
  if (maxScaleE < 0.0f) maxScaleE = maxDefaultScaleE;
  if (hitLimitE < 0) hitLimitE = defaultHitLimitE;
  if (clippedStagesE < 0) clippedStagesE = defaultClippedStagesE;
  // The product is taken in int64 so a large patch cannot overflow int32. Example: a 24 x 24 patch
  // gives 1/576.
  invAreaE = static_cast<float>(
      1.0 / static_cast<double>(static_cast<int64>(patchSizeE.widthE) * patchSizeE.heightE));
  // Both arrays are emptied on every build, so stale channels never survive a change.
  preFeaturesE.size(0, false);
  mainFeaturesE.size(0, false);
  // Grows the array by one, keeping its contents, and stores a shared pointer. Several channels
  // may therefore point at the same feature object.
  auto append = [](ebs_ObjectArr& arrA, const ebs_ObjectPtr& featureA) {
    const int32 n = arrA.size();
    arrA.size(n + 1, true);
    arrA[n].objectPtr(featureA);
  };
  for (int32 i = 0; i < channelInstructionsE.size(); ++i) {
    const ebs_StringList& instructions = *instructionsOf(channelInstructionsE.objectRef(i));
    const ebs_String& name = instructions[0];
    int32 k = 0;
    // Finds the first group whose name equals the entry's name, so with duplicate names the first
    // group wins.
    while (
        k < featureListE.size() &&
        !(static_cast<const ebs_StringObj&>(listOf(featureListE.objectRef(k))->object(0)).value() ==
          name)) {
      ++k;
    }
    if (k == featureListE.size()) {
      throw ert_Error("%s:\ncould not find feature of name '%s'", kChannelInit, name.cStr());
    }
    const ebs_ObjectList& group = *listOf(featureListE.objectRef(k));
    for (int32 j = 1; j < group.size(); ++j) {
      ebs_ObjectPtr p = group.objectRef(j).objectPtr();
      // Resets stages on the group's own feature, undoing clipping applied to it by an earlier
      // build.
      static_cast<vlf_Feature&>(*p).resetActiveStages();
      // The last feature of a group feeds the main pass and any earlier ones feed the prescan.
      // With three features, elements 1 and 2 are prescan and element 3 is main.
      const bool main = j == group.size() - 1;
      // Each instruction after the name yields one channel. "reference;" reuses the current
      // object, while any other instruction clones the current object and configures the clone.
      // Later instructions therefore apply on top of earlier ones.
      for (int32 s = 1; s < instructions.size(); ++s) {
        const ebs_String instruction = withoutBlanks(instructions[s]);
        if (!(instruction == "reference;")) {
          p = p->clone();
          vlf_configure(static_cast<vlf_Feature&>(*p), instruction);
        }
        const vlf_Specs& specs = static_cast<const vlf_Feature&>(*p).specs();
        // A channel is kept only when its roll overlap with the set roll range exceeds -0.01,
        // compared in double.
        if (static_cast<double>(specs.rollOverlap(rollStartE, rollRangeE)) > -0.01) {
          append(main ? mainFeaturesE : preFeaturesE, p);
        }
      }
    }
  }
  // Prescan channel c is paired with main channel c through preResultsE. An empty prescan list
  // means a single-pass scan.
  if (preFeaturesE.size() > 0 && preFeaturesE.size() != mainFeaturesE.size()) {
    throw ert_Error("%s:\nnumbers of prescan features and main features differ", kChannelInit);
  }
  if (clippedStagesE > 0) {
    // A feature object shared by several channels is clipped once.
    std::set<const ebs_Object*> clipped;
    for (int32 c = 0; c < mainFeaturesE.size(); ++c) {
      vlf_Feature& f = static_cast<vlf_Feature&>(*mainFeaturesE[c].ptr());
      if (clipped.insert(&f).second) f.activeStages(f.activeStages() - clippedStagesE);
    }
  }
  // One result per main channel; -1 marks a channel whose prescan rejected the patch. Single-pass
  // processing overwrites these with 0.
  preResultsE.size(mainFeaturesE.size(), false);
  preResultsE.init(-1);
}

void vlf_ChannelDetector::assign(const eim_ByteImage& imageA, const ets_IntRect& regionA) const {
  // Settings are refreshed on each call so changes made since the last scan take effect.
  scanE.settingsE = scanSettings();
  scanE.assign(imageA, regionA, minScaleE, maxScaleE);
}

bool vlf_ChannelDetector::nextScale() const { return scanE.nextScale(scaleStepE); }

// Computes the patch variance from the integral and squared-integral sums. Example: a 4 x 4 patch
// with sum 703 and squares 44291 has mean 43.94 and variance about 837.7, so g is about 0.0346. A
// variance at or below minVarianceE returns -1 without evaluating or touching resultsA.
int32 vlf_ChannelDetector::preEvaluate(const vlf_Patch& patchA, ebs_IntArr* resultsA) const {
  const uint32 sum =
      vlf_rectSum(patchA.intPtr(), patchA.intWidth(), patchA.width(), patchA.height());
  const uint32 squares =
      vlf_rectSum(patchA.sqrPtr(), patchA.intWidth(), patchA.width(), patchA.height());
  const float mean = static_cast<float>(sum) * invAreaE;
  const float variance = static_cast<float>(squares) * invAreaE - mean * mean;
  if (minVarianceE >= variance) return -1;
  const float g = 1.0f / std::sqrt(variance);
  int32 best = -1;
  for (int32 c = 0; c < preFeaturesE.size(); ++c) {
    const int32 r = preFeature(c).evaluate(patchA, g);
    (*resultsA)[c] = r;
    // Returns the highest prescan result; each channel's own result is stored for mainEvaluate.
    best = c == 0 ? r : std::max(best, r);
  }
  return best;
}

int32 vlf_ChannelDetector::mainEvaluate(const vlf_Patch& patchA, const ebs_IntArr& resultsA,
                                        vlf_ScanHits* hitsA) const {
  // Hits are reported in original picture coordinates. Example: x 10, border 2 and scale 1.5 give
  // a corner x of 12.
  int32 m = -1;
  const float scale = scanE.scale();
  const ets_Float3DVec uls(static_cast<float>(patchA.x() - borderWidthE) * scale,
                           static_cast<float>(patchA.y() - borderHeightE) * scale, scale);
  for (int32 c = 0; c < mainFeaturesE.size(); ++c) {
    // Channels whose prescan rejected the patch are skipped.
    if (resultsA[c] == -1) continue;
    const vlf_Feature& feature = mainFeature(c);
    // opinionE is one shared member, reset before each channel so no values carry over between
    // channels.
    opinionE.reset(-1);
    const int32 b = feature.evaluate(patchA, opinionE);
    m = std::max(m, b);
    vlf_OpinionValues values = opinionE;
    // Status -1 marks a rejected evaluation and 0 an accepted one; the overall maximum is
    // returned.
    values.statusE = b == -1 ? -1 : 0;
    hitsA->feed(uls, values, feature.specs(), c, opinionE.hitE);
  }
  return m;
}

// Uses the same border-corrected, scaled corner as mainEvaluate.
vde_DetInfo vlf_ChannelDetector::detInfo(const vlf_Patch& patchA, const vlf_Opinion& opinionA,
                                         const vlf_Specs& specsA, int32 channelA) const {
  const float scale = scanE.scale();
  return vde_DetInfo(ets_Float3DVec(static_cast<float>(patchA.x() - borderWidthE) * scale,
                                    static_cast<float>(patchA.y() - borderHeightE) * scale, scale),
                     opinionA.confidenceE, specsA.tiltE, specsA.panE, specsA.rollE, channelA,
                     opinionA.hitE);
}

// Averages the chosen hits with this detector's patch size and outlier deviations.
vde_DetInfo vlf_ChannelDetector::weightedAverage(const vde_DetInfoArr& hitsA,
                                                 const ebs_IntArr& indicesA, int32 offsetA,
                                                 int32 countA) const {
  return vlf_weightedAverage(
      hitsA, indicesA, offsetA, countA, static_cast<float>(patchSizeE.widthE),
      static_cast<float>(patchSizeE.heightE),
      vlf_OutlierDevs{outlierRollDevE, outlierLogScaleDevE, outlierCenterDevE}, kChannelAverage);
}

vde_DetInfo vlf_ChannelDetector::refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                        const vde_DetInfo& detectionA) const {
  // Refreshes the scan settings first, as assign does, before refining at the detection.
  scanE.settingsE = scanSettings();
  return scanE.refine(imageA, featureA, detectionA);
}

int32 vlf_ChannelDetector::process(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                                   vde_DetInfoArr& infoArrA) const {
  init();
  // A region that misses the picture clamps to an empty rectangle: nothing
  // is scanned (an empty rectangle at the corner would mean the whole
  // picture, which the caller did not ask for).
  bool outside = false;
  const ets_IntRect r = vlf_scanRegion(regionA, imageA.width(), imageA.height(), &outside);
  // The hit store is restarted per call; the loops below stop once it is full.
  hitsE.start(kHitCap, kHitCap);
  const int32 pw = patchSizeE.widthE;
  const int32 ph = patchSizeE.heightE;
  if (mainFeaturesE.size() == 0) throw ert_Error("%s:\nno active channels", kChannelProcess);
  // build leaves the prescan list either empty or the same size as the main list, so this is true
  // exactly when a prescan exists.
  const bool twoPass = preFeaturesE.size() == mainFeaturesE.size();
  // The stride comes from the first channel of whichever pass visits the grid.
  const int32 stride = twoPass ? preFeature(0).stride() : mainFeature(0).stride();
  if (stride <= 0) throw ert_Error("%s:\nstride (%i) must be positive", kChannelProcess, stride);
  const int32 half = stride / 2;
  // Each section holds the stride rounded down to even plus the patch height. Example: stride 3
  // and height 24 give 26 rows, starting at y - 1, which covers patches at y - 1 through y + 1.
  const int32 rows =
      static_cast<int32>(std::min<int64>((stride & ~1) + static_cast<int64>(ph), 2147483647));
  if (!outside) {
    assign(imageA, r);
    // The scale step is checked only when the scan can step past its first scale.
    if (scanE.scale() < scanE.effMaxScale()) vlf_checkScaleStep(scaleStepE, kChannelProcess);
    // In single-pass mode every result is 0, so mainEvaluate never skips a channel.
    if (!twoPass) preResultsE.init(0);
    do {
      const int32 w = scanE.workImage().width();
      const int32 h = scanE.workImage().height();
      // continue in a do-while goes to the loop condition, so a work image too small for a patch
      // moves on to the next scale.
      if (w - pw <= 0 || h - ph <= 0) continue;
      // Grid points start at half and end half short of the edge, so the neighbourhood around each
      // point stays inside the work image.
      for (int32 y = half; y <= h - ph - half && !hitsE.full(); y += stride) {
        scanE.updateIntImageSection(y - half, rows);
        for (int32 x = half; x <= w - pw - half; x += stride) {
          if (!twoPass) {
            mainEvaluate(scanE.patchAt(x, y), preResultsE, &hitsE);
            continue;
          }
          // The prescan runs only on grid points. A point it accepts has the main pass evaluated
          // at every position within half of it; stride 4 gives 5 x 5 = 25 positions.
          if (preEvaluate(scanE.patchAt(x, y), &preResultsE) == -1) continue;
          for (int32 y2 = y - half; y2 <= y + half; ++y2) {
            for (int32 x2 = x - half; x2 <= x + half; ++x2) {
              mainEvaluate(scanE.patchAt(x2, y2), preResultsE, &hitsE);
            }
          }
        }
      }
    } while (!hitsE.full() && nextScale());
  }

  // Hits are clustered by overlap and hit limit, and each cluster is averaged with
  // weightedAverage. Each detection is then finished against the clamped region, optionally
  // refined with the main feature of its channel gdxE, and adjusted through the pan and tilt maps.
  vlf_clusterDetections(
      hitsE, overlapThrE, pw, ph, hitLimitE,
      [this](const vde_DetInfoArr& hitsA, const ebs_IntArr& indicesA, int32 offsetA, int32 countA) {
        return weightedAverage(hitsA, indicesA, offsetA, countA);
      },
      [&](vde_DetInfo& dA) {
        vlf_finishDetection<vlf_AngleMap>(
            dA, r, rollRefinementE,
            [&](const vde_DetInfo& detectionA) {
              return refine(imageA, mainFeature(dA.gdxE), detectionA);
            },
            panMapE, tiltMapE);
      },
      infoArrA);
  vlf_addFallback(hitsE, infoArrA);
  // Returns the number of detections in infoArrA after clustering and vlf_addFallback.
  return infoArrA.size();
}

void vlf_ChannelDetector::patchSize(int32 widthA, int32 heightA) {
  // The new size is validated together with the current scan settings before anything is stored,
  // so a refused size leaves the detector unchanged.
  vlf_ScanSettings settings = scanSettings();
  settings.patchWidthE = widthA;
  settings.patchHeightE = heightA;
  vlf_checkScanSettings(settings, kChannelSet);
  patchSizeE.widthE = widthA;
  patchSizeE.heightE = heightA;
  initialisedE = false;
}

void vlf_ChannelDetector::defaults(float minScaleA, float maxScaleA, int32 hitLimitA,
                                   int32 clippedStagesA) {
  // Applies the same test as check; the maximum scale, hit limit and clipping are stored without
  // validation.
  if (!(minScaleA > 0.0f) || !std::isfinite(minScaleA)) {
    throw ert_Error("%s:\nmin default scale (%g) must be positive", kChannelSet,
                    static_cast<double>(minScaleA));
  }
  minDefaultScaleE = minScaleA;
  maxDefaultScaleE = maxScaleA;
  defaultHitLimitE = hitLimitA;
  defaultClippedStagesE = clippedStagesA;
  initialisedE = false;
}

void vlf_ChannelDetector::minVariance(float varianceA) {
  minVarianceE = varianceA;
  initialisedE = false;
}

void vlf_ChannelDetector::scaleStep(float stepA) {
  vlf_checkScaleStep(stepA, kChannelSet);
  scaleStepE = stepA;
  initialisedE = false;
}

void vlf_ChannelDetector::borders(int32 widthA, int32 heightA, float softeningA,
                                  bool inEffMaxScaleA) {
  vlf_ScanSettings settings = scanSettings();
  settings.borderWidthE = widthA;
  settings.borderHeightE = heightA;
  settings.borderSofteningE = softeningA;
  vlf_checkScanSettings(settings, kChannelSet);
  borderWidthE = widthA;
  borderHeightE = heightA;
  borderSofteningE = softeningA;
  useBorderInEffMaxScaleE = inEffMaxScaleA;
  initialisedE = false;
}

void vlf_ChannelDetector::sectionHeight(int32 heightA) {
  vlf_ScanSettings settings = scanSettings();
  settings.sectionHeightE = heightA;
  vlf_checkScanSettings(settings, kChannelSet);
  sectionHeightE = heightA;
  initialisedE = false;
}

void vlf_ChannelDetector::overlapThr(float thrA) {
  overlapThrE = thrA;
  initialisedE = false;
}

void vlf_ChannelDetector::outlierDevs(float rollA, float logScaleA, float centerA) {
  outlierRollDevE = rollA;
  outlierLogScaleDevE = logScaleA;
  outlierCenterDevE = centerA;
  initialisedE = false;
}

void vlf_ChannelDetector::rollRefinement(bool onA) {
  rollRefinementE = onA;
  initialisedE = false;
}

void vlf_ChannelDetector::refGraph(const egp_SpatialGraph& graphA, int32 id1A, int32 id2A) {
  refGraphE = graphA;
  refId1E = id1A;
  refId2E = id2A;
  initialisedE = false;
}

void vlf_ChannelDetector::addFeatureGroup(const char* nameA, const ebs_ObjectArr& featuresA) {
  ebs_ObjectList group;
  group.add(ebs_ObjectRef(ebs_StringObj(ebs_String(nameA))));
  for (int32 i = 0; i < featuresA.size(); ++i) group.add(featuresA[i]);
  // Checked under the index the group will take, before adding, so a bad group never enters the
  // list.
  checkFeatureGroup(ebs_ObjectRef(group), featureListE.size(), kChannelSet);
  featureListE.add(ebs_ObjectRef(group));
  initialisedE = false;
}

void vlf_ChannelDetector::addChannelInstructions(const char* nameA,
                                                 const ebs_StringList& instructionsA) {
  // The name is not matched against feature groups here; a missing group makes the next init throw
  // "could not find feature".
  ebs_StringList entry;
  entry.add(nameA);
  entry.add(instructionsA);
  channelInstructionsE.add(ebs_ObjectRef(ebs_StringListObj(entry)));
  initialisedE = false;
}
