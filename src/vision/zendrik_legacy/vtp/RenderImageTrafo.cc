/*
 * Record handling and the rendering pipeline of vtp_RenderImageTrafo. Copying goes through the
 * typed assignment, which copies the base and every field. read parses into a copy and assigns it
 * only after the mesh and renderer references pass their class checks. process first builds a
 * textured vtp_Model from the reference mesh warped onto the input graph. It then turns, scales
 * and moves the model into the output frame, picks a mirrored renderer copy when a limit is
 * exceeded, renders, and derives the output graph from the model.
 */
#include "vision/zendrik_legacy/vtp/RenderImageTrafo.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/BlockRecord.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/Image.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vtp/ClassRegistry.h"
#include "vision/zendrik_legacy/vtp/Model.h"
#include "vision/zendrik_legacy/vtp/Renderer.h"

namespace {

// This class's registry row, used as its pid and in assignment checks.
const ebs_ClassId& trafoRow() { return vtp_classIdArrG[7]; }

// Written by write and passed to the version check by read.
constexpr int32 kTrafoVersion = 100;

// Refuses a reference that holds an object of another class than rowA.
template <class T>
void requireHeld(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* whatA) {
  // An empty reference passes; only a held object of the wrong class is refused, with the held
  // class's name in the message.
  if (!refA.empty() && ebs_objectAs<T>(*refA.ptr(), rowA) == nullptr) {
    throw ert_Error("%s:\nthe %s reference holds '%s', not a %s",
                    "esm_InStream& vtp_RenderImageTrafo::read( esm_InStream& inA )", whatA,
                    refA.ptr()->pid().name(), rowA.name());
  }
}

}  // namespace

void vtp_RenderImageTrafo::rawInit() {
  warpTargetMeshE = true;
  widthE = 0;
  heightE = 0;
  // A negative limit leaves mirroring off, since process only tests limits above 0.
  mirrorLightLimitE = -1.0f;
  mirrorPanLimitE = -1.0f;
}

// The base is copied first; then the fields get their defaults before the full assignment copies
// them all, the base part again included.
vtp_RenderImageTrafo::vtp_RenderImageTrafo(const vtp_RenderImageTrafo& trafoA)
    : ert_RefCounter(), vde_ImageTrafo(trafoA) {
  rawInit();
  *this = trafoA;
}

vtp_RenderImageTrafo::vtp_RenderImageTrafo(const ebs_Object& objectA) : vtp_RenderImageTrafo() {
  *this = objectA;
}

ebs_Object& vtp_RenderImageTrafo::operator=(const ebs_Object& objectA) {
  // ebs_assignAs receives this class's row and the signature that heads its error.
  return ebs_assignAs(*this, objectA, trafoRow(),
                      "ebs_Object& vtp_RenderImageTrafo::operator=( const ebs_Object& objectA ) ");
}

vde_ImageTrafo& vtp_RenderImageTrafo::operator=(const vde_ImageTrafo& trafoA) {
  // Forwards to the ebs_Object overload, so the class row is checked there too.
  operator=(static_cast<const ebs_Object&>(trafoA));
  return *this;
}

vtp_RenderImageTrafo& vtp_RenderImageTrafo::operator=(const vtp_RenderImageTrafo& trafoA) {
  if (this == &trafoA) return *this;
  vde_ImageTrafo::operator=(static_cast<const vde_ImageTrafo&>(trafoA));
  refMeshE = trafoA.refMeshE;
  targetMeshE = trafoA.targetMeshE;
  warpTargetMeshE = trafoA.warpTargetMeshE;
  targetDistanceE = trafoA.targetDistanceE;
  targetPoseE = trafoA.targetPoseE;
  targetOffsetE = trafoA.targetOffsetE;
  widthE = trafoA.widthE;
  heightE = trafoA.heightE;
  rendererE = trafoA.rendererE;
  mirrorLightLimitE = trafoA.mirrorLightLimitE;
  mirrorPanLimitE = trafoA.mirrorPanLimitE;
  return *this;
}

