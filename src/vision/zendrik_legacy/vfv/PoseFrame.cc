/*
 * Builds a roll-free face image around the posed cues and samples cue pairs in it.
 * vfv_normalizedReference centres and scales the reference graph and fits it to the landmarks.
 * vfv_PoseFrame::normalize takes roll out of that pose, warps the region around the posed cues
 * into imageE, and lays the reference onto the warped landmarks, leaving a rigid pose and a
 * residual map in rbfE. vfv_PoseSampler::sampleFace runs these in order on every call. It then has
 * the subclass check and sample each cue and its mirror, weights each pair by how it faces the
 * viewer, and applies the overall vector map.
 */
#include "vision/zendrik_legacy/vfv/PoseFrame.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vde/PoseAngles.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"
#include "vision/zendrik_legacy/vfr/GaborFrame.h"
#include "vision/zendrik_legacy/vfv/ClassRows.h"

namespace {

void transformNodes(egp_SpatialGraph& graphA, const ets_Float3DAlt& altA) {
  // Applies the full 3D transform, so z changes too.
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) graphA.position(i, altA * graphA.position(i));
}

void transformNodesXY(egp_SpatialGraph& graphA, const ets_VectorMap2D& mapA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    ets_Float3DVec& p = graphA.position(i);
    // Only x and y pass through the 2D map; z is kept.
    const ets_Float2DVec q = mapA.map(ets_Float2DVec(p.xE, p.yE));
    p.xE = q.xE;
    p.yE = q.yE;
  }
}

// An image size from a float extent; beyond int32 raises ert_Error.
int32 checkedExtent(double extentA, const char* functionA) {
  // The negated test also rejects NaN, along with negative extents and extents above the int32
  // maximum.
  if (!(extentA >= 0.0 && extentA <= 2147483647.0)) {
    throw ert_Error("%s:\nsampled region of the cues is too large", functionA);
  }
  // Truncates, but callers pass values already rounded with nearbyint.
  return static_cast<int32>(extentA);
}

}  // namespace

ets_Float3DAlt vfv_normalizedReference(const ebs_ObjectRef& refGraphA, float eyeDistanceA,
                                       const egp_SpatialGraph& graphA, const char* functionA,
                                       egp_SpatialGraph& refA) {
  if (refGraphA.empty()) throw ert_Error("%s:\nno reference graph", functionA);
  refA = dynamic_cast<const egp_SpatialGraph&>(refGraphA.object(vfr_spatialGraphRow()));
  const int32 n = refA.numberOfNodes();
  // Centres the graph on its mean node; an empty graph skips this, avoiding a division by zero.
  if (n > 0) {
    ets_Float3DVec sum;
    for (int32 i = 0; i < n; ++i) sum += refA.position(i);
    const float inverse = 1.0f / static_cast<float>(n);
    const ets_Float3DVec mean(sum.xE * inverse, sum.yE * inverse, sum.zE * inverse);
    for (int32 i = 0; i < n; ++i) refA.position(i) -= mean;
  }
  const float d = vfv_eyeDistance3D(refA);
  // A negative distance is how vfv_eyeDistance3D reports missing eye nodes.
  if (d < 0.0f) throw ert_Error("%s:\nreference graph has no eye nodes", functionA);
  // Scales so the eyes end up eyeDistanceA apart; eyes 40 apart with eyeDistanceA 40 give factor
  // 1.
  const float factor = eyeDistanceA / d;
  for (int32 i = 0; i < n; ++i) {
    ets_Float3DVec& p = refA.position(i);
    p = ets_Float3DVec(p.xE * factor, p.yE * factor, p.zE * factor);
  }
  // The pose returned is a rigid 2D fit of the normalised reference onto the input graph.
  return egp_rigidAlt2DFit(refA, graphA);
}

ets_Float3DAlt vfv_layOnto(const egp_SpatialGraph& landmarksA, egp_SpatialGraph& refA,
                           ege_RBFMap2D& rbfA) {
  // Fits the reference rigidly, moves refA onto the landmarks, and then builds rbfA from the moved
  // nodes to the landmarks. rbfA carries only what the rigid fit leaves unmatched.
  const ets_Float3DAlt pose = egp_rigidAlt2DFit(refA, landmarksA);
  transformNodes(refA, pose);
  egp_rbfMap2D(refA, landmarksA, rbfA, ets_RIGID_MIRROR, ege_RBF_LINEAR);
  return pose;
}

