// The operations that read results back out of a carrier handle.
#include <cstring>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/Rect.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vtk/DCR.h"

namespace {

// Writes valueA through targetA only when the caller passed a pointer, so every pointer
// out-parameter in this file may be null to skip that component.
void store(float* targetA, float valueA) {
  if (targetA != nullptr) *targetA = valueA;
}

// The node at list index indexA of the output graph: vtk_Error
// missingMessageA without the graph, vtk_BoundsError outside the list.
const egp_SpatialNode& indexedNode(const epi_CommonDCR& dcrA, int32 indexA,
                                   const char* signatureA, const char* missingMessageA) {
  // The slot is checked first so that a carrier without a toolkit graph raises the caller's own
  // message, which names the method and the kind of information that is missing.
  if (!dcrA.contains(epi_TOOLKIT_GRAPH)) throw vtk_Error("%s", missingMessageA);
  const egp_SpatialGraph& graph = dcrA.spatialGraph(epi_TOOLKIT_GRAPH);
  // indexA is a list position, not a node id: in a graph of 3 nodes, positions 0 to 2 are read,
  // and indexA = 3 or -1 throws with "the graph has 3 nodes".
  if (indexA < 0 || indexA >= graph.numberOfNodes()) {
    throw vtk_BoundsError("%s:\nindexA = %i is out of range; the graph has %i nodes", signatureA,
                          indexA, graph.numberOfNodes());
  }
  // Each caller reads one field of the returned node at once and does not keep the reference.
  return *graph.node(indexA);
}

// The first node with the id in the graph of a slot, or false.
bool nodePosition(const epi_CommonDCR& dcrA, uint32 slotA, int32 nodeIdA, float* xPtrA,
                  float* yPtrA, float* zPtrA) {
  const egp_SpatialGraph& graph = dcrA.spatialGraph(slotA);
  // graph.index maps a node id to a list position. Any position outside the list, such as a
  // negative one, returns false before an output is written, so the caller's variables keep their
  // old values.
  int32 index = graph.index(nodeIdA);
  if (index < 0 || index >= graph.numberOfNodes()) return false;
  const ets_Float3DVec& position = graph.position(index);
  store(xPtrA, position.xE);
  store(yPtrA, position.yE);
  store(zPtrA, position.zE);
  return true;
}

}  // namespace

// Returns the node count of the toolkit graph. Callers can loop over positions 0 to
// numberOfNodes() - 1 and pass them to the index-based readers below.
int32 vtk_DCR::numberOfNodes() const {
  return vtk_convertErrors(vtk_PLAIN, "int32 vtk_DCR::numberOfNodes() const", [&] {
    // A carrier without the toolkit graph counts as having zero nodes rather than raising an
    // error, unlike the index-based readers, which throw.
    if (!dcrPtrE->contains(epi_TOOLKIT_GRAPH)) return 0;
    return dcrPtrE->spatialGraph(epi_TOOLKIT_GRAPH).numberOfNodes();
  });
}

float vtk_DCR::nodeXPosition(int32 indexA) const {
  // The same string is passed to vtk_convertErrors and to the bounds message, so both name this
  // method. The y and z readers below differ only in the field they return.
  static const char kSignature[] = "float vtk_DCR::nodeXPosition( int32 indexA ) const";
  return vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    return indexedNode(*dcrPtrE, indexA, kSignature,
                       "float vtk_DCR::nodeXPosition( int32 indexA ) const: no position "
                       "information available")
        .position()
        .xE;
  });
}

float vtk_DCR::nodeYPosition(int32 indexA) const {
  static const char kSignature[] = "float vtk_DCR::nodeYPosition( int32 indexA ) const";
  return vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    return indexedNode(*dcrPtrE, indexA, kSignature,
                       "float vtk_DCR::nodeYPosition( int32 indexA ) const: no position "
                       "information available")
        .position()
        .yE;
  });
}

float vtk_DCR::nodeZPosition(int32 indexA) const {
  static const char kSignature[] = "float vtk_DCR::nodeZPosition( int32 indexA ) const";
  return vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    return indexedNode(*dcrPtrE, indexA, kSignature,
                       "float vtk_DCR::nodeZPosition( int32 indexA ) const: no position "
                       "information available")
        .position()
        .zE;
  });
}

int32 vtk_DCR::nodeID(int32 indexA) const {
  // Maps a list position to the node's id, the opposite direction of getNodePosition, which takes
  // an id.
  static const char kSignature[] = "int32 vtk_DCR::nodeID( int32 indexA ) const";
  return vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    return indexedNode(*dcrPtrE, indexA, kSignature,
                       "int32 vtk_DCR::nodeID( int32 indexA ) const: no node ID information "
                       "available")
        .id();
  });
}

