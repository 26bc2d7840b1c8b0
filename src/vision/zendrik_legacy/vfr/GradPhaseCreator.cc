/*
 * Builds feature vectors of Gabor phase residuals. process normalises the face through
 * vfr_GaborFrame, then works level by level through a compact kernel set. At each selected
 * reference node it takes jets at the node and at a ring of points around it, and stores per
 * direction the wrapped difference between the measured and the predicted phase shift. read fills
 * a copy of the object and assigns it only after checkSettings passes, so a failed read leaves the
 * object unchanged. levelParamE, ringE, cueImageE and cueArrE are work state rebuilt on each
 * process call.
 */
#include "vision/zendrik_legacy/vfr/GradPhaseCreator.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"

namespace {

// Written as 1.02. A record with a higher version is refused by ebs_version.
constexpr int32 kGradPhaseVersion = 102;
// 25 characters, the length of "background suppression = " including its trailing blank.
constexpr int32 kGradKeyWidth = 25;

constexpr const char* kGradProcess =
    "void vfr_GradPhaseFeatureVectorCreator::process( const eim_Image& imageA, const "
    "egp_SpatialGraph& graphA, ets_FloatVec& vecA ) const";
constexpr const char* kGradRead =
    "esm_InStream& vfr_GradPhaseFeatureVectorCreator::read( esm_InStream& inA )";

// Converts radians into 16-bit phase units; it is the reciprocal of vfr_RADIANS_PER_PHASE_UNIT.
constexpr double kPhaseUnitsPerRadian = 10430.378350470453;

int16 phaseOf(const ebs_AbsPhase& valueA) { return static_cast<int16>(valueA.phaseE.phaseE); }

}  // namespace

int16 vfr_wrapPhase(int64 unitsA) {
  // Keeps the low 16 bits as two's complement. For example, 40000 - 65536 = -25536, and -40000 +
  // 65536 = 25536.
  return static_cast<int16>(static_cast<uint16>(static_cast<uint64>(unitsA) & 0xFFFFu));
}

vfr_GradPhaseFeatureVectorCreator::vfr_GradPhaseFeatureVectorCreator()
    : radiusE(0.0f), displacementsE(0), trianglesE(false) {}

vfr_GradPhaseFeatureVectorCreator::vfr_GradPhaseFeatureVectorCreator(
    const vfr_GradPhaseFeatureVectorCreator& creatorA)
    : ert_RefCounter(),
      ebs_Object(creatorA),
      vfr_FeatureVectorCreator(creatorA),
      vfr_GaborFrame(creatorA),
      radiusE(creatorA.radiusE),
      displacementsE(creatorA.displacementsE),
      trianglesE(creatorA.trianglesE) {}

vfr_GradPhaseFeatureVectorCreator::vfr_GradPhaseFeatureVectorCreator(const ebs_Object& objectA)
    : vfr_GradPhaseFeatureVectorCreator() {
  *this = objectA;
}

ebs_Object& vfr_GradPhaseFeatureVectorCreator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, vfr_gradPhaseCreatorRow(),
      "ebs_Object& vfr_GradPhaseFeatureVectorCreator::operator=( const ebs_Object& objectA ) ");
}

vfr_FeatureVectorCreator& vfr_GradPhaseFeatureVectorCreator::operator=(
    const vfr_FeatureVectorCreator& creatorA) {
  // Forwards to the checked assignment, which only accepts objects of this class row or derived
  // from it.
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfr_GradPhaseFeatureVectorCreator& vfr_GradPhaseFeatureVectorCreator::operator=(
    const vfr_GradPhaseFeatureVectorCreator& creatorA) {
  if (this == &creatorA) return *this;
  vfr_GaborFrame::operator=(creatorA);
  radiusE = creatorA.radiusE;
  displacementsE = creatorA.displacementsE;
  trianglesE = creatorA.trianglesE;
  return *this;
}

const ebs_ClassId& vfr_GradPhaseFeatureVectorCreator::pid() const {
  return vfr_gradPhaseCreatorRow();
}

esm_OutStream& vfr_GradPhaseFeatureVectorCreator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kGradPhaseVersion, true);
  writeSettings(outA, kGradKeyWidth);
  ebs_writeField(outA, vfr_paddedKey("radius =", kGradKeyWidth).c_str(), radiusE);
  ebs_writeField(outA, vfr_paddedKey("displacements =", kGradKeyWidth).c_str(), displacementsE);
  ebs_writeField(outA, vfr_paddedKey("triangles =", kGradKeyWidth).c_str(), trianglesE);
  ebs_writeField(outA, vfr_paddedKey("vector map =", kGradKeyWidth).c_str(), vectorMapE);
  return outA;
}

esm_InStream& vfr_GradPhaseFeatureVectorCreator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  const int32 version = ebs_version(inA, pid(), kGradPhaseVersion, true);
  // Working on a copy means that fields absent from an older record keep the object's current
  // values, and a failed check leaves *this untouched.
  vfr_GradPhaseFeatureVectorCreator in(*this);
  // Filter and mirror bits are read for every version, background suppression only from 1.02 on;
  // the triangles follow from 1.01 on.
  in.readSettings(inA, version, 0, 0, 102);
  ebs_readField(inA, "radius =", in.radiusE);
  ebs_readField(inA, "displacements =", in.displacementsE);
  if (version > 100) ebs_readField(inA, "triangles =", in.trianglesE);
  ebs_readField(inA, "vector map =", in.vectorMapE);
  in.checkSettings(kGradRead);
  *this = in;
  return inA;
}

