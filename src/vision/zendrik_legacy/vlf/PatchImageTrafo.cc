/*
 * Warps a face image into a patch of a fixed size, aligned to a reference graph, and can also map
 * the face graph into patch coordinates. process checks everything that can refuse before touching
 * the output. It may mirror the face graph's ids when pan must stay positive. It then takes the
 * reference prepared by reference() and keeps only the nodes it shares with the face. Next it
 * estimates depth rotation and scale, and uses one of three warps: a single filter warp, a
 * two-stage warp through an intermediate image at double size, or a direct radial basis warp. The
 * prepared reference, the scratch buffer, the intermediate image and the equaliser are kept on the
 * object between calls. write and read store the settings as versioned records, and older binary
 * layouts are read by version.
 */
#include "vision/zendrik_legacy/vlf/PatchImageTrafo.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/NodeSnapshot.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vde/LocalDetectors.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/IdMap.h"

namespace {

// The largest patch side accepted.
constexpr int32 kMaxPatchSide = 4096;

// The class id used to check that the node id map holds an integer array.
const ebs_ClassId& intArrRow() { return ebs_IntArr().pid(); }

// This version is written with every record. read accepts older binary layouts and reads the
// fields added in versions 102 to 105 only when the record is new enough.
constexpr int32 kPatchTrafoVersion = 105;
constexpr uint32 kAllBits = 0xFFFFFFFFu;
constexpr float kScaleThreshold = 3.0f;

// Error prefixes, so that each refusal names the function that threw it.
const char kTrafoProcess[] =
    "void vlf_PatchImageTrafo::process( const eim_Image& inImageA, const egp_SpatialGraph& "
    "inGraphA, eim_Image& outImageA, egp_SpatialGraph* outGraphPtrA ) const";
const char kFlipGraph[] = "void vlf_PatchImageTrafo::flipGraph( egp_SpatialGraph& graphA ) const";

// A bit field with every bit set, so graph operations given it act on every node.
ebs_BitField all() { return ebs_BitField(kAllBits); }

// The transform's normalised linear part as a 3D matrix and its scale
// factor k (1 / sqrt(det), or 1 for a determinant not above 0).
ets_Float3DMat normalisedLinearPart(const ets_Float2DMat& matA, float& kA) {
  // A determinant of 4 gives k = 0.5, so the scaled matrix has determinant 1. Non-positive
  // determinants leave the matrix unscaled.
  float det = matA.det();
  kA = det > 0 ? 1.0f / sqrtf(det) : 1.0f;
  return ets_Float3DMat(matA.a11E * kA, matA.a12E * kA, 0, matA.a21E * kA, matA.a22E * kA, 0, 0,
                        0, 1);
}

// dstA = srcA with (x, y) by mapA, z times k and the principal matrix turned
// by the normalised linear part of linearA.
void mapGraph(const egp_SpatialGraph& srcA, const ets_VectorMap2D& mapA,
              const ets_Float2DMat& linearA, egp_SpatialGraph& dstA) {
  // The work is done on a copy so that srcA and dstA can be the same graph, as they are when the
  // output graph is mapped a second time.
  egp_SpatialGraph result(srcA);
  float k = 1;
  ets_Float3DMat turn = normalisedLinearPart(linearA, k);
  result.principalMat(turn * srcA.principalMat());
  for (int32 i = 0; i < result.numberOfNodes(); ++i) {
    ets_Float3DVec& position = result.position(i);
    ets_Float2DVec mapped = mapA * ets_Float2DVec(position.xE, position.yE);
    // Only x and y go through the map, while depth is scaled by the same k that normalised the
    // linear part.
    position = ets_Float3DVec(mapped.xE, mapped.yE, position.zE * k);
  }
  dstA = result;
}

bool sameBits(const float* aA, const float* bA, size_t countA) {
  // The floats are compared bit for bit, so equal NaNs count as equal and 0 differs from -0.
  return std::memcmp(aA, bA, countA * sizeof(float)) == 0;
}

}  // namespace

