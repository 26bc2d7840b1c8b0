/*
 * Three local detectors that run other local detectors. A parallel array runs each member on the
 * same input graph and fuses their results by a named method. A sequence chains its members so
 * that each refines the previous graph. A pose gate runs one member only when the input pose is
 * near that member's reference pose, and can also try the left-right mirrored graph. Each class
 * writes and reads its own versioned record and assigns from a generic object through a class-id
 * check. Members are checked to be local detectors when used; a failed check throws ert_Error
 * naming the calling function. vde_mirrorGraphIds does the id exchange and pan negation that the
 * pose gate relies on.
 */
#include "vision/zendrik_legacy/vde/LocalDetectors.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <vector>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/ObjectCollection.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vde/ClassRegistry.h"
#include "vision/zendrik_legacy/vde/ClassRows.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"

namespace {

// Class-id rows used for the type checks, stream headers and pid() of the classes below.
const ebs_ClassId& sequenceRow() { return vde_classIdArrG[0x006]; }
const ebs_ClassId& prlArrRow() { return vde_classIdArrG[0x007]; }
const ebs_ClassId& poseDetectorRow() { return vde_classIdArrG[0x008]; }
const ebs_ClassId& intArrRow() { return ebs_classIdArrG[0x00A]; }
const ebs_ClassId& collectionRow() { return ebs_classIdArrG[0x021]; }

// Function signatures used as prefixes of error messages.
const char kPrlArrProcess[] =
    "float vde_LocalDetectorPrlArr::process( const eim_Image& imageA, const egp_SpatialGraph& "
    "inGraphA, egp_SpatialGraph& outGraphA ) const";
const char kMirrorNodeIds[] =
    "void vde_LocalPoseDetector::mirrorNodeIds( egp_SpatialGraph& graphA ) const";

// Returns null when objectA is of another class, so callers can report its class name.
const vde_LocalDetector* asLocalDetector(const ebs_Object& objectA) {
  return ebs_objectAs<vde_LocalDetector>(objectA, vde_localDetectorRow());
}

// Appends a copy of a node (id, group bits, position).
void appendNode(egp_SpatialGraph& graphA, const egp_SpatialNode& nodeA) {
  // Only id, group bits and position are set; any other node data stays as addNode left it.
  egp_SpatialNode& node = graphA.addNode();
  node.id(nodeA.id());
  node.groupBF() = nodeA.groupBF();
  node.position(nodeA.position());
}

// The mean of the members' reference poses, the factor 1/n taken in double
// and applied as float; (0, 0) without members.
template <class Collection>
ets_Float2DVec meanRefDepthPose(const Collection& membersA, const char* functionA) {
  int32 count = membersA.size();
  ets_Float2DVec sum(0, 0);
  if (count == 0) return sum;
  // The first element that is not a local detector throws. No element is skipped.
  for (int32 i = 0; i < count; ++i) {
    const vde_LocalDetector* member = asLocalDetector(membersA.object(i));
    if (member == nullptr) {
      throw ert_Error("%s:\nelement %i is %s (must be vde_LocalDetector)", functionA, i,
                      membersA.object(i).pid().name());
    }
    sum += member->refDepthPose();
  }
  // Example: members with reference poses (10, 20) and (20, 0) sum to (30, 20). The factor 0.5
  // gives (15, 10).
  float factor = static_cast<float>(1.0 / count);
  return ets_Float2DVec(sum.xE * factor, sum.yE * factor);
}

// A fused node: the first member's id and bits, the weighted position sum
// and the weight.
struct FusedNode {
  int32 id;
  ebs_BitField bits;
  ets_Float3DVec position;
  // The sum of the confidences that contributed to this id. The final position is the weighted sum
  // divided by it.
  float weight;
};

}  // namespace

// ---------------------------------------------------------------------------
// vde_LocalDetectorPrlArr

vde_LocalDetectorPrlArr::vde_LocalDetectorPrlArr(const vde_LocalDetectorPrlArr& detectorA)
    : ert_RefCounter(), vde_LocalDetector() {
  *this = detectorA;
}

// Default construction comes first, so the generic assignment overwrites initialized members.
vde_LocalDetectorPrlArr::vde_LocalDetectorPrlArr(const ebs_Object& objectA)
    : vde_LocalDetectorPrlArr() {
  *this = objectA;
}

ebs_Object& vde_LocalDetectorPrlArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vde_LocalDetectorPrlArr>(
      *this, objectA, prlArrRow(),
      "ebs_Object& vde_LocalDetectorPrlArr::operator=( const ebs_Object& objectA ) ");
}

