/*
 * Samples gray patches at the cues of a cue model. vfv_patchSide sizes a square patch from a cue
 * radius, and vfv_warpPatch resamples the image into that patch around one point under an in-plane
 * map. vfv_patchVector makes the patch a mean-free unit vector, and vfv_mapByCue passes it through
 * the cue's own vector map. vfv_PatchFvc::getData chains these for one cue; sampleCue calls it
 * from the pose sampler's sampleFace, to which process delegates. Assignment and read copy only
 * the pose settings and maxDepthAngleE, while patchE is overwritten by every getData call, even
 * through the const process.
 */
#include "vision/zendrik_legacy/vfv/PatchFvc.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/vfv/ClassRows.h"

namespace {

// Written and checked by write and read; the record text shows it as 1.00.
constexpr int32 kPatchFvcVersion = 100;
// Keys are padded to this width, so "ref graph =" (11 characters) is followed by 9 spaces.
constexpr int32 kPatchFvcKeyWidth = 20;
constexpr int32 kMaxPatchSide = 32768;

// These signatures become the prefix of error messages, and the tests compare that text exactly.
constexpr const char* kPatchFvcProcess =
    "float vfv_PatchFvc::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, "
    "ets_FloatVec& vecA ) const";
constexpr const char* kPatchFvcGetData = "void vfv_PatchFvc::getData(....)";
constexpr const char* kPatchFvcRead = "esm_InStream& vfv_PatchFvc::read( esm_InStream& inA )";

}  // namespace

// The negated comparisons also reject NaN. nearbyint rounds halves to even in the default mode:
// radius 2 gives 4, 2.25 gives 4.5 and so 4, and 2.75 gives 5.5 and so 6. Radius 16384 gives the
// largest side, 32768, while 16384.5 is refused.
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
  // Centre of the patch in pixel coordinates, computed in double. Side 4 gives 1.5, midway between
  // pixels 1 and 2.
  const float c = static_cast<float>((sideA - 1) * 0.5);
  const ets_Float2DVec moved = mapA * pA;
  // The translation c - mapA pA makes the map x -> mapA (x - pA) + (c, c), so pA lands on the
  // patch centre.
  const ets_Float2DAlt alt(ets_Float2DVec(c - moved.xE, c - moved.yE), mapA);
  eim_filterWarp(patchA, imageA, alt, sideA, sideA, bufA, 3.0f, true, false);
  // The mirror is applied after warping, so the patch centre stays fixed.
  if (mirrorA) patchA.mirrorX();
}

void vfv_patchVector(const eim_ByteImage& patchA, ets_FloatVec& vecA) {
  const int32 count = patchA.width() * patchA.height();
  vecA.size(count, false);
  const uint8* pixels = patchA.pixels();
  double sum = 0.0;
  // The sum is kept in double so large patches do not lose precision.
  for (int32 i = 0; i < count; ++i) sum += pixels[i];
  // Guards against a patch with no pixels, which would otherwise divide by zero.
  const float mean = count > 0 ? static_cast<float>(sum / count) : 0.0f;
  double squares = 0.0;
  for (int32 i = 0; i < count; ++i) {
    vecA[i] = static_cast<float>(pixels[i]) - mean;
    squares += static_cast<double>(vecA[i]) * vecA[i];
  }
  // A uniform patch leaves all zeros instead of dividing by zero. Pixels 10 and 20 give mean 15,
  // values -5 and 5, squares 50, and result -0.707 and 0.707.
  if (squares > 0.0) vecA *= static_cast<float>(1.0 / std::sqrt(squares));
}

void vfv_mapByCue(const vfv_CueInfo& cueA, ets_FloatVec& vecA, const char* functionA) {
  if (cueA.mapE.empty()) return;
  // A held map that is not an ets_VectorMap raises an error naming its class.
  const ets_VectorMap* map = dynamic_cast<const ets_VectorMap*>(cueA.mapE.ptr());
  if (map == nullptr) {
    throw ert_Error("%s:\ninvalid vector map %s", functionA, cueA.mapE.ptr()->pid().name());
  }
  // The map may change the vector's length, so vecA is replaced whole.
  vecA = map->map(vecA);
}

// ---------------------------------------------------------------------------
// vfv_PatchFvc

vfv_PatchFvc::vfv_PatchFvc() : maxDepthAngleE(200.0f) {}