// The reference graph centred on its nodes' mean, scaled so that the two
// reference nodes lie the reference distance apart and turned by the pose,
// as process() has always prepared it for each face, with what it was
// prepared from (whose ids it keeps).
class vlf_PatchImageTrafo::Reference {
 public:
  Reference(const egp_SpatialGraph& graphA, const vde_RefDistance& distanceA,
            const ets_Float3DVec& poseA, const char* functionA)
      : sourceE(graphA),
        id1E(distanceA.id1E),
        id2E(distanceA.id2E),
        valueE(distanceA.valueE),
        poseE(poseA) {
    // The graph is centred on the mean of all its nodes before the two reference nodes are
    // measured.
    egp_SpatialGraph reference(graphA);
    reference.move(ets_Float3DVec(0, 0, 0) - reference.center(all()), all());
    const float distance = distanceA.distance3D(reference);
    // The negated test also catches a NaN distance, not only zero.
    if (!(distance > 0)) {
      throw ert_Error(
          "%s:\nreference nodes %i and %i are missing from the ref graph or at one place",
          functionA, distanceA.id1E, distanceA.id2E);
    }
    // For example, reference nodes 0.5 apart with a value of 1 give a factor of 2, about the
    // centre.
    reference.scale(distanceA.valueE / distance, ets_Float3DVec(0, 0, 0), all());
    // A zero pose leaves the orientation as it is.
    if (poseA.norm2() > 0) reference.transform(vde_poseMat(poseA, vde_EULER_CONVENTION_1), all());
    // Positions are stored in the source graph's node order, which is the order part() indexes
    // them by.
    positionsE.size(reference.numberOfNodes(), false);
    for (int32 i = 0; i < reference.numberOfNodes(); ++i) positionsE[i] = reference.position(i);
  }

  bool preparedFrom(const egp_SpatialGraph& graphA, const vde_RefDistance& distanceA,
                    const ets_Float3DVec& poseA) const {
    // The distance value and pose are compared as raw bits, so any change to them at all causes
    // the reference to be prepared again.
    const float value[] = {valueE, poseE.xE, poseE.yE, poseE.zE};
    const float given[] = {distanceA.valueE, poseA.xE, poseA.yE, poseA.zE};
    return id1E == distanceA.id1E && id2E == distanceA.id2E && sameBits(value, given, 4) &&
           sourceE.matches(graphA);
  }

  const egp_IdIndex& ids() const { return sourceE.ids(); }

  // The prepared nodes at the positions that the two arrays name, as a graph
  // of their own, with the arrays renumbered onto it: the few nodes that a
  // face shares with the reference stand for the whole reference in the
  // moves and fits of that face, which act node by node.
  egp_SpatialGraph part(ebs_IntArr& aA, ebs_IntArr& bA) const {
    // The marks are sized lazily and reset to -1 whenever the number of nodes changes. Every
    // position in the two arrays must index a node of the prepared graph.
    if (partOfE.size() != static_cast<size_t>(positionsE.size())) {
      partOfE.assign(static_cast<size_t>(positionsE.size()), -1);
    }
    egp_SpatialGraph result;
    std::vector<int32> taken;
    // The marks are cleared however the call ends.
    struct Unmark {
      std::vector<int32>& marksA;
      const std::vector<int32>& takenA;
      ~Unmark() {
        for (int32 position : takenA) marksA[static_cast<size_t>(position)] = -1;
      }
    } unmark{partOfE, taken};
    // Both arrays share one renumbering, so a position they both name becomes a single node. For
    // example, a = (3, 7) and b = (7) give a graph of two nodes, with a = (0, 1) and b = (1).
    for (ebs_IntArr* arr : {&aA, &bA}) {
      for (int32 k = 0; k < arr->size(); ++k) {
        int32& position = (*arr)[k];
        int32& renumbered = partOfE[static_cast<size_t>(position)];
        if (renumbered < 0) {
          renumbered = result.numberOfNodes();
          taken.push_back(position);
          egp_SpatialNode& node = result.addNode();
          node.id(sourceE.id(position));
          node.groupBF() = sourceE.bits(position);
          node.position(positionsE[position]);
        }
        position = renumbered;
      }
    }
    return result;
  }

 private:
  egp_NodeSnapshot sourceE;
  int32 id1E;
  int32 id2E;
  float valueE;
  ets_Float3DVec poseE;
  ert_TmplArr<ets_Float3DVec> positionsE;
  // Where part() put each node, -1 between calls.
  mutable std::vector<int32> partOfE;
};