float vfr_GradPhaseFeatureVectorCreator::process(const eim_Image& imageA,
                                                 const egp_SpatialGraph& graphA,
                                                 ets_FloatVec& vecA) const {
  // Normalisation comes first, so a missing reference graph or a non-byte image fails here, before
  // the vector is touched.
  normalizeFace(imageA, graphA, kGradProcess);
  const egp_SpatialGraph& ref = frameE.refGraphE;
  int32 nodes = 0;
  for (int32 i = 0; i < ref.numberOfNodes(); ++i) nodes += passesFilter(ref, i) ? 1 : 0;
  const int32 m = displacementsE;
  const int32 t = trianglesE ? 2 : 1;
  // Computed in int64 so the product cannot wrap. For example, 10 nodes x 40 kernels x 4 ring
  // points x 2 (triangles) = 3200, while displacements -3 with 10 nodes and 2 kernels gives -60,
  // which is refused.
  const int64 size = static_cast<int64>(nodes) * blockSize() * m * t;
  if (size < 0 || size > 2147483647LL) {
    throw ert_Error("%s:\nvector size %lli is out of range (displacements %i)", kGradProcess,
                    static_cast<long long>(size), m);
  }
  // The vector is sized and zeroed before the compact check, so a refused explicit kernel set
  // leaves a zeroed vector of the computed size.
  vecA.size(static_cast<int32>(size), false);
  for (int32 i = 0; i < vecA.size(); ++i) vecA[i] = 0.0f;
  if (!gaborParamE.compact()) {
    throw ert_Error(
        "%s:\ngabor parameters must be specified in compact form (levels, directions, ...)",
        kGradProcess);
  }

  const int32 levels = gaborParamE.levels();
  const int32 directions = gaborParamE.directions();
  for (int32 l = 0; l < levels; ++l) {
    // The level's wave number is maximum x factor^l. levelParamE holds that one level with all
    // directions so that the cue image samples only this level.
    const double k = static_cast<double>(gaborParamE.maximum()) *
                     std::pow(static_cast<double>(gaborParamE.factor()), l);
    levelParamE.create(1, directions, k, 1.0, gaborParamE.sigma(), gaborParamE.precision());
    // The ring radius is counted in wavelengths 2 pi / k. With k = pi / 2 the wavelength is 4, so
    // a radius of 0.375 puts the ring points 1.5 pixels from the node.
    const float step = static_cast<float>(2.0 * M_PI / k) * radiusE;
    cueImageE.init(frameE.workImageE, levelParamE);
    int32 s = 0;
    for (int32 i = 0; i < ref.numberOfNodes(); ++i) {
      if (!passesFilter(ref, i)) continue;
      const bool mirror = mirrored(ref, i);
      // Index 0 is the node itself. Points 1 .. m lie at angles (j - 1) * 2 pi / m, and a mirrored
      // node flips the x offsets.
      ringE.size(m + 1);
      ringE[0] = ets_Float2DVec(ref.position(i).xE, ref.position(i).yE);
      for (int32 j = 1; j <= m; ++j) {
        const float a = static_cast<float>((j - 1) * 2.0 * M_PI / m);
        const float dx = std::cos(a) * step;
        ringE[j] = ets_Float2DVec(ringE[0].xE + (mirror ? -dx : dx), ringE[0].yE + std::sin(a) * step);
      }
      cueImageE.extractCues(ringE, cueArrE);
      // The jets are laid out point by point, with one element per direction, so jet e of ring
      // point p is at p * directions + e.
      const ebs_AbsPhase* jets = cueArrE.data().arrPtr();
      // The residuals of the pair (ring point a, ring point b) into out.
      auto residuals = [&](int32 aA, int32 bA, float* outA) {
        const ets_Float2DVec delta(ringE[bA].xE - ringE[aA].xE, -(ringE[bA].yE - ringE[aA].yE));
        for (int32 d = 0; d < directions; ++d) {
          // A mirrored node reads direction D - d for d >= 1, the same reversal as vfr_mirrorJet,
          // and negates direction 0 on output.
          const int32 e = mirror && d != 0 ? directions - d : d;
          const ets_Float2DVec& wave = levelParamE.kArr()[e];
          const float dot = wave.xE * delta.xE + wave.yE * delta.yE;
          const int32 predicted =
              ebs_roundEvenToInt32(static_cast<double>(dot) * kPhaseUnitsPerRadian);
          // The subtraction is done in int64 before wrapping, so the sum of two 16-bit phases and
          // the predicted shift cannot overflow.
          const int16 r = vfr_wrapPhase(static_cast<int64>(phaseOf(jets[bA * directions + e])) -
                                        phaseOf(jets[aA * directions + e]) - predicted);
          const float value = static_cast<float>(r * vfr_RADIANS_PER_PHASE_UNIT);
          outA[d] = mirror && d == 0 ? -value : value;
        }
      };
      // Layout: node, then level, then ring point, then the node pair followed by the optional
      // triangle pair, then direction. Each node-level block holds m x directions x t floats.
      float* out = vecA.arrPtr() + static_cast<int64>(s * levels + l) * m * directions * t;
      for (int32 j = 1; j <= m; ++j) {
        residuals(0, j, out);
        out += directions;
        if (trianglesE) {
          // The triangle pair links each ring point to the previous one, and point 1 to point m,
          // which closes the ring. With m = 1 this pairs point 1 with itself, so the residual is
          // 0.
          residuals(j == 1 ? m : j - 1, j, out);
          out += directions;
        }
      }
      ++s;
    }
  }
  // The map is applied once, after all levels are filled; the vector is never scaled to unit
  // length.
  vfr_mapVector(vectorMapE, vecA);
  return 1.0f;
}