const ebs_ClassId& vtp_RenderImageTrafo::pid() const { return trafoRow(); }

esm_OutStream& vtp_RenderImageTrafo::write(esm_OutStream& outA) const {
  // Base part first, then the version, then one block whose field order is the order the binary
  // read expects.
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kTrafoVersion, true);
  ebs_beginBlock(outA);
  ebs_writeField(outA, "ref mesh =           ", refMeshE);
  ebs_writeField(outA, "target mesh =        ", targetMeshE);
  ebs_writeField(outA, "warp target mesh =   ", warpTargetMeshE);
  ebs_writeField(outA, "target distance =    ", targetDistanceE);
  ebs_writeField(outA, "target pose =        ", targetPoseE);
  ebs_writeField(outA, "target offset =      ", targetOffsetE);
  ebs_writeField(outA, "width =              ", widthE);
  ebs_writeField(outA, "height =             ", heightE);
  ebs_writeField(outA, "renderer =           ", rendererE);
  ebs_writeField(outA, "mirror light limit = ", mirrorLightLimitE);
  ebs_writeField(outA, "mirror pan limit =   ", mirrorPanLimitE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vtp_RenderImageTrafo::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kTrafoVersion, true);
  // Fields are read into a copy, so a throw from a field or from the class checks below leaves
  // *this unchanged.
  vtp_RenderImageTrafo next(*this);
  if (inA.ascii()) {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "ref mesh", next.refMeshE);
      ebs_readBlockField(inA, "target mesh", next.targetMeshE);
      ebs_readBlockField(inA, "warp target mesh", next.warpTargetMeshE);
      ebs_readBlockField(inA, "target distance", next.targetDistanceE);
      ebs_readBlockField(inA, "target pose", next.targetPoseE);
      ebs_readBlockField(inA, "target offset", next.targetOffsetE);
      ebs_readBlockField(inA, "width", next.widthE);
      ebs_readBlockField(inA, "height", next.heightE);
      ebs_readBlockField(inA, "renderer", next.rendererE);
      ebs_readBlockField(inA, "mirror light limit", next.mirrorLightLimitE);
      ebs_readBlockField(inA, "mirror pan limit", next.mirrorPanLimitE);
    });
  } else {
    // Binary fields carry no keys, so this order must match write's.
    next.refMeshE.read(inA);
    next.targetMeshE.read(inA);
    inA.read(next.warpTargetMeshE);
    next.targetDistanceE.read(inA);
    next.targetPoseE.read(inA);
    next.targetOffsetE.read(inA);
    inA.read(next.widthE);
    inA.read(next.heightE);
    next.rendererE.read(inA);
    inA.read(next.mirrorLightLimitE);
    inA.read(next.mirrorPanLimitE);
  }
  // The class checks run on the copy after the whole record is read.
  requireHeld<vtp_Mesh>(next.refMeshE, vtp_classIdArrG[4], "ref mesh");
  requireHeld<vtp_Mesh>(next.targetMeshE, vtp_classIdArrG[4], "target mesh");
  requireHeld<vtp_Renderer>(next.rendererE, vtp_classIdArrG[6], "renderer");
  *this = next;
  return inA;
}

bool vtp_RenderImageTrafo::supports(const ebs_ClassId&, const ebs_ClassId&, bool) const {
  return true;
}

void vtp_RenderImageTrafo::process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
                                   eim_Image& outImageA) const {
  // The output graph is built and then discarded.
  egp_SpatialGraph dropped;
  process(inImageA, inGraphA, outImageA, dropped);
}