// A width or height of -1 means that process takes it from the output image. The reference
// distance defaults to ids 0 and 1 with value 0.
vlf_PatchImageTrafo::vlf_PatchImageTrafo()
    : enforcePositivePanE(false),
      depthFitE(true),
      fullWarpE(false),
      widthE(-1),
      heightE(-1),
      refDistanceE(0, 1, 0),
      offsetE(0, 0),
      histEqualizationE(false),
      filterWarpCoordAdjustE(false) {}

// The copy starts from the defaults and then assigns, so it starts with no prepared reference.
vlf_PatchImageTrafo::vlf_PatchImageTrafo(const vlf_PatchImageTrafo& trafoA)
    : vlf_PatchImageTrafo() {
  *this = trafoA;
}

vlf_PatchImageTrafo::~vlf_PatchImageTrafo() {}

vlf_PatchImageTrafo::vlf_PatchImageTrafo(const ebs_Object& objectA) : vlf_PatchImageTrafo() {
  *this = objectA;
}

vlf_PatchImageTrafo::vlf_PatchImageTrafo(const ebs_ObjectRef& refGraphA, bool fullWarpA,
                                         int widthA, int heightA,
                                         const vde_RefDistance& refDistanceA,
                                         const ets_Float2DVec& offsetA)
    : vlf_PatchImageTrafo() {
  refGraphE = refGraphA;
  fullWarpE = fullWarpA;
  widthE = widthA;
  heightE = heightA;
  refDistanceE = refDistanceA;
  offsetE = offsetA;
}

ebs_Object& vlf_PatchImageTrafo::operator=(const ebs_Object& objectA) {
  // Assignment goes through the class row, so an object of another class is refused.
  return ebs_assignAs<vlf_PatchImageTrafo>(
      *this, objectA, vlf_patchTrafoRow(),
      "ebs_Object& vlf_PatchImageTrafo::operator=( const ebs_Object& objectA ) ");
}

vde_ImageTrafo& vlf_PatchImageTrafo::operator=(const vde_ImageTrafo& trafoA) {
  operator=(static_cast<const ebs_Object&>(trafoA));
  return *this;
}

vlf_PatchImageTrafo& vlf_PatchImageTrafo::operator=(const vlf_PatchImageTrafo& trafoA) {
  if (this == &trafoA) return *this;
  // The prepared reference is dropped rather than copied, so the next process prepares it again
  // from the copied settings. The scratch buffer, the intermediate image and the equaliser are
  // left alone.
  referenceE.reset();
  refGraphE = trafoA.refGraphE;
  poseVecE = trafoA.poseVecE;
  nodeIdMapE = trafoA.nodeIdMapE;
  enforcePositivePanE = trafoA.enforcePositivePanE;
  depthFitE = trafoA.depthFitE;
  fullWarpE = trafoA.fullWarpE;
  widthE = trafoA.widthE;
  heightE = trafoA.heightE;
  refDistanceE = trafoA.refDistanceE;
  offsetE = trafoA.offsetE;
  histEqualizationE = trafoA.histEqualizationE;
  filterWarpCoordAdjustE = trafoA.filterWarpCoordAdjustE;
  return *this;
}

const ebs_ClassId& vlf_PatchImageTrafo::pid() const { return vlf_patchTrafoRow(); }

esm_OutStream& vlf_PatchImageTrafo::write(esm_OutStream& outA) const {
  // The fields are written in the same order in which read() expects them.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPatchTrafoVersion, true);
  ebs_writeField(outA, "ref graph =            ", refGraphE);
  ebs_writeField(outA, "pose vec =             ", poseVecE);
  ebs_writeField(outA, "node id map =          ", nodeIdMapE);
  ebs_writeField(outA, "enforce positive pan = ", enforcePositivePanE);
  ebs_writeField(outA, "depth fit =            ", depthFitE);
  ebs_writeField(outA, "full warp =            ", fullWarpE);
  ebs_writeField(outA, "width =                ", widthE);
  ebs_writeField(outA, "height =               ", heightE);
  ebs_writeField(outA, "ref distance =         ", refDistanceE);
  ebs_writeField(outA, "offset =               ", offsetE);
  ebs_writeField(outA, "hist equalization =    ", histEqualizationE);
  ebs_writeField(outA, "filter warp coord adjust = ", filterWarpCoordAdjustE);
  return outA;
}

