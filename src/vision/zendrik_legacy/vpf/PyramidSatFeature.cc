/*
 * Combines an optional single pre feature with a main feature, a single feature or a collection.
 * Each main element is paired with a pose vector, a spatial graph and a weight. init() expands
 * both into channel lists and checks that the counts and graph types agree. scan() passes the pre
 * channel and stride to vpf_scanWindows, then evaluates every main channel at each window and
 * records weighted activity tagged with the pose, the roll angle and a graph id. setGraphId() must
 * run before scan() to assign those ids. mirrorX() and rotate() transform the features or channels
 * in place.
 */
#include "vision/zendrik_legacy/vpf/PyramidSatFeature.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"
#include "vision/zendrik_legacy/vpf/ScanSupport.h"

namespace {

// Records older than 102 carry no weight array.
constexpr int32 kPyramidSatFeatureVersion = 102;
constexpr char kPyramidSatFeatureInit[] = "void vpf_PyramidSatFeature::init() const";
constexpr char kMirror[] = "float vpf_PyramidSatFeature::mirrorX() ";

// Turns a feature by quarter turns: right for positive counts, left for
// negative ones.
void turn(vpf_Feature& featureA, int32 quarterTurnsA) {
  // A count of 0 does nothing; -2 gives two left turns.
  for (int32 i = 0; i < quarterTurnsA; ++i) featureA.rotateRight90();
  for (int32 i = 0; i < -quarterTurnsA; ++i) featureA.rotateLeft90();
}

// The feature a reference holds, mirrored and turned back to its in-plane
// angle; a reference to anything else raises.
void mirrorFeature(ebs_ObjectRef& refA, float angleA) {
  // A reference holding no vpf_Feature raises before anything is mirrored.
  vpf_Feature* feature = vpf_featureOf(refA);
  if (feature == nullptr) {
    throw ert_Error(" %s, non rectangle feature detected ", kMirror);
  }
  // Worked turns: angle 90 gives 2*90/90 = 2 right turns, -45 gives one left turn, and 225 gives 5
  // % 4 = 1 right turn.
  feature->mirrorX();
  // Four quarter turns restore a feature: an angle from a file cannot make
  // the turning last.
  turn(*feature, ebs_truncToInt32(2.0 * static_cast<double>(angleA) / 90.0) % 4);
}

}  // namespace

// A stride of 1 is the only stride read() accepts without a pre feature.
vpf_PyramidSatFeature::vpf_PyramidSatFeature()
    : preScanStrideE(1), preScanActivityE(0.0f), rollAngleE(0.0f), initializedE(false) {}

vpf_PyramidSatFeature::vpf_PyramidSatFeature(const vpf_PyramidSatFeature& featureA)
    : vpf_PyramidSatFeature() {
  *this = featureA;
}

vpf_PyramidSatFeature::vpf_PyramidSatFeature(const ebs_Object& objectA)
    : vpf_PyramidSatFeature() {
  *this = objectA;
}

ebs_Object& vpf_PyramidSatFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vpf_pyramidRow(),
                      "ebs_Object& vpf_PyramidSatFeature::operator=( const ebs_Object& objectA ) ");
}

vpf_Feature& vpf_PyramidSatFeature::operator=(const vpf_Feature& featureA) {
  // Routing through the ebs_Object overload applies the same class check to every feature.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vpf_PyramidSatFeature& vpf_PyramidSatFeature::operator=(const vpf_PyramidSatFeature& featureA) {
  if (this == &featureA) return *this;
  preScanStrideE = featureA.preScanStrideE;
  preScanActivityE = featureA.preScanActivityE;
  preFeatureE = featureA.preFeatureE;
  mainFeatureE = featureA.mainFeatureE;
  mainPoseListE = featureA.mainPoseListE;
  mainGraphListE = featureA.mainGraphListE;
  mainWeightArrE = featureA.mainWeightArrE;
  rollAngleE = featureA.rollAngleE;
  // Channels and graph ids are copied too, so a copy of a turned feature scans with the turned
  // channels, because scan() calls init() only when the main channels are empty.
  preChannelsE = featureA.preChannelsE;
  mainChannelsE = featureA.mainChannelsE;
  graphIdsE = featureA.graphIdsE;
  initializedE = false;
  return *this;
}

const ebs_ClassId& vpf_PyramidSatFeature::pid() const { return vpf_pyramidRow(); }