void vfv_moveNodesXY(egp_SpatialGraph& graphA, float dxA, float dyA) {
  for (int32 i = 0; i < graphA.numberOfNodes(); ++i) {
    graphA.position(i).xE += dxA;
    graphA.position(i).yE += dyA;
  }
}

float vfv_facing(const ets_Float3DMat& poseA, const ets_Float3DVec& surfaceA) {
  // The z of the posed unit normal: -1 means the surface faces the viewer squarely.
  return (poseA * surfaceA).normalized().zE;
}

ets_Float3DAlt vfv_PoseFrame::normalize(const eim_ByteImage& imageA, const egp_SpatialGraph& graphA,
                                        const ets_Float3DAlt& poseA, const vfv_CueModel& cuesA,
                                        float borderA, bool histEqualizationA,
                                        const char* functionA) {
  // Roll removed from the pose: tilt and pan stay.
  const ets_Float3DMat& m = poseA.matE;
  // s is the length of the matrix's first row, taken as the pose's scale. Dividing by it leaves a
  // rotation for the angle extraction; a zero row is left unscaled.
  const double s =
      std::sqrt(static_cast<double>(m.a11E) * m.a11E + static_cast<double>(m.a12E) * m.a12E +
                static_cast<double>(m.a13E) * m.a13E);
  ets_Float3DMat rn = m;
  rn *= s > 0.0 ? static_cast<float>(1.0 / s) : 1.0f;
  ets_Float3DVec angles = vde_poseVec(rn, vde_EULER_CONVENTION_1);
  angles.zE = 0.0f;
  const ets_Float3DMat p = vde_poseMat(angles, vde_EULER_CONVENTION_1);

  // The face image around the posed cues.
  const ets_Float3DAlt turn(ets_Float3DVec(), p);
  // Posed copies are used here, so refE stays unposed until vfv_layOnto.
  egp_SpatialGraph posedRef(refE);
  transformNodes(posedRef, turn);
  egp_SpatialGraph cues = cuesA.spatialGraph();
  transformNodes(cues, turn);
  // With no cues the extremes would stay at FLT_MAX, but sampleFace returns before normalize for
  // an empty model.
  float xMin = FLT_MAX, yMin = FLT_MAX, xMax = -FLT_MAX, yMax = -FLT_MAX;
  for (int32 i = 0; i < cues.numberOfNodes(); ++i) {
    const ets_Float3DVec& q = cues.position(i);
    xMin = std::fmin(xMin, q.xE);
    yMin = std::fmin(yMin, q.yE);
    xMax = std::fmax(xMax, q.xE);
    yMax = std::fmax(yMax, q.yE);
  }
  const ets_FloatRect box = ets_FloatRect(xMin, yMin, xMax, yMax) + borderA;
  // Moves the posed reference so the region's minimum corner becomes pixel (0, 0) of the face
  // image.
  vfv_moveNodesXY(posedRef, -box.vecMinE.xE, -box.vecMinE.yE);
  // The 2D transform fitted from the input graph to the moved posed reference maps input-image
  // points into the face image.
  const ets_Float2DAlt warp = egp_float2DAlt(graphA, posedRef, ets_RIGID_MIRROR);
  const int32 width = checkedExtent(
      std::nearbyint(static_cast<double>(box.vecMaxE.xE - box.vecMinE.xE)), functionA);
  const int32 height = checkedExtent(
      std::nearbyint(static_cast<double>(box.vecMaxE.yE - box.vecMinE.yE)), functionA);
  // imageE is resampled to the region's rounded size; scratchE is reused between calls.
  eim_filterWarp(imageE, imageA, warp, width, height, scratchE, 3.0f, true, false);

  // The reference laid onto the landmarks in the face image.
  egp_SpatialGraph landmarks(graphA);
  // The landmarks are carried into the face image by the same transform used for the pixels.
  transformNodesXY(landmarks, warp);
  const ets_Float3DAlt pose = vfv_layOnto(landmarks, refE, rbfE);
  // Equalization comes after the geometry is done and changes only the gray values, in place.
  if (histEqualizationA) histEqualizationE.equalize(imageE, imageE);
  return pose;
}

// ---------------------------------------------------------------------------
// vfv_PoseSampler

void vfv_PoseSampler::copyPoseSettings(const vfv_PoseSampler& samplerA) {
  // Copies settings only; the frame's work state is not copied.
  refGraphE = samplerA.refGraphE;
  eyeDistanceE = samplerA.eyeDistanceE;
  borderE = samplerA.borderE;
  cueModelE = samplerA.cueModelE;
  histEqualizationE = samplerA.histEqualizationE;
  weightExpE = samplerA.weightExpE;
  vectorMapE = samplerA.vectorMapE;
}