bool vtk_DCR::getNodePosition(int32 nodeIdA, float* xPtrA, float* yPtrA, float* zPtrA) const {
  return vtk_convertErrors(
      vtk_PLAIN,
      "bool vtk_DCR::getNodePosition( int32 nodeIdA, float* xPtrA, float* yPtrA, float* zPtrA ) "
      "const",
      [&] {
        // With no toolkit graph this returns false instead of throwing. An unknown id also gives
        // false, and the outputs are left untouched in both cases.
        if (!dcrPtrE->contains(epi_TOOLKIT_GRAPH)) return false;
        return nodePosition(*dcrPtrE, epi_TOOLKIT_GRAPH, nodeIdA, xPtrA, yPtrA, zPtrA);
      });
}

bool vtk_DCR::getSurfaceNormal(int nodeIdA, float* xPtrA, float* yPtrA, float* zPtrA) const {
  return vtk_convertErrors(
      vtk_PLAIN,
      "bool vtk_DCR::getSurfaceNormal( int nodeIdA, float* xPtrA, float* yPtrA, float* zPtrA ) "
      "const",
      [&] {
        // The surface graph must be present, its slot non-empty, and its object of the class at
        // row 0x00E of the egp registry. Any other content gives false rather than an error.
        if (!dcrPtrE->contains(epi_SURFACE_GRAPH)) return false;
        const ebs_ObjectRef& slot = dcrPtrE->slotSet().objectRef(epi_SURFACE_GRAPH);
        if (slot.empty() || !slot.ptr()->pid().is(egp_classIdArrG[0x00E])) return false;
        return nodePosition(*dcrPtrE, epi_SURFACE_GRAPH, nodeIdA, xPtrA, yPtrA, zPtrA);
      });
}

bool vtk_DCR::getPoseMatrix(float* xxA, float* xyA, float* xzA, float* yxA, float* yyA,
                            float* yzA, float* zxA, float* zyA, float* zzA) const {
  return vtk_convertErrors(
      vtk_INTERNAL,
      "bool vtk_DCR::getPoseMatrix( float* xxA, float* xyA, float* xzA, float* yxA, float* yyA, "
      "float* yzA, foat* zxA, float* zyA, float* zzA ) const",
      [&] {
        if (!dcrPtrE->contains(epi_MAIN_SPATIAL_GRAPH)) return false;
        // The principal matrix is taken by value, so normalize works on this local copy and leaves
        // the graph unchanged. The nine outputs are filled row by row: xxA to xzA come from row 1,
        // and zxA to zzA from row 3.
        ets_Float3DMat pose = dcrPtrE->spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMat();
        pose.normalize();
        store(xxA, pose.a11E);
        store(xyA, pose.a12E);
        store(xzA, pose.a13E);
        store(yxA, pose.a21E);
        store(yyA, pose.a22E);
        store(yzA, pose.a23E);
        store(zxA, pose.a31E);
        store(zyA, pose.a32E);
        store(zzA, pose.a33E);
        return true;
      });
}

int32 vtk_DCR::trackID() const {
  // This reader and the two below forward the carrier's value unchanged, with only errors
  // translated by vtk_convertErrors.
  return vtk_convertErrors(vtk_PLAIN, "int32 vtk_DCR::trackID() const",
                           [&] { return dcrPtrE->trackID(); });
}

int32 vtk_DCR::imageID() const {
  return vtk_convertErrors(vtk_PLAIN, "int32 vtk_DCR::imageID() const",
                           [&] { return dcrPtrE->imageID(); });
}

int32 vtk_DCR::imageNr() const {
  return vtk_convertErrors(vtk_PLAIN, "int32 vtk_DCR::imageNr() const",
                           [&] { return dcrPtrE->imageNr(); });
}

void vtk_DCR::getImageTag(char* stringBufA, int32 bufLengthA) const {
  vtk_convertErrors(
      vtk_PLAIN, "void vtk_DCR::getImageTag( char* stringBufA, int32 bufLengthA ) const", [&] {
        const ebs_String& tag = dcrPtrE->imageTag();
        // A bufLengthA of zero or less copies nothing. Otherwise strncpy copies at most bufLengthA
        // bytes: a 3-character tag with bufLengthA = 8 writes the three characters followed by
        // five zero bytes.
        if (bufLengthA > 0) strncpy(stringBufA, tag.cStr(), static_cast<size_t>(bufLengthA));
      });
}

void vtk_DCR::getBoundingBox(float& xMinA, float& yMinA, float& xMaxA, float& yMaxA) const {
  static const char kSignature[] =
      "void vtk_DCR::boundingBox( float& xMinA, float& yMinA, float& xMaxA, float& yMaxA ) const";
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    // Both bounding-box overloads throw when the bounding-box slot is absent. This one assigns all
    // four references, while the pointer overload below skips null pointers.
    if (!dcrPtrE->contains(epi_TOOLKIT_BOUNDING_BOX)) {
      throw vtk_Error("%s:\nNo bounding box information available in data carrier.", kSignature);
    }
    const ets_FloatRect& box = dcrPtrE->boundingBox();
    xMinA = box.vecMinE.xE;
    yMinA = box.vecMinE.yE;
    xMaxA = box.vecMaxE.xE;
    yMaxA = box.vecMaxE.yE;
  });
}

