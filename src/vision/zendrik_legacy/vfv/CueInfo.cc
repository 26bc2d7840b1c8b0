/*
 * Serialises one cue sampling point in a binary form and a one-line text form, each with its own
 * version history, and provides the cue's geometric helpers (effective radius, mirroring, vector
 * size). vfv_gaborJet is the sampling engine. It turns the cue's surface normal into a rotation
 * with vfv_surfaceRotation, combines that with the pose, and optionally limits the depth turn with
 * vfv_limitDepth. It then derives per-level, per-direction wave vectors and stores Gabor
 * magnitudes level-major. getAbsGaborJet is vfv_gaborJet under a default vfv_JetRule, while
 * creators pass their own rule.
 */
#include "vision/zendrik_legacy/vfv/CueInfo.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/ets/Float2DMat.h"
#include "vision/zendrik_legacy/vfv/ClassRows.h"
#include "vision/zendrik_legacy/vfv/Gabor.h"

namespace {

// Written as text "1.03": 103/100 gives 1, and 103%100 gives 3, padded to 03. Readers branch on
// 100, 102 and 103.
constexpr int32 kCueVersion = 103;
constexpr double kPi = 3.14159265358979323846;
// The largest wave-vector component a response is asked for.
constexpr float kMaxWave = 3.141f;

// Formats one number into a 64-byte buffer; snprintf cuts longer output rather than overrunning.
void writeText(esm_OutStream& outA, const char* formatA, double valueA) {
  char text[64];
  snprintf(text, sizeof(text), formatA, valueA);
  outA.write(text);
}

// The format must hold exactly three conversions, one for each of x, y and z.
void writeVec(esm_OutStream& outA, const char* keyA, const char* formatA,
              const ets_Float3DVec& vecA) {
  char text[160];
  snprintf(text, sizeof(text), formatA, static_cast<double>(vecA.xE),
           static_cast<double>(vecA.yE), static_cast<double>(vecA.zE));
  outA.write(keyA);
  outA.write(text);
}

// " key= " and the held object's text on the same line.
void writeInlineRef(esm_OutStream& outA, const char* keyA, const ebs_ObjectRef& refA) {
  // An empty reference writes neither key nor text. On reading, readOptional then leaves the
  // reference as it was.
  if (refA.empty()) return;
  ebs_String text;
  refA.ptr()->write(text);
  std::string line(text.cStr());
  // Line ends become blanks so that the whole record stays on one line, as the text format
  // requires.
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  outA.write(keyA);
  outA.write(line.c_str());
}

// Reads a value only when its key is present, so a missing key keeps the current value. Arithmetic
// types go through inA.read, while vectors and references use their own read method.
template <class T>
void readOptional(esm_InStream& inA, const char* keyA, T& valueA) {
  if (!inA.take(keyA)) return;
  if constexpr (std::is_arithmetic_v<T>) {
    inA.read(valueA);
  } else {
    valueA.read(inA);
  }
}

// The unit matrix, which is the start value of vfv_surfaceRotation.
ets_Float3DMat identity() { return ets_Float3DMat(1, 0, 0, 0, 1, 0, 0, 0, 1); }

}  // namespace

// A precision of 0 here means 100 to effRadius and vfv_gaborJet. Position, surface and both
// references keep their default construction.
vfv_CueInfo::vfv_CueInfo()
    : kE(0.0f),
      factorE(0.0f),
      sigmaE(0.0f),
      radiusE(0.0f),
      angE(0.0f),
      axpE(0.0f),
      levelsE(0),
      spinE(0),
      precisionE(0.0f),
      scoreE(0.0f) {}

// Initialises the bases, then lets operator= copy every field.
vfv_CueInfo::vfv_CueInfo(const vfv_CueInfo& cueA) : ert_RefCounter(), ebs_Object(cueA) {
  *this = cueA;
}

// Assigning through ebs_Object checks the source against the cue-info row before the fields are
// copied.
vfv_CueInfo::vfv_CueInfo(const ebs_Object& objectA) : vfv_CueInfo() { *this = objectA; }

ebs_Object& vfv_CueInfo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfv_cueInfoRow(),
                      "ebs_Object& vfv_CueInfo::operator=( const ebs_Object& objectA ) ");
}