vde_LocalDetector& vde_LocalDetectorPrlArr::operator=(const vde_LocalDetector& detectorA) {
  // Goes through the generic-object assignment, so the class check applies here too.
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vde_LocalDetectorPrlArr& vde_LocalDetectorPrlArr::operator=(
    const vde_LocalDetectorPrlArr& detectorA) {
  // The self-assignment guard keeps arrE from being assigned onto itself.
  if (this == &detectorA) return *this;
  arrE = detectorA.arrE;
  fusionMethodE = detectorA.fusionMethodE;
  return *this;
}

const ebs_ClassId& vde_LocalDetectorPrlArr::pid() const { return prlArrRow(); }

esm_OutStream& vde_LocalDetectorPrlArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Writes version 101; read accepts 100 as well.
  ebs_version(outA, pid(), 101, true);
  ebs_writeField(outA, "arr = ", arrE);
  if (outA.ascii()) outA.write("fusion method = ");
  fusionMethodE.writeBlock(outA);
  if (outA.ascii()) outA.write('\n');
  return outA;
}

esm_InStream& vde_LocalDetectorPrlArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), 101, true);
  ebs_readField(inA, "arr =", arrE);
  // A version 100 record ends after the array reference, so fusionMethodE keeps the value it had
  // before the read.
  if (version >= 101) {
    if (inA.ascii()) inA.check("fusion method =");
    fusionMethodE.readBlock(inA);
  }
  return inA;
}

// Returns null both for an empty reference and for an object of another class. process tells these
// two apart; size and refDepthPose treat both as having no members.
const ebs_ObjectCollection* vde_LocalDetectorPrlArr::collection() const {
  if (arrE.empty()) return nullptr;
  return ebs_objectAs<ebs_ObjectCollection>(*arrE.ptr(), collectionRow());
}

int32 vde_LocalDetectorPrlArr::size() const {
  const ebs_ObjectCollection* members = collection();
  return members == nullptr ? 0 : members->size();
}

ets_Float2DVec vde_LocalDetectorPrlArr::refDepthPose() const {
  const ebs_ObjectCollection* members = collection();
  if (members == nullptr) return ets_Float2DVec(0, 0);
  return meanRefDepthPose(*members, "ets_Float2DVec vde_LocalDetectorPrlArr::refDepthPose() const");
}