esm_OutStream& vpf_PyramidSatFeature::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPyramidSatFeatureVersion, true);
  ebs_writeField(outA, "pre scan stride =   ", preScanStrideE);
  ebs_writeField(outA, "pre scan activity = ", preScanActivityE);
  ebs_writeField(outA, "pre feature ref =   ", preFeatureE);
  ebs_writeField(outA, "main feature ref =  ", mainFeatureE);
  ebs_writeField(outA, "main pose list =    ", mainPoseListE);
  ebs_writeField(outA, "main graph list =   ", mainGraphListE);
  ebs_writeField(outA, "main weight arr =   ", mainWeightArrE);
  return outA;
}

esm_InStream& vpf_PyramidSatFeature::read(esm_InStream& inA) {
  const char* function = "esm_InStream& vpf_PyramidSatFeature::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kPyramidSatFeatureVersion, true);
  // Reading into a temporary leaves this object unchanged when a field or the validation raises.
  // Seeding it with the current weights lets an older record keep them if their count still
  // matches; otherwise init() resets them to 1.0.
  vpf_PyramidSatFeature in;
  in.mainWeightArrE = mainWeightArrE;
  bool text = inA.ascii();
  ebs_readField(inA, "pre scan stride =", in.preScanStrideE);
  ebs_readField(inA, "pre scan activity =", in.preScanActivityE);
  // Text streams check each label before reading a reference through the helper; binary streams
  // read the references directly.
  if (text) {
    inA.check("pre feature ref =");
    vpf_PyramidSatFeature_readFeature(inA, in.preFeatureE);
    inA.check("main feature ref =");
    vpf_PyramidSatFeature_readFeature(inA, in.mainFeatureE);
  } else {
    in.preFeatureE.read(inA);
    in.mainFeatureE.read(inA);
  }
  ebs_readField(inA, "main pose list =", in.mainPoseListE);
  ebs_readField(inA, "main graph list =", in.mainGraphListE);
  if (version >= 102) ebs_readField(inA, "main weight arr =", in.mainWeightArrE);
  // A stride above 1 needs a pre feature to scan with.
  if (in.preScanStrideE > 1 && in.preFeatureE.empty()) {
    throw ert_Error("%s:\npre scan stride %i is above 1 but no pre feature is attached", function,
                    in.preScanStrideE);
  }
  // Validating the temporary first means an error thrown here propagates before anything is moved
  // into this object.
  in.init();
  preScanStrideE = in.preScanStrideE;
  preScanActivityE = in.preScanActivityE;
  // Swapping hands over the feature references without copying the objects they refer to.
  preFeatureE.swap(in.preFeatureE);
  mainFeatureE.swap(in.mainFeatureE);
  mainPoseListE = in.mainPoseListE;
  mainGraphListE = in.mainGraphListE;
  mainWeightArrE = in.mainWeightArrE;
  initializedE = false;
  init();
  return inA;
}

const vpf_Feature& vpf_PyramidSatFeature::mainFeature(const char* functionA) const {
  if (mainFeatureE.empty()) throw ert_Error("%s:\nmain feature missing", functionA);
  // The patch size is taken from the first feature of a collection, or from the single feature.
  const vpf_Feature* feature = vpf_firstFeature(mainFeatureE);
  if (feature == nullptr) throw ert_Error("%s:\nmain feature missing", functionA);
  return *feature;
}

int32 vpf_PyramidSatFeature::patchWidth() const {
  return mainFeature("int32 vpf_PyramidSatFeature::patchWidth() const").patchWidth();
}

int32 vpf_PyramidSatFeature::patchHeight() const {
  return mainFeature("int32 vpf_PyramidSatFeature::patchHeight() const").patchHeight();
}

// Roll is supported only when the main feature is a collection.
bool vpf_PyramidSatFeature::supportsRoll() const {
  return vpf_collectionOf(mainFeatureE) != nullptr;
}

// Unconditionally raises: windows are evaluated through scan() instead.
float vpf_PyramidSatFeature::activity(const uint8*, int32, float, float) const {
  throw ert_Error("%s:\nfunction is not implemented",
                  "float vpf_PyramidSatFeature::activity( const uint8* patchA, int32 "
                  "imageWidthA, float avgA, float invDevA ) const");
}