vfv_CueInfo& vfv_CueInfo::operator=(const vfv_CueInfo& cueA) {
  if (this == &cueA) return *this;
  positionE = cueA.positionE;
  surfaceE = cueA.surfaceE;
  kE = cueA.kE;
  factorE = cueA.factorE;
  sigmaE = cueA.sigmaE;
  radiusE = cueA.radiusE;
  angE = cueA.angE;
  axpE = cueA.axpE;
  levelsE = cueA.levelsE;
  spinE = cueA.spinE;
  precisionE = cueA.precisionE;
  scoreE = cueA.scoreE;
  // The map references are assigned like the plain fields, and they complete the set of fourteen
  // fields that write emits.
  ivmapE = cueA.ivmapE;
  mapE = cueA.mapE;
  return *this;
}

bool vfv_CueInfo::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vfv_cueInfoRow());
}

const ebs_ClassId& vfv_CueInfo::pid() const { return vfv_cueInfoRow(); }

esm_OutStream& vfv_CueInfo::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // The binary branch writes a version header, then the fields in exactly the order read expects
  // them.
  if (!outA.ascii()) {
    ebs_version(outA, pid(), kCueVersion, true);
    positionE.write(outA);
    surfaceE.write(outA);
    outA.write(kE);
    outA.write(factorE);
    outA.write(sigmaE);
    outA.write(radiusE);
    outA.write(angE);
    outA.write(axpE);
    outA.write(levelsE);
    outA.write(spinE);
    outA.write(precisionE);
    outA.write(scoreE);
    ivmapE.write(outA);
    mapE.write(outA);
    return outA;
  }
  // The text branch writes the version string itself instead of calling ebs_version.
  char version[16];
  snprintf(version, sizeof(version), "%i.%02i", kCueVersion / 100, kCueVersion % 100);
  outA.write(version);
  writeText(outA, " score=%5.3f", scoreE);
  writeVec(outA, " pos=", "(%+6.2f,%+6.2f,%+6.2f)", positionE);
  writeVec(outA, " surface=", "(%+5.3f,%+5.3f,%+5.3f)", surfaceE);
  writeText(outA, " k=%5.3f", kE);
  writeText(outA, " factor=%5.3f", factorE);
  // Sigma and radius are left out when 0. A reader then keeps whatever value it already holds,
  // which need not be 0.
  if (sigmaE != 0.0f) writeText(outA, " sigma=%5.3f", sigmaE);
  if (radiusE != 0.0f) writeText(outA, " radius=%5.3f", radiusE);
  writeText(outA, " ang=%5.1f", angE);
  writeText(outA, " axp=%5.3f", axpE);
  writeText(outA, " prec=%5.1f", precisionE);
  char ints[64];
  snprintf(ints, sizeof(ints), " levels=%i spin=%i", levelsE, spinE);
  outA.write(ints);
  writeInlineRef(outA, " ivmap= ", ivmapE);
  writeInlineRef(outA, " map= ", mapE);
  return outA;
}