float vde_LocalDetectorPrlArr::process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                                       egp_SpatialGraph& outGraphA) const {
  if (arrE.empty()) throw ert_Error("%s:\narray is empty", kPrlArrProcess);
  const ebs_ObjectCollection* members = collection();
  if (members == nullptr) {
    throw ert_Error("%s:\nwrong array object (%s)", kPrlArrProcess, arrE.ptr()->pid().name());
  }
  int32 count = members->size();
  // A collection with no members gives the same message as an empty reference.
  if (count == 0) throw ert_Error("%s:\narray is empty", kPrlArrProcess);

  enum Method { MAX_CONF, APPEND_NODES, FUSE_GRAPHS } method;
  const char* name = fusionMethodE.cStr();
  // Matching is exact and case-sensitive, and the empty string also selects max conf. The method
  // is parsed before any member runs, so an unknown name throws without running anything.
  if (name[0] == 0 || strcmp(name, "max conf") == 0) {
    method = MAX_CONF;
  } else if (strcmp(name, "append nodes") == 0) {
    method = APPEND_NODES;
  } else if (strcmp(name, "fuse graphs") == 0) {
    method = FUSE_GRAPHS;
  } else {
    throw ert_Error("%s:\nUnhandled fusion method '%s'", kPrlArrProcess, name);
  }

  egp_SpatialGraph result;
  egp_SpatialGraph work;
  // Starting at -FLT_MAX lets the first member's graph win even when its confidence is negative.
  float best = -FLT_MAX;
  float sum = 0;
  float weightSum = 0;
  int32 positive = 0;
  ets_Float3DMat matSum;
  // fused keeps node ids in order of first appearance, and fusedIndex maps each id to its slot
  // there.
  std::vector<FusedNode> fused;
  std::map<int32, size_t> fusedIndex;
  for (int32 i = 0; i < count; ++i) {
    const vde_LocalDetector* member = asLocalDetector(members->object(i));
    if (member == nullptr) {
      throw ert_Error("%s:\narray contains wrong detector object (%s)", kPrlArrProcess,
                      members->object(i).pid().name());
    }
    // Every member gets the unchanged input graph. work is overwritten by each run.
    float c = member->process(imageA, inGraphA, work);
    switch (method) {
      case MAX_CONF:
        // The strict comparison keeps the earliest of equal confidences.
        if (c > best) {
          best = c;
          result = work;
        }
        break;
      case APPEND_NODES:
        // Negative confidences also count in the mean.
        sum += c;
        // The first member's graph is taken whole, including its principal matrix. Later members
        // only add nodes, so repeated ids stay as separate nodes.
        if (i == 0) {
          result = work;
        } else {
          for (int32 n = 0; n < work.numberOfNodes(); ++n) appendNode(result, *work.node(n));
        }
        break;
      case FUSE_GRAPHS: {
        // Zero, negative and NaN confidences are all skipped, both for the matrix and for the
        // nodes.
        if (!(c > 0)) break;
        // The principal matrices are averaged with the same confidence weights as the positions.
        ets_Float3DMat weighted = work.principalMat();
        weighted *= c;
        matSum = matSum + weighted;
        weightSum += c;
        ++positive;
        for (int32 n = 0; n < work.numberOfNodes(); ++n) {
          const egp_SpatialNode& node = *work.node(n);
          ets_Float3DVec position = node.position();
          position *= c;
          auto found = fusedIndex.find(node.id());
          if (found == fusedIndex.end()) {
            fusedIndex[node.id()] = fused.size();
            // The group bits of the first contributing member are kept for this id.
            fused.push_back({node.id(), node.groupBF(), position, c});
          } else {
            fused[found->second].position += position;
            fused[found->second].weight += c;
          }
        }
        break;
      }
    }
  }

  float confidence = 0;
  switch (method) {
    case MAX_CONF:
      confidence = best;
      break;
    case APPEND_NODES:
      // Example: confidences 0.5 and -0.1 give 0.4 / 2 = 0.2.
      confidence = sum / static_cast<float>(count);
      break;
    case FUSE_GRAPHS:
      // With no positive member, matSum stays as constructed and no nodes are fused, so the result
      // is an empty graph.
      if (weightSum > 0) matSum *= 1.0f / weightSum;
      // The result is rebuilt from the fused nodes and the averaged matrix only.
      result.free();
      result.principalMat(matSum);
      for (const FusedNode& node : fused) {
        egp_SpatialNode& added = result.addNode();
        added.id(node.id);
        added.groupBF() = node.bits;
        // Each weight is a sum of positive confidences, so it is above zero.
        added.position(ets_Float3DVec(node.position.xE / node.weight,
                                      node.position.yE / node.weight,
                                      node.position.zE / node.weight));
      }
      // Example: confidences 0.25, 0.75 and -1 give weightSum 1 over 2 positive members, so 0.5.
      // The max(positive, 1) keeps the case of no positive member at 0 / 1 = 0. That is not
      // negative, so the empty fused graph is returned.
      confidence = weightSum / static_cast<float>(positive > 0 ? positive : 1);
      break;
  }
  // A negative confidence returns the input graph with 0 instead.
  if (confidence < 0) {
    outGraphA = inGraphA;
    return 0;
  }
  outGraphA = result;
  return confidence;
}

// ---------------------------------------------------------------------------
// vde_LocalDetectorSequence

vde_LocalDetectorSequence::vde_LocalDetectorSequence(const vde_LocalDetectorSequence& detectorA)
    : ert_RefCounter(), vde_LocalDetector() {
  *this = detectorA;
}

vde_LocalDetectorSequence::vde_LocalDetectorSequence(const ebs_Object& objectA)
    : vde_LocalDetectorSequence() {
  *this = objectA;
}

ebs_Object& vde_LocalDetectorSequence::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vde_LocalDetectorSequence>(
      *this, objectA, sequenceRow(),
      "ebs_Object& vde_LocalDetectorSequence::operator=( const ebs_Object& objectA ) ");
}

vde_LocalDetector& vde_LocalDetectorSequence::operator=(const vde_LocalDetector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vde_LocalDetectorSequence& vde_LocalDetectorSequence::operator=(
    const vde_LocalDetectorSequence& detectorA) {
  // The list is the whole state that is copied.
  if (this != &detectorA) sequenceE = detectorA.sequenceE;
  return *this;
}

const ebs_ClassId& vde_LocalDetectorSequence::pid() const { return sequenceRow(); }

esm_OutStream& vde_LocalDetectorSequence::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  ebs_writeField(outA, "sequence = ", sequenceE);
  return outA;
}