esm_InStream& vlf_PatchImageTrafo::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // Reading keeps any prepared reference, and reference() checks it against the graph, the
  // distance and the pose before using it.
  int32 version = ebs_version(inA, pid(), kPatchTrafoVersion, true);
  const bool text = inA.ascii();
  ebs_readField(inA, "ref graph =", refGraphE);
  // Text records read these fields as named blocks. Binary records contain each field only from
  // the version that added it.
  if (text) {
    ebs_readBlockField(inA, "pose vec", poseVecE);
    ebs_readBlockField(inA, "node id map", nodeIdMapE);
    ebs_readBlockField(inA, "enforce positive pan", enforcePositivePanE);
    ebs_readBlockField(inA, "depth fit", depthFitE);
  } else {
    if (version >= 104) poseVecE.read(inA);
    if (version >= 103) {
      nodeIdMapE.read(inA);
      inA.read(enforcePositivePanE);
    }
    if (version >= 102) inA.read(depthFitE);
  }
  ebs_readField(inA, "full warp =", fullWarpE);
  if (text) {
    ebs_readBlockField(inA, "width", widthE);
    ebs_readBlockField(inA, "height", heightE);
  } else {
    inA.read(widthE);
    inA.read(heightE);
  }
  // Records up to version 100 store only the distance value, so the ids are set to 0 and 1.
  if (version <= 100) {
    float value = 0;
    ebs_readField(inA, "ref distance =", value);
    refDistanceE.init(0, 1, value);
  } else {
    ebs_readField(inA, "ref distance =", refDistanceE);
  }
  ebs_readField(inA, "offset =", offsetE);
  if (text) {
    ebs_readBlockField(inA, "hist equalization", histEqualizationE);
    ebs_readBlockField(inA, "filter warp coord adjust", filterWarpCoordAdjustE);
  } else {
    inA.read(histEqualizationE);
    if (version >= 105) inA.read(filterWarpCoordAdjustE);
  }
  vde_settleNodeIdMap(inA, nodeIdMapE, &vlf_leftRightIdMap);
  return inA;
}

bool vlf_PatchImageTrafo::supports(const ebs_ClassId& inClassA, const ebs_ClassId& outClassA,
                                   bool) const {
  const ebs_ClassId& byteImage = eim_ByteImage().pid();
  return inClassA.is(byteImage) && outClassA.is(byteImage);
}

void vlf_PatchImageTrafo::process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
                                  eim_Image& outImageA) const {
  process(inImageA, inGraphA, outImageA, nullptr);
}

void vlf_PatchImageTrafo::process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
                                  eim_Image& outImageA, egp_SpatialGraph& outGraphA) const {
  process(inImageA, inGraphA, outImageA, &outGraphA);
}

const vlf_PatchImageTrafo::Reference& vlf_PatchImageTrafo::reference(const char* functionA) const {
  // This needs a spatial graph as the reference graph. process checks the type first, because
  // dynamic_cast on a reference throws std::bad_cast for any other type.
  const egp_SpatialGraph& graph = dynamic_cast<const egp_SpatialGraph&>(*refGraphE.ptr());
  if (referenceE == nullptr || !referenceE->preparedFrom(graph, refDistanceE, poseVecE)) {
    // The stale reference is cleared before the new one is built, so a constructor that throws
    // leaves no reference rather than the old one.
    referenceE.reset();
    referenceE = std::make_unique<const Reference>(graph, refDistanceE, poseVecE, functionA);
  }
  return *referenceE;
}

const ebs_IntArr& vlf_PatchImageTrafo::pairTable(const char* functionA) const {
  // Both mirroring paths need the left and right pair table and refuse when it is empty or not an
  // integer array.
  if (nodeIdMapE.empty()) throw ert_Error("%s:\nnodeIdMapE not set", functionA);
  const ebs_IntArr* pairs = ebs_objectAs<ebs_IntArr>(*nodeIdMapE.ptr(), intArrRow());
  if (pairs == nullptr) throw ert_Error("%s:\ninvalid node id map", functionA);
  return *pairs;
}

void vlf_PatchImageTrafo::flipGraph(egp_SpatialGraph& graphA) const {
  vde_mirrorGraphIds(pairTable(kFlipGraph), graphA, kFlipGraph);
}

void vlf_PatchImageTrafo::transform3D(const egp_SpatialGraph& srcA, const ets_Float2DAlt& altA,
                                      egp_SpatialGraph& dstA) const {
  mapGraph(srcA, altA, altA.matE, dstA);
}