esm_InStream& vfv_CueInfo::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The version is taken for both forms before branching, because both the binary and the text
  // layout depend on it.
  const int32 version = ebs_version(inA, pid(), kCueVersion, true);
  if (!inA.ascii()) {
    positionE.read(inA);
    surfaceE.read(inA);
    inA.read(kE);
    inA.read(factorE);
    inA.read(sigmaE);
    // Records older than 1.02 lack radius, ang and axp, so these fields keep their previous
    // values.
    if (version >= 102) {
      inA.read(radiusE);
      inA.read(angE);
      inA.read(axpE);
    }
    inA.read(levelsE);
    inA.read(spinE);
    inA.read(precisionE);
    inA.read(scoreE);
    // Maps are read into copies of the current references. An absent field (ivmap in 1.02, both
    // before that) therefore keeps its object, and a rejected map in takeMaps leaves both fields
    // untouched.
    ebs_ObjectRef ivmap(ivmapE), map(mapE);
    if (version >= 103) ivmap.read(inA);
    if (version >= 102) map.read(inA);
    takeMaps(ivmap, map);
    return inA;
  }
  // Text of version 1.00 uses keys with a blank before "=" and has no radius, angle, spread or
  // maps.
  if (version == 100) {
    readOptional(inA, "position =", positionE);
    readOptional(inA, "surface =", surfaceE);
    readOptional(inA, "k abs =", kE);
    readOptional(inA, "factor =", factorE);
    readOptional(inA, "sigma =", sigmaE);
    readOptional(inA, "levels =", levelsE);
    readOptional(inA, "spin =", spinE);
    readOptional(inA, "precision =", precisionE);
    readOptional(inA, "score =", scoreE);
    return inA;
  }
  // Keys are tried in the order write emits them. Each key is optional.
  readOptional(inA, "score=", scoreE);
  readOptional(inA, "pos=", positionE);
  readOptional(inA, "surface=", surfaceE);
  readOptional(inA, "k=", kE);
  readOptional(inA, "factor=", factorE);
  readOptional(inA, "sigma=", sigmaE);
  readOptional(inA, "radius=", radiusE);
  readOptional(inA, "ang=", angE);
  readOptional(inA, "axp=", axpE);
  readOptional(inA, "prec=", precisionE);
  readOptional(inA, "levels=", levelsE);
  readOptional(inA, "spin=", spinE);
  ebs_ObjectRef ivmap(ivmapE), map(mapE);
  readOptional(inA, "ivmap=", ivmap);
  readOptional(inA, "map=", map);
  takeMaps(ivmap, map);
  return inA;
}

// Checks both references before swapping either, so an error leaves ivmapE and mapE unchanged.
// After the swaps, the caller's locals hold the old objects.
void vfv_CueInfo::takeMaps(ebs_ObjectRef& ivmapA, ebs_ObjectRef& mapA) {
  const char* function = "esm_InStream& vfv_CueInfo::read( esm_InStream& inA )";
  vfv_checkRef<eim_ImageVecMap>(ivmapA, vfv_imageVecMapRow(), function, "ivmap");
  vfv_checkRef<ets_VectorMap>(mapA, vfv_vectorMapRow(), function, "map");
  ivmapE.swap(ivmapA);
  mapE.swap(mapA);
}

float vfv_CueInfo::effRadius() const {
  const float p = precisionE == 0.0f ? 100.0f : precisionE;
  if (p < 1.0f) throw ert_Error("%s:\nprecision < 1", "float vfv_CueInfo::effRadius() const");
  const double coarsest = static_cast<double>(kE) * std::pow(static_cast<double>(factorE), levelsE - 1);
  return static_cast<float>(std::sqrt(2.0 * std::log(static_cast<double>(p))) * sigmaE / coarsest);
}

// x becomes 2·x0 − x, so with x0 = 1, x = 3 becomes −1. Negating spin and angle makes the
// directions run the other way.
void vfv_CueInfo::xMirror(float x0A) {
  positionE.xE = static_cast<float>(2.0 * x0A - static_cast<double>(positionE.xE));
  surfaceE.xE = -surfaceE.xE;
  spinE = -spinE;
  angE = -angE;
}

vfv_CueInfo vfv_CueInfo::xMirrored() const {
  vfv_CueInfo mirrored(*this);
  mirrored.xMirror(0.0f);
  return mirrored;
}

// The product is formed in 64 bits. Example: spin −8 and levels 5 give 40.
int32 vfv_CueInfo::vecSize() const {
  const int64 size = static_cast<int64>(std::abs(static_cast<int64>(spinE))) * levelsE;
  return static_cast<int32>(size);
}

void vfv_CueInfo::getAbsGaborJet(const eim_ByteImage& imageA, const ets_Float3DAlt& poseA,
                                 const ets_VectorMap2D& mapA, const vfv_Gabor& gaborA,
                                 ets_FloatVec& jetA) const {
  // The default rule keeps sigma 0, uses unclamped float acos, sets no depth limit (180), does no
  // normalisation and keeps the spread in double.
  vfv_gaborJet(*this, imageA, poseA, mapA, gaborA, vfv_JetRule(), jetA);
}