// The base objects are copied or default-built first, then assignment copies the settings. The
// frame and patch work members start fresh.
vfv_PatchFvc::vfv_PatchFvc(const vfv_PatchFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_CueModelFvc(creatorA), vfv_PoseSampler() {
  *this = creatorA;
}

// Delegating to the default constructor sets maxDepthAngleE to 200 before the assignment.
vfv_PatchFvc::vfv_PatchFvc(const ebs_Object& objectA) : vfv_PatchFvc() { *this = objectA; }

ebs_Object& vfv_PatchFvc::operator=(const ebs_Object& objectA) {
  // The class id handed to ebs_assignAs is the same one pid returns.
  return ebs_assignAs(*this, objectA, vfv_classIdArrG[9],
                      "ebs_Object& vfv_PatchFvc::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModelFvc& vfv_PatchFvc::operator=(const vfv_CueModelFvc& creatorA) {
  // Routes through the ebs_Object overload, so any creator goes through the same ebs_assignAs
  // path.
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_PatchFvc& vfv_PatchFvc::operator=(const vfv_PatchFvc& creatorA) {
  if (this == &creatorA) return *this;
  // Copies only the vfv_PoseSampler settings; frameE and patchE are not touched.
  copyPoseSettings(creatorA);
  maxDepthAngleE = creatorA.maxDepthAngleE;
  return *this;
}

const ebs_ClassId& vfv_PatchFvc::pid() const { return vfv_classIdArrG[9]; }

const vfv_CueModel& vfv_PatchFvc::cueModel() const {
  return vfv_modelOf(cueModelE, "const vfv_CueModel& vfv_PatchFvc::cueModel() const");
}

// Each cue is sampled with its mirror, so a block of 16 gives 32.
int32 vfv_PatchFvc::vecSize(int32 indexA) const { return cueModel().vecSize(indexA) << 1; }

esm_OutStream& vfv_PatchFvc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPatchFvcVersion, true);
  // The depth angle goes in as the sixth field, between "hist equalization" and "weight exp".
  writePoseSettings(outA, kPatchFvcKeyWidth, "max depth angle =", maxDepthAngleE);
  return outA;
}

esm_InStream& vfv_PatchFvc::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPatchFvcVersion, true);
  // Fields are read into a temporary. A refused reference throws before the assignment, so this
  // creator keeps its settings.
  vfv_PatchFvc in;
  in.readPoseSettings(inA, "max depth angle =", in.maxDepthAngleE, kPatchFvcRead);
  *this = in;
  return inA;
}

void vfv_PatchFvc::getData(const vfv_CueInfo& cueA, const eim_ByteImage& faceA,
                           const ets_Float3DAlt& poseA, const ets_VectorMap2D& warpA,
                           ets_FloatVec& vecA) const {
  // The size is computed per cue and errors carry getData's name, not process's. checkCues keeps
  // all sides equal.
  const int32 side = vfv_patchSide(cueA.radiusE, kPatchFvcGetData);
  // The pose rotation combined with the cue's surface rotation. vfv_limitDepth then caps the turn
  // towards depth at maxDepthAngleE degrees; the tests show a surface at 75 degrees sampled like
  // one at 60 under a limit of 60.
  ets_Float3DMat t = poseA.matE * vfv_surfaceRotation(cueA.surfaceE, true);
  vfv_limitDepth(maxDepthAngleE, true, t);
  // The upper-left 2x2 of the combined rotation is the part that acts in the image plane.
  const ets_Float2DMat inPlane(t.a11E, t.a12E, t.a21E, t.a22E);
  const ets_Float3DVec posed = poseA * cueA.positionE;
  // The cue is posed in 3D, and its x and y go through the residual warp into face-image
  // coordinates.
  const ets_Float2DVec p = warpA.map(ets_Float2DVec(posed.xE, posed.yE));
  // The in-plane map takes patch offsets to image offsets, so its inverse maps the image into the
  // patch. A negative spin marks a mirrored cue and flips the patch. The frame's scratch buffer is
  // reused.
  vfv_warpPatch(faceA, p, inPlane.inverted(), side, cueA.spinE < 0, frameE.scratchE, patchE);
  vfv_patchVector(patchE, vecA);
  vfv_mapByCue(cueA, vecA, kPatchFvcGetData);
}

void vfv_PatchFvc::checkCues(const vfv_SymCueModel& symA, const char* functionA) const {
  vfv_CueInfo first, cue;
  symA.getCueInfo(0, first);
  // Only reached with at least one cue, because sampleFace returns earlier for an empty model.
  for (int32 i = 1; i < symA.size(); ++i) {
    symA.getCueInfo(i, cue);
    // Exact float equality: radii 2 and 2.5 raise "radius mismatch".
    if (!(cue.radiusE == first.radiusE)) throw ert_Error("%s:\nradius mismatch", functionA);
  }
}

void vfv_PatchFvc::sampleCue(const vfv_CueInfo& cueA, const ets_Float3DAlt& poseA,
                             ets_FloatVec& vecA) const {
  // Uses the face image and residual warp that normalize built earlier in the same sampleFace
  // call.
  getData(cueA, frameE.imageE, poseA, frameE.rbfE, vecA);
}

float vfv_PatchFvc::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                            ets_FloatVec& vecA) const {
  // Errors raised inside sampleFace carry process's signature.
  return sampleFace(imageA, graphA, vecA, kPatchFvcProcess);
}