esm_InStream& vde_LocalDetectorSequence::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), 100, true);
  // The record is read into a local list and every member is checked before anything is stored. A
  // refused record therefore leaves the existing members in place.
  ebs_ObjectList sequence;
  ebs_readField(inA, "sequence =", sequence);
  for (int32 i = 0; i < sequence.size(); ++i) {
    const ebs_ObjectRef& member = sequence.objectRef(i);
    if (member.empty() || asLocalDetector(*member.ptr()) == nullptr) {
      throw ert_Error("%s:\nmember %i of the sequence holds '%s', not a vde_LocalDetector",
                      "esm_InStream& vde_LocalDetectorSequence::read( esm_InStream& inA )", i,
                      member.empty() ? "NULL" : member.ptr()->pid().name());
    }
  }
  sequenceE.copy(sequence, ebs_SHARE);
  return inA;
}

ets_Float2DVec vde_LocalDetectorSequence::refDepthPose() const {
  return meanRefDepthPose(sequenceE,
                          "ets_Float2DVec vde_LocalDetectorSequence::refDepthPose() const");
}

float vde_LocalDetectorSequence::process(const eim_Image& imageA,
                                         const egp_SpatialGraph& inGraphA,
                                         egp_SpatialGraph& outGraphA) const {
  // One graph passes through all members, serving as both input and output of each run.
  egp_SpatialGraph work(inGraphA);
  float sum = 0;
  int32 count = sequenceE.size();
  for (int32 i = 0; i < count; ++i) {
    const vde_LocalDetector* member = asLocalDetector(sequenceE.object(i));
    if (member == nullptr) {
      throw ert_Error("%s:\nsequenceE[%i] is %s (must be vde_LocalDetector)",
                      "float vde_LocalDetectorSequence::process( .... )", i,
                      sequenceE.object(i).pid().name());
    }
    // Each member starts from the previous member's output. A negative confidence does not stop
    // the chain. Example: 0.5 and -0.25 average to 0.125.
    sum += member->process(imageA, work, work);
  }
  outGraphA = work;
  // An empty sequence returns a copy of the input graph and 0.
  return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

// ---------------------------------------------------------------------------
// vde_LocalPoseDetector

vde_LocalPoseDetector::vde_LocalPoseDetector(const vde_LocalPoseDetector& detectorA)
    : vde_LocalPoseDetector() {
  *this = detectorA;
}

vde_LocalPoseDetector::vde_LocalPoseDetector(const ebs_Object& objectA) : vde_LocalPoseDetector() {
  *this = objectA;
}

ebs_Object& vde_LocalPoseDetector::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vde_LocalPoseDetector>(
      *this, objectA, poseDetectorRow(),
      "ebs_Object& vde_LocalPoseDetector::operator=( const ebs_Object& objectA ) ");
}

vde_LocalDetector& vde_LocalPoseDetector::operator=(const vde_LocalDetector& detectorA) {
  operator=(static_cast<const ebs_Object&>(detectorA));
  return *this;
}

vde_LocalPoseDetector& vde_LocalPoseDetector::operator=(const vde_LocalPoseDetector& detectorA) {
  if (this == &detectorA) return *this;
  detectorE = detectorA.detectorE;
  nodeIdMapE = detectorA.nodeIdMapE;
  enforcePanSymmetryE = detectorA.enforcePanSymmetryE;
  tiltDevE = detectorA.tiltDevE;
  panDevE = detectorA.panDevE;
  return *this;
}

const ebs_ClassId& vde_LocalPoseDetector::pid() const { return poseDetectorRow(); }

esm_OutStream& vde_LocalPoseDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), 100, true);
  ebs_writeField(outA, "detector =             ", detectorE);
  ebs_writeField(outA, "node id map =          ", nodeIdMapE);
  ebs_writeField(outA, "enforce pan symmetry = ", enforcePanSymmetryE);
  ebs_writeField(outA, "tilt dev =             ", tiltDevE);
  ebs_writeField(outA, "pan dev =              ", panDevE);
  return outA;
}

esm_InStream& vde_LocalPoseDetector::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), 100, true);
  ebs_readField(inA, "detector =", detectorE);
  ebs_readField(inA, "node id map =", nodeIdMapE);
  ebs_readField(inA, "enforce pan symmetry =", enforcePanSymmetryE);
  ebs_readField(inA, "tilt dev =", tiltDevE);
  ebs_readField(inA, "pan dev =", panDevE);
  // Runs after all fields are read, so a registry stored as the node id map is replaced by its
  // pair table.
  vde_settleNodeIdMap(inA, nodeIdMapE, [this](const ebs_IntAssoc& assocA) { return idMap(assocA); });
  return inA;
}

const vde_LocalDetector* vde_LocalPoseDetector::member() const {
  // Returns null for an empty reference and for an object of another class; callers give the same
  // error for both.
  return detectorE.empty() ? nullptr : asLocalDetector(*detectorE.ptr());
}