// The rotation is given as an axis-angle vector. Its axis (ny, −nx, 0) is (0,0,−1)×n, and its
// length is the angle acos(−nz) between them. Example: n = (1,0,0) gives axis (0,−1,0), angle π/2
// and vector (0,−π/2,0).
ets_Float3DMat vfv_surfaceRotation(const ets_Float3DVec& surfaceA, bool clampA) {
  const ets_Float3DVec n = surfaceA.normalized();
  ets_Float3DMat rotation = identity();
  // A normal already facing the viewer (nz = −1), or a NaN component, fails the test and keeps the
  // identity.
  if (!(n.zE > -1.0f)) return rotation;
  const ets_Float3DVec axis(n.yE, -n.xE, 0.0f);
  const double length = axis.norm();
  if (length == 0.0) {
    // No axis: a zero normal needs no turn, one along +z a half turn.
    if (n.zE > 0.0f) rotation.setRotation(ets_Float3DVec(static_cast<float>(kPi), 0.0f, 0.0f));
    return rotation;
  }
  float angle;
  // Rounding can leave −nz just outside [−1, 1], where acos gives NaN. The clamped path avoids
  // this and works in double.
  if (clampA) {
    double c = -static_cast<double>(n.zE);
    c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
    angle = static_cast<float>(std::acos(c));
  } else {
    angle = std::acos(-n.zE);
  }
  const float scale = static_cast<float>(angle / length);
  rotation.setRotation(ets_Float3DVec(axis.xE * scale, axis.yE * scale, 0.0f));
  return rotation;
}

// The third column is where the matrix sends the z axis. If its angle alpha from +z exceeds the
// limit, a turn by limit − alpha about z×v pulls it back onto the limit. Example: limit 60° and
// alpha 90° give a turn of −30°.
void vfv_limitDepth(float maxDepthAngleA, bool singleA, ets_Float3DMat& matA) {
  // A limit of 180 or more, or NaN, leaves matA unchanged.
  if (!(maxDepthAngleA < 180.0f)) return;
  const ets_Float3DVec v =
      ets_Float3DVec(matA.a13E, matA.a23E, matA.a33E).normalized();
  double c = v.zE;
  c = c < -1.0 ? -1.0 : (c > 1.0 ? 1.0 : c);
  double alpha = std::acos(c);
  double limit = maxDepthAngleA * kPi / 180.0;
  // In single mode both angles are rounded to float before the comparison, so borderline cases
  // match a float computation.
  if (singleA) {
    alpha = static_cast<float>(alpha);
    limit = static_cast<float>(limit);
  }
  if (!(alpha > limit)) return;
  const double turnAngle = singleA ? static_cast<double>(static_cast<float>(limit) -
                                                         static_cast<float>(alpha))
                                   : limit - alpha;
  // A column pointing straight away from the viewer turns about x.
  ets_Float3DVec axis(-v.yE, v.xE, 0.0f);
  // The axis is zero only for v = (0,0,−1), since alpha = 0 never exceeds a limit. That case turns
  // about x.
  if (axis.norm() == 0.0) axis = ets_Float3DVec(1.0f, 0.0f, 0.0f);
  const float scale = static_cast<float>(turnAngle / axis.norm());
  ets_Float3DMat turn;
  turn.setRotation(ets_Float3DVec(axis.xE * scale, axis.yE * scale, 0.0f));
  // Multiplying from the left applies the turn after matA.
  matA = turn * matA;
}

namespace {

// Clamps one wave-vector component to ±kMaxWave; for example 4.0 becomes 3.141 and −5 becomes
// −3.141.
float clampWave(float valueA) {
  if (std::fabs(valueA) <= kMaxWave) return valueA;
  return valueA >= 0.0f ? kMaxWave : -kMaxWave;
}

}  // namespace