void vtp_RenderImageTrafo::process(const eim_Image& inImageA, const egp_SpatialGraph& inGraphA,
                                   eim_Image& outImageA, egp_SpatialGraph& outGraphA) const {
  // The reference mesh is required; without a target mesh the warped reference mesh itself is
  // rendered.
  if (refMeshE.empty()) throw ert_Error("'ref mesh' is empty");
  const float value = targetDistanceE.valueE;

  // The texture keeps about twice the output resolution of the face.
  const float dIn = targetDistanceE.distance3D(inGraphA);
  // s is the output-to-input scale of the face; a non-positive input distance counts as 1. E.g.
  // value 40 and input distance 160 give s = 0.25 and half = 2, so vtp_textureDownscale is used;
  // 0.5 / s below 1.5 keeps downscale 1.
  const float s = value / (dIn > 0.0f ? dIn : 1.0f);
  const double half = std::nearbyint(0.5f / s);
  const int32 downscale = half >= 2.0 ? vtp_textureDownscale(half, inImageA) : 1;

  // The inverse of the input graph's pose matrix, so that the target pose is applied to a face
  // with the input pose removed.
  ets_Float3DMat r = inGraphA.principalMat().inverted().normalized();
  vtp_Mesh a(*refMeshE.ptr());
  vtp_Model model;
  if (!targetMeshE.empty()) {
    vtp_Mesh b(*targetMeshE.ptr());
    if (warpTargetMeshE) {
      // Warping the target applies the transform returned by a.warpTo to b.
      b.transform(a.warpTo(inGraphA));
    } else {
      // Otherwise only a is fitted, the target shape keeps its own orientation, and the pose
      // compensation is dropped.
      a.warpTo(inGraphA);
      r = ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1);
    }
    // The texture always comes from the warped reference mesh a; the model is then assigned from
    // b.
    model.create(a, inImageA, true, downscale);
    model = b;
  } else {
    a.warpTo(inGraphA);
    model.create(a, inImageA, true, downscale);
  }

  const float dM = model.distance(targetDistanceE.id1E, targetDistanceE.id2E);
  // k scales the model so the two target-distance nodes lie value apart; a non-positive model
  // distance counts as 1.
  const float k = value / (dM > 0.0f ? dM : 1.0f);
  ets_Float3DMat m = vde_poseMat(targetPoseE, vde_EULER_CONVENTION_1) * r;
  m *= k;
  const ets_Float3DVec centre = model.center();
  // The output centre plus the offset; e.g. 200 x 100 with offset (0, 0) gives o = (100, 50, 0).
  const ets_Float3DVec o(0.5f * static_cast<float>(widthE) + targetOffsetE.xE,
                         0.5f * static_cast<float>(heightE) + targetOffsetE.yE, 0.0f);
  // The translation o - m * centre maps the model centre onto o after turning and scaling.
  model.transform(ets_Float3DAlt(o - m * centre, m));

  const vtp_Renderer* renderer =
      rendererE.empty() ? nullptr : ebs_objectAs<vtp_Renderer>(*rendererE.ptr(), vtp_classIdArrG[6]);
  // Checked after the model is built but before any output is written.
  if (renderer == nullptr) throw ert_Error("'renderer' is empty or holds no vtp_Renderer");

  bool mirrored = false;
  // Mirroring follows when the first light component lies below the negated light limit or the
  // input pan below the negated pan limit; either one suffices.
  if (mirrorLightLimitE > 0.0f) mirrored = model.light(true)[0] < -mirrorLightLimitE;
  if (mirrorPanLimitE > 0.0f) {
    const float pan = vde_poseVec(inGraphA.principalMat(), vde_EULER_CONVENTION_1).yE;
    mirrored = mirrored || pan < -mirrorPanLimitE;
  }
  if (mirrored) {
    // A copy is flipped, so the stored renderer stays as it is in this const method.
    vtp_Renderer flipped(*renderer);
    flipped.mirrorTextureE = !flipped.mirrorTextureE;
    flipped.render(model, outImageA, widthE, heightE);
  } else {
    renderer->render(model, outImageA, widthE, heightE);
  }
  // The output graph comes from the model, with its pose matrix normalized.
  outGraphA = model.spatialGraph(false);
  outGraphA.principalMat(outGraphA.principalMat().normalized());
}