void vfv_PoseSampler::writePoseSettings(esm_OutStream& outA, int32 keyWidthA, const char* depthKeyA,
                                        float depthA) const {
  const int32 w = keyWidthA;
  ebs_writeField(outA, vfr_paddedKey("ref graph =", w).c_str(), refGraphE);
  ebs_writeField(outA, vfr_paddedKey("eye distance =", w).c_str(), eyeDistanceE);
  ebs_writeField(outA, vfr_paddedKey("border =", w).c_str(), borderE);
  ebs_writeField(outA, vfr_paddedKey("cue model =", w).c_str(), cueModelE);
  ebs_writeField(outA, vfr_paddedKey("hist equalization =", w).c_str(), histEqualizationE);
  // The depth key and value are given by the subclass and go sixth.
  ebs_writeField(outA, vfr_paddedKey(depthKeyA, w).c_str(), depthA);
  ebs_writeField(outA, vfr_paddedKey("weight exp =", w).c_str(), weightExpE);
  ebs_writeField(outA, vfr_paddedKey("vector map =", w).c_str(), vectorMapE);
}

void vfv_PoseSampler::readPoseSettings(esm_InStream& inA, const char* depthKeyA, float& depthA,
                                       const char* functionA) {
  ebs_readField(inA, "ref graph =", refGraphE);
  ebs_readField(inA, "eye distance =", eyeDistanceE);
  ebs_readField(inA, "border =", borderE);
  ebs_readField(inA, "cue model =", cueModelE);
  ebs_readField(inA, "hist equalization =", histEqualizationE);
  ebs_readField(inA, depthKeyA, depthA);
  ebs_readField(inA, "weight exp =", weightExpE);
  ebs_readField(inA, "vector map =", vectorMapE);
  // References are checked only after every field is read; a wrong kind raises, as for a vector
  // map that is not an ets_VectorMap.
  vfr_checkGraphRef(refGraphE, functionA, "ref graph");
  vfv_checkRef<vfv_CueModel>(cueModelE, vfv_cueModelRow(), functionA, "cue model");
  vfv_checkRef<ets_VectorMap>(vectorMapE, vfv_vectorMapRow(), functionA, "vector map");
}

float vfv_PoseSampler::sampleFace(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                  ets_FloatVec& vecA, const char* functionA) const {
  // The checks run in this order: image, then cue model, then reference. That order decides which
  // error is raised first.
  const eim_ByteImage& image = vfr_byteImage(imageA, functionA);
  const vfv_CueModel& model = vfv_modelOf(cueModelE, functionA);
  vfv_SymCueModel sym;
  sym.shareBaseModel(cueModelE.objectPtr());
  ets_Float3DAlt pose =
      vfv_normalizedReference(refGraphE, eyeDistanceE, graphA, functionA, frameE.refE);
  // An empty model gives an empty vector and confidence 1, without building the face image or
  // checking cues.
  if (model.size() == 0) {
    vecA.size(0, false);
    return 1.0f;
  }
  pose = frameE.normalize(image, graphA, pose, sym, borderE, histEqualizationE, functionA);
  checkCues(sym, functionA);

  ets_FloatVec out, va, vb;
  vfv_CueInfo a, b;
  // The symmetric model holds each cue at an even index, with its mirror at the next index.
  for (int32 i = 0; i < sym.size(); i += 2) {
    sym.getCueInfo(i, a);
    sym.getCueInfo(i + 1, b);
    sampleCue(a, pose, va);
    sampleCue(b, pose, vb);
    // Weight exp(-weightExp * z). With weightExp 1, a frontal pair has z = -1 for both, so each
    // weighs e / (e + e) = 0.5. With weightExp 0 every weight is 0.5.
    const float wa = std::exp(-weightExpE * vfv_facing(pose.matE, a.surfaceE));
    const float wb = std::exp(-weightExpE * vfv_facing(pose.matE, b.surfaceE));
    const float sum = wa + wb;
    // Each sampled block has unit length, so after this step a pair's two block norms sum to 1.
    va *= wa / sum;
    vb *= wb / sum;
    out.add(va);
    out.add(vb);
  }
  vfr_mapVector(vectorMapE, out);
  // vecA is assigned only at the end, so an error anywhere earlier leaves it unchanged.
  vecA = out;
  return 1.0f;
}