void vfv_gaborJet(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
                  const ets_Float3DAlt& poseA, const ets_VectorMap2D& mapA,
                  const vfv_Gabor& gaborA, const vfv_JetRule& ruleA, ets_FloatVec& jetA) {
  // Only rules with refuseZeroSigmaE reject a zero envelope width.
  if (ruleA.refuseZeroSigmaE && cueA.sigmaE == 0.0f) {
    throw ert_Error("%s:\nsigma == 0", ruleA.functionE);
  }
  const float p = cueA.precisionE == 0.0f ? 100.0f : cueA.precisionE;
  if (p < 1.0f) throw ert_Error("%s:\nprecision < 1", ruleA.functionE);
  const float lnP = std::log(p);
  // With spin 0, sgn is −1 but nd is 0, so the jet is empty and the loop never runs.
  const int32 sgn = cueA.spinE > 0 ? 1 : -1;
  const int32 nd = cueA.spinE < 0 ? -cueA.spinE : cueA.spinE;
  // Negative level counts are treated as 0, which also gives an empty jet.
  const int32 levels = cueA.levelsE > 0 ? cueA.levelsE : 0;
  // The product nd·levels is checked in 64 bits, so the jet size fits an int32. Example: spin 8
  // and levels 5 give 40 entries.
  if (nd < 0 || static_cast<int64>(nd) * levels > 2147483647) {
    throw ert_Error("%s:\njet of %i levels and %i directions is too large", ruleA.functionE,
                    cueA.levelsE, cueA.spinE);
  }
  // The jet is sized and zeroed first, so an empty jet returns before any image work.
  jetA.size(nd * levels, false);
  for (int32 i = 0; i < jetA.size(); ++i) jetA[i] = 0.0f;
  if (jetA.size() == 0) return;

  const ets_Float3DMat rotation = vfv_surfaceRotation(cueA.surfaceE, ruleA.clampAngleE);
  const ets_Float3DVec projected = poseA * cueA.positionE;
  // The position goes through the pose, and its x and y then go through mapA to the image sampling
  // point q.
  const ets_Float2DVec q = mapA.map(ets_Float2DVec(projected.xE, projected.yE));
  ets_Float3DMat m = poseA.matE * rotation;
  vfv_limitDepth(ruleA.maxDepthAngleE, false, m);
  // k is the transpose of the inverse of the 2×2 upper-left block. Wave vectors transform this way
  // so that their phase against image positions survives the pose's linear map.
  const ets_Float2DMat inverse = ets_Float2DMat(m.a11E, m.a12E, m.a21E, m.a22E).inverted();
  const ets_Float2DMat k(inverse.a11E, inverse.a21E, inverse.a12E, inverse.a22E);

  // The directions cover spread·π, and a negative spin steps them clockwise. Example: axp 0 and
  // spin 8 give a step of π/8 (22.5°), covering start to start+157.5°; axp 1 halves that.
  double spread = std::pow(2.0, -static_cast<double>(cueA.axpE));
  if (ruleA.floatSpreadE) spread = static_cast<float>(spread);
  const float step = static_cast<float>(spread * sgn * kPi / nd);
  const float start = ruleA.floatSpreadE ? static_cast<float>(cueA.angE * 0.017453292519943295)
                                         : static_cast<float>(cueA.angE * kPi / 180.0);
  float kl = cueA.kE;
  // Results are stored level-major, with level l and direction d at l·nd + d. The wave number is
  // multiplied by factor per level, for example k 1.5 and factor 0.5 give 1.5, 0.75, 0.375.
  for (int32 l = 0; l < levels; ++l) {
    float angle = start;
    for (int32 d = 0; d < nd; ++d) {
      // At angle 0 the unrotated wave points along +y with length kl.
      const ets_Float2DVec wave = k * ets_Float2DVec(kl * std::sin(angle), kl * std::cos(angle));
      const ets_Float2DVec clamped(clampWave(wave.xE), clampWave(wave.yE));
      const ebs_Complex r = gaborA.response(imageA, q, clamped, cueA.sigmaE, lnP);
      // The magnitude of the complex response, computed with hypot in double.
      jetA[l * nd + d] =
          static_cast<float>(std::hypot(static_cast<double>(r.reE), static_cast<double>(r.imE)));
      angle += step;
    }
    kl *= cueA.factorE;
  }
  // Scales the jet to unit Euclidean length; an all-zero jet stays zero instead of being divided
  // by 0.
  if (ruleA.normalizeE) {
    double sum = 0.0;
    for (int32 i = 0; i < jetA.size(); ++i) sum += static_cast<double>(jetA[i]) * jetA[i];
    if (sum > 0.0) {
      const float scale = static_cast<float>(1.0 / std::sqrt(sum));
      for (int32 i = 0; i < jetA.size(); ++i) jetA[i] *= scale;
    }
  }
}
