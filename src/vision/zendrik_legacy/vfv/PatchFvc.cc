#include "vision/zendrik_legacy/vfv/PatchFvc.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"
#include "vision/zendrik_legacy/vfr/GaborFrame.h"
#include "vision/zendrik_legacy/vfv/ClassRows.h"

namespace {

constexpr int32 kPatchFvcVersion = 100;
constexpr int32 kPatchFvcKeyWidth = 20;
constexpr int32 kMaxPatchSide = 32768;

constexpr const char* kPatchFvcProcess =
    "float vfv_PatchFvc::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, "
    "ets_FloatVec& vecA ) const";
constexpr const char* kPatchFvcGetData = "void vfv_PatchFvc::getData(....)";
constexpr const char* kPatchFvcRead = "esm_InStream& vfv_PatchFvc::read( esm_InStream& inA )";

}  // namespace

int32 vfv_patchSide(float radiusA, const char* functionA) {
  if (!(radiusA >= 1.0f)) throw ert_Error("%s:\nradius < 1", functionA);
  const float side = std::nearbyint(2.0f * radiusA);
  if (!(side <= static_cast<float>(kMaxPatchSide))) {
    throw ert_Error("%s:\nradius too large", functionA);
  }
  return static_cast<int32>(side);
}

void vfv_warpPatch(const eim_ByteImage& imageA, const ets_Float2DVec& pA,
                   const ets_Float2DMat& mapA, int32 sideA, bool mirrorA, ebs_ByteArr& bufA,
                   eim_ByteImage& patchA) {
  const float c = static_cast<float>((sideA - 1) * 0.5);
  const ets_Float2DVec moved = mapA * pA;
  const ets_Float2DAlt alt(ets_Float2DVec(c - moved.xE, c - moved.yE), mapA);
  eim_filterWarp(patchA, imageA, alt, sideA, sideA, bufA, 3.0f, true, false);
  if (mirrorA) patchA.mirrorX();
}

void vfv_patchVector(const eim_ByteImage& patchA, ets_FloatVec& vecA) {
  const int32 count = patchA.width() * patchA.height();
  vecA.size(count, false);
  const uint8* pixels = patchA.pixels();
  double sum = 0.0;
  for (int32 i = 0; i < count; ++i) sum += pixels[i];
  const float mean = count > 0 ? static_cast<float>(sum / count) : 0.0f;
  double squares = 0.0;
  for (int32 i = 0; i < count; ++i) {
    vecA[i] = static_cast<float>(pixels[i]) - mean;
    squares += static_cast<double>(vecA[i]) * vecA[i];
  }
  if (squares > 0.0) vecA *= static_cast<float>(1.0 / std::sqrt(squares));
}

void vfv_mapByCue(const vfv_CueInfo& cueA, ets_FloatVec& vecA, const char* functionA) {
  if (cueA.mapE.empty()) return;
  const ets_VectorMap* map = dynamic_cast<const ets_VectorMap*>(cueA.mapE.ptr());
  if (map == nullptr) {
    throw ert_Error("%s:\ninvalid vector map %s", functionA, cueA.mapE.ptr()->pid().name());
  }
  vecA = map->map(vecA);
}

// ---------------------------------------------------------------------------
// vfv_PatchFvc

vfv_PatchFvc::vfv_PatchFvc()
    : eyeDistanceE(50.0f),
      borderE(0.0f),
      histEqualizationE(true),
      maxDepthAngleE(200.0f),
      weightExpE(1.0f) {}

vfv_PatchFvc::vfv_PatchFvc(const vfv_PatchFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_CueModelFvc(creatorA) {
  *this = creatorA;
}

vfv_PatchFvc::vfv_PatchFvc(const ebs_Object& objectA) : vfv_PatchFvc() { *this = objectA; }

ebs_Object& vfv_PatchFvc::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfv_classIdArrG[9],
                      "ebs_Object& vfv_PatchFvc::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModelFvc& vfv_PatchFvc::operator=(const vfv_CueModelFvc& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_PatchFvc& vfv_PatchFvc::operator=(const vfv_PatchFvc& creatorA) {
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  eyeDistanceE = creatorA.eyeDistanceE;
  borderE = creatorA.borderE;
  cueModelE = creatorA.cueModelE;
  histEqualizationE = creatorA.histEqualizationE;
  maxDepthAngleE = creatorA.maxDepthAngleE;
  weightExpE = creatorA.weightExpE;
  vectorMapE = creatorA.vectorMapE;
  return *this;
}

const ebs_ClassId& vfv_PatchFvc::pid() const { return vfv_classIdArrG[9]; }

const vfv_CueModel& vfv_PatchFvc::cueModel() const {
  return vfv_modelOf(cueModelE, "const vfv_CueModel& vfv_PatchFvc::cueModel() const");
}

int32 vfv_PatchFvc::vecSize(int32 indexA) const { return cueModel().vecSize(indexA) << 1; }