void vpf_PyramidSatFeature::init() const {
  if (initializedE) return;
  initializedE = true;
  try {
    buildChannels();
  } catch (...) {
    // A refused configuration leaves no channels that scan() could use
    // beyond the pose, graph and weight lists.
    preChannelsE.size(0, false);
    mainChannelsE.size(0, false);
    // Clearing the flag again lets the next init() retry the build.
    initializedE = false;
    throw;
  }
}

void vpf_PyramidSatFeature::buildChannels() const {
  // Both lists are emptied first, so a rebuild replaces the channels rather than appending to
  // them.
  preChannelsE.size(0, false);
  mainChannelsE.size(0, false);
  if (vpf_collectionOf(preFeatureE) != nullptr) {
    throw ert_Error("%s:\n there can only be one pre feature in \n", kPyramidSatFeatureInit);
  }
  vpf_featureChannels(preFeatureE, preChannelsE, kPyramidSatFeatureInit);
  if (mainFeatureE.empty())
    throw ert_Error("%s:\n no main feature attached\n", kPyramidSatFeatureInit);
  vpf_featureChannels(mainFeatureE, mainChannelsE, kPyramidSatFeatureInit);
  int32 m = mainChannelsE.size();
  // A main collection of 3 needs exactly 3 poses and 3 graphs.
  if (mainPoseListE.size() != m || mainGraphListE.size() != m) {
    throw ert_Error("%s:\n mismatch in main feature size with pose and/or graph \n",
                    kPyramidSatFeatureInit);
  }
  for (int32 i = 0; i < m; ++i) {
    ebs_ObjectPtr graph = mainGraphListE.objectPtr(i);
    // A null entry is reported as "NULL", and any other wrong class by its class name.
    if (graph.null() || ebs_objectAs<egp_SpatialGraph>(*graph, vpf_graphRow()) == nullptr) {
      throw ert_Error("%s:\nmain graph %i is a '%s', not an egp_SpatialGraph",
                      kPyramidSatFeatureInit, i, graph.null() ? "NULL" : graph->pid().name());
    }
  }
  // When the count differs, the array is resized and every weight, including kept ones, becomes
  // 1.0.
  if (mainWeightArrE.size() != m) {
    mainWeightArrE.size(m, false);
    mainWeightArrE.init(1.0f);
  }
}

void vpf_PyramidSatFeature::scan(const vpf_SatScanner& scannerA, float minVarA,
                                 vde_DetInfoArr& hitsA, vde_DetInfo& bestA) const {
  // A feature built in code has no channels until its first init(); turned
  // copies keep their (turned) channels.
  if (mainChannelsE.size() == 0) init();
  int32 m = mainChannelsE.size();
  // The ids come from setGraphId(); having fewer ids than channels raises.
  if (graphIdsE.size() < m) {
    throw ert_Error("%s:\nthe graph ids of the %i main features are not set (setGraphId)",
                    "void vpf_PyramidSatFeature::scan( vpf_SatScanner& scannerA, float minVarA, "
                    "vde_DetInfoArr& hitsA, vde_DetInfo& bestA ) const",
                    m);
  }
  // Only the first pre channel is used, since buildChannels() allows a single pre feature.
  const vpf_Feature* pre =
      preChannelsE.size() > 0 ? vpf_featureOf(preChannelsE[0]) : nullptr;
  vpf_scanWindows(scannerA, preScanStrideE, preScanActivityE, pre, minVarA, [&]() {
    ets_Float3DVec position = vpf_windowPosition(scannerA);
    for (int32 i = 0; i < m; ++i) {
      float a = scannerA.activity(*vpf_featureOf(mainChannelsE[i]), minVarA);
      const ets_Float3DVec& pose = mainPoseListE[i];
      // Each record carries the activity scaled by the channel weight, the pose's x and y, the
      // roll angle and the channel's graph id.
      vde_DetInfo info(position, mainWeightArrE[i] * a, pose.xE, pose.yE, rollAngleE,
                       graphIdsE[i], 1);
      vpf_recordWindow(info, a, hitsA, bestA);
    }
  });
}