void vlf_PatchImageTrafo::transform3D(const egp_SpatialGraph& srcA, const ege_RBFMap2D& mapA,
                                      egp_SpatialGraph& dstA) const {
  mapGraph(srcA, mapA, mapA.alt().matE, dstA);
}

void vlf_PatchImageTrafo::process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
                                  eim_Image& outImageA, egp_SpatialGraph* outGraphPtrA) const {
  // Everything that can refuse is checked before the output is touched.
  const int32 width = widthE == -1 ? outImageA.width() : widthE;
  const int32 height = heightE == -1 ? outImageA.height() : heightE;
  if (width <= 0 || height <= 0 || width > kMaxPatchSide || height > kMaxPatchSide) {
    throw ert_Error("%s:\npatch size %i x %i is outside 1 to %i pixels a side", kTrafoProcess,
                    width, height, kMaxPatchSide);
  }
  egp_SpatialGraph mirrored;
  const egp_SpatialGraph* graph = &inGraphA;
  // Only a face with negative pan is mirrored, and the copy is mirrored rather than the caller's
  // graph.
  if (enforcePositivePanE &&
      vde_poseVec(inGraphA.principalMat(), vde_EULER_CONVENTION_1).yE < 0) {
    mirrored = inGraphA;
    vde_mirrorGraphIds(pairTable(kTrafoProcess), mirrored, kTrafoProcess);
    graph = &mirrored;
  }
  const ebs_ClassId& byteImage = eim_ByteImage().pid();
  const ebs_ClassId& uvImage = eim_UVByteImage().pid();
  const bool bytes = inImageA.pid().is(byteImage) && outImageA.pid().is(byteImage);
  // The UV byte path is chosen only when the byte path is not.
  const bool chroma = !bytes && inImageA.pid().is(uvImage) && outImageA.pid().is(uvImage);
  if (!bytes && !chroma) {
    throw ert_Error("%s:\ncombination in-image (%s) and out-image (%s) is not yet supported",
                    kTrafoProcess, inImageA.pid().name(), outImageA.pid().name());
  }
  if (chroma && fullWarpE) {
    throw ert_Error(
        "%s:\nfullWarpE = true on combination in-image (%s) and out-image (%s) is not yet "
        "supported",
        kTrafoProcess, inImageA.pid().name(), outImageA.pid().name());
  }
  if (refGraphE.empty() || !refGraphE.ptr()->pid().is(vlf_graphRow())) {
    throw ert_Error("%s:\nref graph missing or not a egp_SpatialGraph", kTrafoProcess);
  }
  const Reference& prepared = reference(kTrafoProcess);
  // Reference to face and face to reference, renumbered onto the part of
  // the reference that they use.
  const egp_IdIndex faceIds(*graph);
  // These index arrays pair reference nodes with face nodes in both directions, and part() then
  // renumbers them onto the small graph of shared nodes.
  egp_SharedIds toFace(prepared.ids(), faceIds);
  egp_SharedIds fromFace(faceIds, prepared.ids());
  egp_SpatialGraph reference = prepared.part(toFace.index1E, fromFace.index2E);
  // The patch centre moved by the offset: a 32 x 32 patch with offset (0, 2) gives (16, 18).
  const ets_Float2DVec centre(static_cast<float>(width) * 0.5f + offsetE.xE,
                              static_cast<float>(height) * 0.5f + offsetE.yE);

  ets_Float3DMat depth(1, 0, 0, 0, 1, 0, 0, 0, 1);
  float scale = 0;
  if (depthFitE) {
    // The scale is taken from the norm of the first row of the rigid 3D fit. The rotation is then
    // divided by it and rebuilt with its third pose angle set to 0.
    ets_Float3DMat fitted = egp_rigidAlt2DFit(reference, *graph, toFace).matE;
    scale = static_cast<float>(sqrt(static_cast<double>(fitted.a11E) * fitted.a11E +
                                    static_cast<double>(fitted.a12E) * fitted.a12E +
                                    static_cast<double>(fitted.a13E) * fitted.a13E));
    if (scale > 0) fitted *= 1.0f / scale;
    ets_Float3DVec angles = vde_poseVec(fitted, vde_EULER_CONVENTION_1);
    angles.zE = 0;
    depth = vde_poseMat(angles, vde_EULER_CONVENTION_1);
  } else {
    // Without a depth fit, the scale is the square root of the 2D alignment's determinant, and 0
    // when that determinant is not above 0.
    float det = egp_float2DAlt(reference, *graph, toFace, ets_RIGID_MIRROR).matE.det();
    scale = det > 0 ? sqrtf(det) : 0.0f;
  }

  // The branch depends on the data: UV byte images or no full warp use a single filter warp. A
  // full warp whose scale is above 2, such as 3, goes through a double-size image first, and any
  // other full warp uses the radial basis map directly.
  if (chroma || !fullWarpE) {
    reference.transform(depth, ets_Float3DVec(0, 0, 0), all());
    reference.moveXY(centre, all());
    ets_Float2DAlt toPatch = egp_float2DAlt(*graph, reference, fromFace, ets_RIGID_MIRROR);
    if (chroma) {
      eim_filterWarp(dynamic_cast<eim_UVByteImage&>(outImageA),
                     dynamic_cast<const eim_UVByteImage&>(inImageA), toPatch, width, height,
                     scratchE, kScaleThreshold, true, filterWarpCoordAdjustE);
    } else {
      eim_filterWarp(dynamic_cast<eim_ByteImage&>(outImageA),
                     dynamic_cast<const eim_ByteImage&>(inImageA), toPatch, width, height,
                     scratchE, kScaleThreshold, true, filterWarpCoordAdjustE);
    }
    if (outGraphPtrA != nullptr) transform3D(*graph, toPatch, *outGraphPtrA);
  } else if (scale > 2) {
    // The reference is rotated, doubled and centred on twice the patch centre, so the first warp
    // fills an intermediate image of 2 x width by 2 x height.
    egp_SpatialGraph doubled(reference);
    doubled.transform(depth, ets_Float3DVec(0, 0, 0), all());
    doubled.scale(2, ets_Float3DVec(0, 0, 0), all());
    doubled.moveXY(ets_Float2DVec(2 * centre.xE, 2 * centre.yE), all());
    ets_Float2DAlt toIntermediate = egp_float2DAlt(*graph, doubled, fromFace, ets_RIGID_MIRROR);
    // The intermediate image is kept between calls and replaced only when it is missing or not a
    // byte image.
    if (intermediateE.empty() || !intermediateE.ptr()->pid().is(byteImage)) {
      intermediateE = eim_ByteImage();
    }
    eim_ByteImage& intermediate = dynamic_cast<eim_ByteImage&>(*intermediateE.ptr());
    eim_filterWarp(intermediate, dynamic_cast<const eim_ByteImage&>(inImageA), toIntermediate,
                   2 * width, 2 * height, scratchE, kScaleThreshold, true,
                   filterWarpCoordAdjustE);
    if (outGraphPtrA != nullptr) transform3D(*graph, toIntermediate, *outGraphPtrA);
    // This graph is reused to hold the face graph in intermediate coordinates, and the second warp
    // is fitted to those positions.
    doubled = *graph;
    doubled.transformXY(toIntermediate, all());
    reference.moveXY(centre, all());
    ege_RBFMap2D patchToIntermediate =
        egp_rbfMap2D(reference, doubled, toFace, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    dynamic_cast<eim_ByteImage&>(outImageA).warpInverse(intermediate, patchToIntermediate, width,
                                                       height);
    if (outGraphPtrA != nullptr) {
      // The output graph, already in intermediate coordinates, is mapped again onto the patch.
      // This works because mapGraph copies its source first.
      transform3D(*outGraphPtrA,
                  egp_rbfMap2D(doubled, reference, fromFace, ets_RIGID_MIRROR, ege_RBF_LINEAR),
                  *outGraphPtrA);
    }
  } else {
    reference.moveXY(centre, all());
    // This map goes from the patch reference to the face graph, which is the direction that
    // warpInverse samples in.
    ege_RBFMap2D patchToInput =
        egp_rbfMap2D(reference, *graph, toFace, ets_RIGID_MIRROR, ege_RBF_LINEAR);
    dynamic_cast<eim_ByteImage&>(outImageA).warpInverse(inImageA, patchToInput, width, height);
    if (outGraphPtrA != nullptr) {
      transform3D(*graph,
                  egp_rbfMap2D(*graph, reference, fromFace, ets_RIGID_MIRROR, ege_RBF_LINEAR),
                  *outGraphPtrA);
    }
  }
  // Equalisation runs in place, after whichever warp has filled the output.
  if (histEqualizationE) equaliserE.equalize(outImageA, outImageA);
}