esm_OutStream& vfv_PatchFvc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPatchFvcVersion, true);
  const int32 w = kPatchFvcKeyWidth;
  ebs_writeField(outA, vfr_paddedKey("ref graph =", w).c_str(), refGraphE);
  ebs_writeField(outA, vfr_paddedKey("eye distance =", w).c_str(), eyeDistanceE);
  ebs_writeField(outA, vfr_paddedKey("border =", w).c_str(), borderE);
  ebs_writeField(outA, vfr_paddedKey("cue model =", w).c_str(), cueModelE);
  ebs_writeField(outA, vfr_paddedKey("hist equalization =", w).c_str(), histEqualizationE);
  ebs_writeField(outA, vfr_paddedKey("max depth angle =", w).c_str(), maxDepthAngleE);
  ebs_writeField(outA, vfr_paddedKey("weight exp =", w).c_str(), weightExpE);
  ebs_writeField(outA, vfr_paddedKey("vector map =", w).c_str(), vectorMapE);
  return outA;
}

esm_InStream& vfv_PatchFvc::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPatchFvcVersion, true);
  vfv_PatchFvc in;
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "eye distance =", in.eyeDistanceE);
  ebs_readField(inA, "border =", in.borderE);
  ebs_readField(inA, "cue model =", in.cueModelE);
  ebs_readField(inA, "hist equalization =", in.histEqualizationE);
  ebs_readField(inA, "max depth angle =", in.maxDepthAngleE);
  ebs_readField(inA, "weight exp =", in.weightExpE);
  ebs_readField(inA, "vector map =", in.vectorMapE);
  vfr_checkGraphRef(in.refGraphE, kPatchFvcRead, "ref graph");
  vfv_checkRef<vfv_CueModel>(in.cueModelE, vfv_cueModelRow(), kPatchFvcRead, "cue model");
  vfv_checkRef<ets_VectorMap>(in.vectorMapE, vfv_vectorMapRow(), kPatchFvcRead, "vector map");
  *this = in;
  return inA;
}

void vfv_PatchFvc::getData(const vfv_CueInfo& cueA, const eim_ByteImage& faceA,
                           const ets_Float3DAlt& poseA, const ets_VectorMap2D& warpA,
                           ets_FloatVec& vecA) const {
  const int32 side = vfv_patchSide(cueA.radiusE, kPatchFvcGetData);
  ets_Float3DMat t = poseA.matE * vfv_surfaceRotation(cueA.surfaceE, true);
  vfv_limitDepth(maxDepthAngleE, true, t);
  const ets_Float2DMat inPlane(t.a11E, t.a12E, t.a21E, t.a22E);
  const ets_Float3DVec posed = poseA * cueA.positionE;
  const ets_Float2DVec p = warpA.map(ets_Float2DVec(posed.xE, posed.yE));
  vfv_warpPatch(faceA, p, inPlane.inverted(), side, cueA.spinE < 0, frameE.scratchE, patchE);
  vfv_patchVector(patchE, vecA);
  vfv_mapByCue(cueA, vecA, kPatchFvcGetData);
}

float vfv_PatchFvc::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                            ets_FloatVec& vecA) const {
  const eim_ByteImage& image = vfr_byteImage(imageA, kPatchFvcProcess);
  const vfv_CueModel& model = vfv_modelOf(cueModelE, kPatchFvcProcess);
  vfv_SymCueModel sym;
  sym.shareBaseModel(cueModelE.objectPtr());
  ets_Float3DAlt pose =
      vfv_normalizedReference(refGraphE, eyeDistanceE, graphA, kPatchFvcProcess, frameE.refE);
  // A model without cues has no radius to check: its vector is empty.
  if (model.size() == 0) {
    vecA.size(0, false);
    return 1.0f;
  }
  pose = frameE.normalize(image, graphA, pose, sym, borderE, histEqualizationE, kPatchFvcProcess);

  const int32 n = sym.size();
  vfv_CueInfo a, b;
  sym.getCueInfo(0, a);
  for (int32 i = 1; i < n; ++i) {
    sym.getCueInfo(i, b);
    if (!(b.radiusE == a.radiusE)) throw ert_Error("%s:\nradius mismatch", kPatchFvcProcess);
  }

  ets_FloatVec out, va, vb;
  for (int32 i = 0; i < n; i += 2) {
    sym.getCueInfo(i, a);
    sym.getCueInfo(i + 1, b);
    getData(a, frameE.imageE, pose, frameE.rbfE, va);
    getData(b, frameE.imageE, pose, frameE.rbfE, vb);
    const float wa = std::exp(-weightExpE * vfv_facing(pose.matE, a.surfaceE));
    const float wb = std::exp(-weightExpE * vfv_facing(pose.matE, b.surfaceE));
    const float sum = wa + wb;
    va *= wa / sum;
    vb *= wb / sum;
    out.add(va);
    out.add(vb);
  }
  vfr_mapVector(vectorMapE, out);
  vecA = out;
  return 1.0f;
}