void vpf_PyramidSatFeature::rotate(int32 quarterTurnsA, float angleA) {
  // Only the channels turn, not preFeatureE or mainFeatureE, so any later init() rebuilds unturned
  // channels.
  for (int32 i = 0; i < preChannelsE.size(); ++i) turn(*vpf_featureOf(preChannelsE[i]), quarterTurnsA);
  for (int32 i = 0; i < mainChannelsE.size(); ++i) {
    turn(*vpf_featureOf(mainChannelsE[i]), quarterTurnsA);
  }
  rollAngleE = angleA;
}

egp_SpatialGraph& vpf_PyramidSatFeature::mainGraph(int32 iA) {
  // The cast relies on buildChannels() having refused any graph that is not an egp_SpatialGraph.
  return static_cast<egp_SpatialGraph&>(mainGraphListE[iA]);
}

void vpf_PyramidSatFeature::setGraphId(ebs_ObjectList& graphListA) {
  if (mainChannelsE.size() == 0) init();
  int32 m = mainChannelsE.size();
  // Example: a list already holding 4 graphs and 2 channels gives ids 4 and 5, with both main
  // graphs appended in order.
  graphIdsE.size(m, false);
  for (int32 i = 0; i < m; ++i) {
    graphIdsE[i] = graphListA.size();
    graphListA.insert(graphListA.size()) = mainGraph(i);
  }
}

void vpf_PyramidSatFeature::convertToCompactRectFeature() {
  // Both references are compacted, then the channels are rebuilt from them.
  vpf_compactFeatureRef(preFeatureE);
  vpf_compactFeatureRef(mainFeatureE);
  initializedE = false;
  init();
}

void vpf_PyramidSatFeature::mirrorX() {
  // The channels are dropped first because they no longer match the mirrored features.
  preChannelsE.size(0, false);
  mainChannelsE.size(0, false);
  if (!preFeatureE.empty()) {
    // The pre feature is turned back by the first pose's z angle, so at least one pose is needed.
    if (mainPoseListE.size() < 1) throw ert_Error(" %s, non rectangle feature detected ", kMirror);
    mirrorFeature(preFeatureE, mainPoseListE[0].zE);
  }
  if (ebs_ObjectCollection* collection =
          const_cast<ebs_ObjectCollection*>(vpf_collectionOf(mainFeatureE))) {
    int32 m = collection->size();
    if (mainPoseListE.size() < m || mainGraphListE.size() < m) {
      throw ert_Error("%s:\n mismatch in main feature size with pose and/or graph \n",
                      kPyramidSatFeatureInit);
    }
    for (int32 i = 0; i < m; ++i) {
      ebs_ObjectPtr element = collection->objectPtr(i);
      ebs_ObjectRef ref;
      if (!element.null()) ref.objectPtr(element);
      // Each element's pose y changes sign, and the element is mirrored and turned back by its own
      // pose's z angle.
      mainPoseListE[i].yE = -mainPoseListE[i].yE;
      mirrorFeature(ref, mainPoseListE[i].zE);
    }
  } else if (!mainFeatureE.empty()) {
    if (mainPoseListE.size() < 1 || mainGraphListE.size() < 1) {
      throw ert_Error("%s:\n mismatch in main feature size with pose and/or graph \n",
                      kPyramidSatFeatureInit);
    }
    mainPoseListE[0].yE = -mainPoseListE[0].yE;
    mirrorFeature(mainFeatureE, mainPoseListE[0].zE);
  }
  // The number of graphs mirrored follows the main feature: the collection size, 1 for a single
  // feature, and 0 for none.
  int32 graphs = vpf_collectionOf(mainFeatureE) != nullptr ? vpf_collectionOf(mainFeatureE)->size()
                                                           : (mainFeatureE.empty() ? 0 : 1);
  if (graphs > 0) {
    // The patch width from the main feature sets the axis that each graph is mirrored about.
    int32 width = patchWidth();
    for (int32 i = 0; i < graphs; ++i) {
      ebs_ObjectPtr graph = mainGraphListE.objectPtr(i);
      egp_SpatialGraph* spatial = graph.null() ? nullptr : dynamic_cast<egp_SpatialGraph*>(graph.ptr());
      if (spatial == nullptr) {
        throw ert_Error("%s:\nmain graph %i is a '%s', not an egp_SpatialGraph",
                        kPyramidSatFeatureInit, i, graph.null() ? "NULL" : graph->pid().name());
      }
      vpf_mirrorGraph(*spatial, width);
    }
  }
  // The channels are rebuilt from the mirrored features and checked again.
  initializedE = false;
  init();
}