void vtk_DCR::getBoundingBox(float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA,
                             float* yMaxPtrA) const {
  static const char kSignature[] =
      "void vtk_DCR::getBoundingBox( float* xMinPtrA, float* yMinPtrA, float* xMaxPtrA, float* "
      "yMaxPtrA ) const";
  vtk_convertErrors(vtk_PLAIN, kSignature, [&] {
    if (!dcrPtrE->contains(epi_TOOLKIT_BOUNDING_BOX)) {
      throw vtk_Error("%s:\nNo bounding box information available in data carrier.", kSignature);
    }
    const ets_FloatRect& box = dcrPtrE->boundingBox();
    store(xMinPtrA, box.vecMinE.xE);
    store(yMinPtrA, box.vecMinE.yE);
    store(xMaxPtrA, box.vecMaxE.xE);
    store(yMaxPtrA, box.vecMaxE.yE);
  });
}

double vtk_DCR::acquisitionTime() const {
  return vtk_convertErrors(vtk_PLAIN, "double vtk_DCR::acquisitionTime() const",
                           [&] { return dcrPtrE->acquisitionTime(); });
}

float vtk_DCR::confidence() const {
  return vtk_convertErrors(vtk_PLAIN, "float vtk_DCR::confidence() const",
                           [&] { return dcrPtrE->confidence(); });
}

float vtk_DCR::classConfidence(vtk_ObjectClassType classTypeA) const {
  // classTypeA is passed straight through to the carrier's own lookup.
  return vtk_convertErrors(
      vtk_PLAIN, "float vtk_DCR::classConfidence( vtk_ObjectClassType classTypeA ) const",
      [&] { return dcrPtrE->classConfidence(classTypeA); });
}

// Returns the carrier's ready flag directly, without going through vtk_convertErrors.
bool vtk_DCR::approved() const { return dcrPtrE->ready(); }

float vtk_DCR::age() const {
  static const char kSignature[] = "float vtk_DCR::age() const";
  return vtk_convertErrors(vtk_TRAILING_NEWLINE, kSignature, [&] {
    if (!dcrPtrE->contains(epi_AGE)) {
      throw vtk_Error("%s:\nData Carrier does not contain an age value.\n", kSignature);
    }
    // The age slot holds a generic object. The dynamic_cast separates a present slot of another
    // class from a missing one, so each case gets its own message.
    const ebs_FloatObj* age = dynamic_cast<const ebs_FloatObj*>(&dcrPtrE->object(epi_AGE));
    if (age == nullptr) {
      throw vtk_Error("%s:\nInvalid age object in data carrier.\n", kSignature);
    }
    return age->value();
  });
}

bool vtk_DCR::getPoseAngles(float* tiltPtrA, float* panPtrA, float* rollPtrA) const {
  return vtk_convertErrors(
      vtk_INTERNAL,
      "bool vtk_DCR::getPoseAngles( float* tiltPtrA, float* panPtrA, float* rollPtrA ) const",
      [&] {
        // Stored angles in epi_POSE_INFO take precedence over the graph. An array with fewer than
        // three values returns false and does not fall back to the graph.
        if (dcrPtrE->contains(epi_POSE_INFO)) {
          ebs_FloatArr angles(dcrPtrE->object(epi_POSE_INFO));
          if (angles.size() < 3) return false;
          store(tiltPtrA, angles[0]);
          store(panPtrA, angles[1]);
          store(rollPtrA, angles[2]);
          return true;
        }
        if (!dcrPtrE->contains(epi_MAIN_SPATIAL_GRAPH)) return false;
        // Without stored angles, they are derived from the main graph's principal matrix under
        // vde_EULER_CONVENTION_1. Its x, y and z components become tilt, pan and roll.
        ets_Float3DVec angles =
            vde_poseVec(dcrPtrE->spatialGraph(epi_MAIN_SPATIAL_GRAPH).principalMat(),
                        vde_EULER_CONVENTION_1);
        store(tiltPtrA, angles.xE);
        store(panPtrA, angles.yE);
        store(rollPtrA, angles.zE);
        return true;
      });
}

bool vtk_DCR::getLightInfo(float* xA, float* yA, float* zA, float* ambientA) const {
  static const char kSignature[] =
      "bool vtk_DCR::getLightInfo( float* xA, float* yA, float* zA, float* ambientA ) const";
  return vtk_convertErrors(vtk_INTERNAL, kSignature, [&] {
    // A missing light slot is a plain false, but a slot with fewer than four values is an error.
    // Values 0 to 2 go to xA, yA and zA, and value 3 goes to ambientA.
    if (!dcrPtrE->contains(epi_LIGHT_INFO)) return false;
    ets_FloatVec light(dcrPtrE->object(epi_LIGHT_INFO));
    if (light.size() < 4) throw vtk_Error("%s:\nLight info is invalid\n", kSignature);
    store(xA, light[0]);
    store(yA, light[1]);
    store(zA, light[2]);
    store(ambientA, light[3]);
    return true;
  });
}