ets_Float2DVec vde_LocalPoseDetector::refDepthPose() const {
  const vde_LocalDetector* detector = member();
  if (detector == nullptr) {
    throw ert_Error("%s:\nMissing or incorrect detector object",
                    "ets_Float2DVec vde_LocalPoseDetector::refDepthPose() const");
  }
  ets_Float2DVec pose = detector->refDepthPose();
  // With pan symmetry the mirrored side counts as well, so the reported pan is 0.
  if (enforcePanSymmetryE) pose.yE = 0;
  return pose;
}

float vde_LocalPoseDetector::process(const eim_Image& imageA, const egp_SpatialGraph& inGraphA,
                                     egp_SpatialGraph& outGraphA) const {
  const vde_LocalDetector* detector = member();
  if (detector == nullptr) {
    throw ert_Error("%s:\nMissing or incorrect detector object",
                    "float vde_LocalPoseDetector::process( .... )");
  }
  // The x angle is taken as the tilt and the y angle as the pan.
  ets_Float3DVec angles = vde_poseVec(inGraphA.principalMat(), vde_EULER_CONVENTION_0);
  float tilt = angles.xE;
  float pan = angles.yE;
  ets_Float2DVec reference = detector->refDepthPose();
  // If the tilt is out of range, neither the direct nor the mirrored run happens.
  if (fabsf(reference.xE - tilt) > tiltDevE) {
    outGraphA = inGraphA;
    return 0;
  }
  egp_SpatialGraph result;
  float confidence = -FLT_MAX;
  // Without a direct run, the confidence stays at -FLT_MAX, so a mirrored run that happens nearly
  // always wins.
  if (fabsf(reference.yE - pan) <= panDevE) {
    confidence = detector->process(imageA, inGraphA, result);
  }
  // Only the pan is mirrored, so the mirrored pan is tested against the reference as reference +
  // pan.
  if (enforcePanSymmetryE && fabsf(reference.yE + pan) <= panDevE) {
    egp_SpatialGraph mirrored(inGraphA);
    mirrorNodeIds(mirrored);
    float mirroredConfidence = detector->process(imageA, mirrored, mirrored);
    // Mirroring a second time restores the original ids and pan sign, so the result matches the
    // input's labelling.
    mirrorNodeIds(mirrored);
    // On a tie the direct result is kept.
    if (mirroredConfidence > confidence) {
      result = mirrored;
      confidence = mirroredConfidence;
    }
  }
  // If neither run took place, the confidence is -FLT_MAX here and the input graph is returned
  // with 0.
  if (confidence < 0) {
    outGraphA = inGraphA;
    return 0;
  }
  outGraphA = result;
  return confidence;
}

ebs_IntArr vde_LocalPoseDetector::idMap(const ebs_IntAssoc& assocA) const {
  return ebs_leftRightPairs(
      assocA, "ebs_IntArr vde_LocalPoseDetector::idMap( const ebs_IntAssoc& assocA ) const",
      "%s:\npartial string '####' is used as indentifyer in node registry");
}

void vde_LocalPoseDetector::mirrorNodeIds(egp_SpatialGraph& graphA) const {
  // An empty reference and an object that is not an ebs_IntArr both give the invalid-map error.
  const ebs_IntArr* pairs = nodeIdMapE.empty()
                                ? nullptr
                                : ebs_objectAs<ebs_IntArr>(*nodeIdMapE.ptr(), intArrRow());
  if (pairs == nullptr) throw ert_Error("%s:\ninvalid node id map", kMirrorNodeIds);
  vde_mirrorGraphIds(*pairs, graphA, kMirrorNodeIds);
}

void vde_mirrorGraphIds(const ebs_IntArr& pairsA, egp_SpatialGraph& graphA,
                        const char* functionA) {
  // An odd length would leave the last id without a partner for the index flip below.
  if (pairsA.size() % 2 != 0) {
    throw ert_Error("%s:\nnode id map holds an odd number of ids (%i)", functionA, pairsA.size());
  }
  for (int32 n = 0; n < graphA.numberOfNodes(); ++n) {
    int32 k = pairsA.firstIndexEqual(graphA.id(n));
    // k ^ 1 flips the lowest bit, so index 2 pairs with 3 and index 5 with 4. An id that is not
    // found gives an index not below the size and stays unchanged.
    if (k < pairsA.size()) graphA.id(n, pairsA[k ^ 1]);
  }
  ets_Float3DMat pose = graphA.principalMat();
  // Node positions are not moved; only the pan of the principal matrix is negated.
  vde_mirrorPanAngle(pose, vde_EULER_CONVENTION_0);
  graphA.principalMat(pose);
}
