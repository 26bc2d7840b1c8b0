/*
 * Implements the cue-model creators. The abstract base only sends assignments through a class-id
 * check. The advanced creator hands the pipeline to the vfv_PoseSampler it inherits and supplies
 * one Gabor jet rule per cue; the compact creator samples on its own. Compact process validates
 * the image, the model and the reference graph, estimates the pose, bounds the cues' windows, then
 * cuts and perhaps shrinks that region into sampledE. It then refits the pose on the moved
 * landmarks and appends one weighted unit jet per cue. Both readers parse into a temporary and
 * assign it last, so a failing record keeps the old settings; the const process methods reuse
 * mutable work members.
 */
#include "vision/zendrik_legacy/vfv/CueModelFvc.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vfr/ClassRows.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"
#include "vision/zendrik_legacy/vfr/GaborFrame.h"
#include "vision/zendrik_legacy/vfv/ClassRows.h"
#include "vision/zendrik_legacy/vfv/PoseFrame.h"

namespace {

// Record versions 1.00 and 1.01 as the version header stores them; the widths pad each ASCII key
// to 26 or 20 characters.
constexpr int32 kAdvancedVersion = 100;
constexpr int32 kCompactVersion = 101;
constexpr int32 kAdvancedKeyWidth = 26;
constexpr int32 kCompactKeyWidth = 20;
// Turns the compact creator's max depth angle from degrees to radians for std::cos.
constexpr double kFvcPi = 3.14159265358979323846;

// Full signatures used as the head of error texts, so an error raised in a helper still names the
// public method; the tests compare them verbatim.
constexpr const char* kAdvancedProcess =
    "float vfv_AdvancedFvc::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, "
    "ets_FloatVec& vecA ) const";
constexpr const char* kAdvancedRead = "esm_InStream& vfv_AdvancedFvc::read( esm_InStream& inA )";
constexpr const char* kCompactProcess =
    "float vfv_CompactFvc::process( const eim_Image& imageA, const egp_SpatialGraph& graphA, "
    "ets_FloatVec& vecA ) const";
constexpr const char* kCompactRead = "esm_InStream& vfv_CompactFvc::read( esm_InStream& inA )";

// Scales a jet in place; the compact creator applies a cue's facing weight with it.
void scaleJet(ets_FloatVec& jetA, float factorA) {
  for (int32 i = 0; i < jetA.size(); ++i) jetA[i] *= factorA;
}

// Writes the jet at offsetA and advances the offset by its length; outA must already hold offsetA
// plus the jet's length entries.
void append(ets_FloatVec& outA, int32& offsetA, const ets_FloatVec& jetA) {
  for (int32 i = 0; i < jetA.size(); ++i) outA[offsetA + i] = jetA[i];
  offsetA += jetA.size();
}

}  // namespace

// ---------------------------------------------------------------------------
// vfv_CueModelFvc

ebs_Object& vfv_CueModelFvc::operator=(const ebs_Object& objectA) {
  // Assignment from any object goes through ebs_assignAs with this class's id, and the signature
  // labels its error.
  return ebs_assignAs(*this, objectA, vfv_classIdArrG[4],
                      "ebs_Object& vfv_CueModelFvc::operator=( const ebs_Object& objectA ) ");
}

vfr_FeatureVectorCreator& vfv_CueModelFvc::operator=(const vfr_FeatureVectorCreator& creatorA) {
  // Routes through the ebs_Object form so the class check applies here too.
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_CueModelFvc& vfv_CueModelFvc::operator=(const vfv_CueModelFvc&) { return *this; }

const ebs_ClassId& vfv_CueModelFvc::pid() const { return vfv_classIdArrG[4]; }

// ---------------------------------------------------------------------------
// vfv_AdvancedFvc

vfv_AdvancedFvc::vfv_AdvancedFvc() : maxGaborDepthAngleE(200.0f) {}

// The bases are copied first, then the settings operator copies the pose settings and the depth
// limit; gaborE starts default.
vfv_AdvancedFvc::vfv_AdvancedFvc(const vfv_AdvancedFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_CueModelFvc(creatorA), vfv_PoseSampler() {
  *this = creatorA;
}

// Starts from defaults, then assigns through the class-checked ebs_Object form.
vfv_AdvancedFvc::vfv_AdvancedFvc(const ebs_Object& objectA) : vfv_AdvancedFvc() { *this = objectA; }

ebs_Object& vfv_AdvancedFvc::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfv_classIdArrG[8],
                      "ebs_Object& vfv_AdvancedFvc::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModelFvc& vfv_AdvancedFvc::operator=(const vfv_CueModelFvc& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_AdvancedFvc& vfv_AdvancedFvc::operator=(const vfv_AdvancedFvc& creatorA) {
  if (this == &creatorA) return *this;
  // Copies the vfv_PoseSampler settings only; work members such as gaborE keep their state.
  copyPoseSettings(creatorA);
  maxGaborDepthAngleE = creatorA.maxGaborDepthAngleE;
  return *this;
}

const ebs_ClassId& vfv_AdvancedFvc::pid() const { return vfv_classIdArrG[8]; }

const vfv_CueModel& vfv_AdvancedFvc::cueModel() const {
  return vfv_modelOf(cueModelE, "const vfv_CueModel& vfv_AdvancedFvc::cueModel() const");
}

esm_OutStream& vfv_AdvancedFvc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kAdvancedVersion, true);
  // The depth limit is handed to writePoseSettings, which places it among the shared keys, all
  // padded to 26 characters.
  writePoseSettings(outA, kAdvancedKeyWidth, "max gabor depth angle =", maxGaborDepthAngleE);
  return outA;
}

esm_InStream& vfv_AdvancedFvc::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kAdvancedVersion, true);
  // A default-constructed temporary takes the fields and replaces *this only after
  // readPoseSettings returns, so a record that raises leaves this creator unchanged.
  vfv_AdvancedFvc in;
  in.readPoseSettings(inA, "max gabor depth angle =", in.maxGaborDepthAngleE, kAdvancedRead);
  *this = in;
  return inA;
}

void vfv_AdvancedFvc::getJet(const vfv_CueInfo& cueA, const eim_ByteImage& cropA,
                             const ets_Float3DAlt& poseA, const ets_VectorMap2D& mapA,
                             const vfv_Gabor& gaborA, ets_FloatVec& jetA) const {
  // Advanced rule: sigma 0 raises, labelled with the short getJet name; the surface's depth angle
  // is clamped to maxGaborDepthAngleE; the jet is normalised to unit length.
  vfv_JetRule rule;
  rule.functionE = "void vfv_AdvancedFvc::getJet(....)";
  rule.refuseZeroSigmaE = true;
  rule.clampAngleE = true;
  rule.maxDepthAngleE = maxGaborDepthAngleE;
  rule.normalizeE = true;
  vfv_gaborJet(cueA, cropA, poseA, mapA, gaborA, rule, jetA);
}

void vfv_AdvancedFvc::sampleCue(const vfv_CueInfo& cueA, const ets_Float3DAlt& poseA,
                                ets_FloatVec& vecA) const {
  // Per-cue hook of the pose sampler: the crop and the radial-basis map come from frameE, the
  // sampler's state for the face being processed.
  getJet(cueA, frameE.imageE, poseA, frameE.rbfE, gaborE, vecA);
}

float vfv_AdvancedFvc::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                               ets_FloatVec& vecA) const {
  // gaborE is mutable and is initialised on every call before any jet is taken.
  gaborE.init();
  // The pose sampler runs the whole pipeline, and its errors carry this signature.
  return sampleFace(imageA, graphA, vecA, kAdvancedProcess);
}

// ---------------------------------------------------------------------------
// vfv_CompactFvc

vfv_CompactFvc::vfv_CompactFvc()
    : eyeDistanceE(0.0f),
      scaleMarginE(0.0f),
      symmetricE(false),
      histEqualizationE(false),
      maxDepthAngleE(0.0f),
      weightInfluenceE(1.0f) {}

// The bases are copied, then the settings operator runs; the work members start empty.
vfv_CompactFvc::vfv_CompactFvc(const vfv_CompactFvc& creatorA)
    : ert_RefCounter(), ebs_Object(creatorA), vfv_CueModelFvc(creatorA) {
  *this = creatorA;
}

vfv_CompactFvc::vfv_CompactFvc(const ebs_Object& objectA) : vfv_CompactFvc() { *this = objectA; }

ebs_Object& vfv_CompactFvc::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfv_classIdArrG[6],
                      "ebs_Object& vfv_CompactFvc::operator=( const ebs_Object& objectA ) ");
}

vfv_CueModelFvc& vfv_CompactFvc::operator=(const vfv_CueModelFvc& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vfv_CompactFvc& vfv_CompactFvc::operator=(const vfv_CompactFvc& creatorA) {
  if (this == &creatorA) return *this;
  refGraphE = creatorA.refGraphE;
  eyeDistanceE = creatorA.eyeDistanceE;
  scaleMarginE = creatorA.scaleMarginE;
  cueModelE = creatorA.cueModelE;
  symmetricE = creatorA.symmetricE;
  histEqualizationE = creatorA.histEqualizationE;
  maxDepthAngleE = creatorA.maxDepthAngleE;
  weightInfluenceE = creatorA.weightInfluenceE;
  vectorMapE = creatorA.vectorMapE;
  return *this;
}

const ebs_ClassId& vfv_CompactFvc::pid() const { return vfv_classIdArrG[6]; }

const vfv_CueModel& vfv_CompactFvc::cueModel() const {
  return vfv_modelOf(cueModelE, "const vfv_CueModel& vfv_CompactFvc::cueModel() const");
}

int32 vfv_CompactFvc::vecSize(int32 indexA) const {
  const int32 size = cueModel().vecSize(indexA);
  // A left shift by one doubles the length, so a 40-value block becomes 80 when each cue is
  // sampled with its mirror.
  return symmetricE ? size << 1 : size;
}

esm_OutStream& vfv_CompactFvc::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCompactVersion, true);
  const int32 w = kCompactKeyWidth;
  // The keys are written in the order read expects them.
  ebs_writeField(outA, vfr_paddedKey("ref graph =", w).c_str(), refGraphE);
  ebs_writeField(outA, vfr_paddedKey("eye distance =", w).c_str(), eyeDistanceE);
  ebs_writeField(outA, vfr_paddedKey("scale margin =", w).c_str(), scaleMarginE);
  ebs_writeField(outA, vfr_paddedKey("cue model =", w).c_str(), cueModelE);
  ebs_writeField(outA, vfr_paddedKey("symmetric =", w).c_str(), symmetricE);
  ebs_writeField(outA, vfr_paddedKey("hist equalization =", w).c_str(), histEqualizationE);
  ebs_writeField(outA, vfr_paddedKey("max depth angle =", w).c_str(), maxDepthAngleE);
  ebs_writeField(outA, vfr_paddedKey("weight influence =", w).c_str(), weightInfluenceE);
  ebs_writeField(outA, vfr_paddedKey("vector map =", w).c_str(), vectorMapE);
  return outA;
}

esm_InStream& vfv_CompactFvc::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  // The version returned tells whether the weight influence field is present, which it is from
  // 1.01 on.
  const int32 version = ebs_version(inA, pid(), kCompactVersion, true);
  // Starting from a copy of *this means a 1.00 record keeps the current weight influence instead
  // of the default.
  vfv_CompactFvc in(*this);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "eye distance =", in.eyeDistanceE);
  ebs_readField(inA, "scale margin =", in.scaleMarginE);
  ebs_readField(inA, "cue model =", in.cueModelE);
  ebs_readField(inA, "symmetric =", in.symmetricE);
  ebs_readField(inA, "hist equalization =", in.histEqualizationE);
  ebs_readField(inA, "max depth angle =", in.maxDepthAngleE);
  if (version >= 101) ebs_readField(inA, "weight influence =", in.weightInfluenceE);
  ebs_readField(inA, "vector map =", in.vectorMapE);
  // References are checked only after every field is read; a failure raises before the assignment
  // below, so *this keeps its settings.
  vfr_checkGraphRef(in.refGraphE, kCompactRead, "ref graph");
  vfv_checkRef<vfv_CueModel>(in.cueModelE, vfv_cueModelRow(), kCompactRead, "cue model");
  vfv_checkRef<ets_VectorMap>(in.vectorMapE, vfv_vectorMapRow(), kCompactRead, "vector map");
  *this = in;
  return inA;
}

float vfv_CompactFvc::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                              ets_FloatVec& vecA) const {
  // Raises unless imageA is a byte image; this check comes before all others.
  const eim_ByteImage& image = vfr_byteImage(imageA, kCompactProcess);
  // Validates the model reference so that the error carries process's signature rather than
  // cueModel's; the result is not needed.
  vfv_modelOf(cueModelE, kCompactProcess);
  gaborE.init();
  // The symmetric view shares the same model object and lists 2n cues, each cue followed by its
  // mirror; it lives only for this call.
  vfv_SymCueModel sym;
  sym.shareBaseModel(cueModelE.objectPtr());
  const vfv_CueModel& model = symmetricE ? static_cast<const vfv_CueModel&>(sym) : cueModel();
  const int32 n = model.size();
  // Fits the reference to the input landmarks, normalised by the eye distance; it raises when the
  // reference lacks eye nodes. It runs before the empty-model case, so a bad graph is reported
  // even without cues.
  ets_Float3DAlt pose =
      vfv_normalizedReference(refGraphE, eyeDistanceE, graphA, kCompactProcess, refWorkE);
  // vecA is written only on success, so an error raised above leaves it untouched.
  if (n == 0) {
    vecA.size(0, false);
    return 1.0f;
  }

  // Face scale and the region the cues' windows cover.
  const ets_Float2DAlt xy = pose.xy();
  // The determinant of the 2D linear part is the area scale and its root the linear face scale;
  // the 0.01 floor keeps sc at least 0.1. A face 2.6 times the reference size gives det 6.76 and
  // sc 2.6.
  const float det = xy.matE.a11E * xy.matE.a22E - xy.matE.a12E * xy.matE.a21E;
  const float sc = std::sqrt(std::fmax(0.01f, det));
  float xMin = FLT_MAX, yMin = FLT_MAX, xMax = -FLT_MAX, yMax = -FLT_MAX;
  vfv_CueInfo cue;
  for (int32 i = 0; i < n; ++i) {
    model.getCueInfo(i, cue);
    const float r = cue.effRadius() * sc;
    const ets_Float3DVec q = pose * cue.positionE;
    xMin = std::fmin(xMin, q.xE - r);
    yMin = std::fmin(yMin, q.yE - r);
    xMax = std::fmax(xMax, q.xE + r);
    yMax = std::fmax(yMax, q.yE + r);
  }
  // Rejects a bound beyond half the int32 range, and also NaN because the comparison then fails,
  // so region sizes stay in int32; a cue with k 0 ends here.
  auto corner = [](float valueA) {
    if (!(std::fabs(valueA) <= 2147483647.0f / 2)) {
      throw ert_Error("%s:\nsampled region of the cues is too large", kCompactProcess);
    }
    return static_cast<int32>(valueA);
  };
  const int32 rx0 = corner(std::floor(xMin)), ry0 = corner(std::floor(yMin));
  const int32 rx1 = corner(std::ceil(xMax)), ry1 = corner(std::ceil(yMax));

  // The sampled image: the region itself, or shrunk by block averages.
  egp_SpatialGraph landmarks(graphA);
  // The face scale less the margin, rounded to nearest and at least 1: sc 2.6 gives 3; with margin
  // 1, round(1.6) gives 2; with margin 5, max(1, -2.4) gives 1.
  const double shrink = std::nearbyint(std::fmax(1.0, static_cast<double>(sc - scaleMarginE)));
  const int32 f = shrink > 65536.0 ? 65536 : static_cast<int32>(shrink);
  const int32 iw = image.width(), ih = image.height();
  // Unshrunk: the full unclipped region, where pixels outside the image stay 0; the landmarks move
  // by the region's corner.
  if (f == 1) {
    const int32 w = rx1 - rx0, h = ry1 - ry0;
    sampledE.size(w, h);
    uint8* out = sampledE.pixels();
    for (int64 i = 0; i < static_cast<int64>(w) * h; ++i) out[i] = 0;
    for (int32 y = std::max(ry0, 0); y < std::min(ry1, ih); ++y) {
      for (int32 x = std::max(rx0, 0); x < std::min(rx1, iw); ++x) {
        out[static_cast<int64>(y - ry0) * w + (x - rx0)] =
            image.pixels()[static_cast<int64>(y) * iw + x];
      }
    }
    vfv_moveNodesXY(landmarks, static_cast<float>(-rx0), static_cast<float>(-ry0));
  } else {
    // Shrunk: the region is clipped to the image first and only whole f by f blocks are kept. A
    // clipped width of 100 with f 3 gives 33 columns; an empty clip gives size 0.
    const int32 cx0 = std::max(rx0, 0), cy0 = std::max(ry0, 0);
    const int32 cx1 = std::min(rx1, iw), cy1 = std::min(ry1, ih);
    const int32 w = cx1 > cx0 ? (cx1 - cx0) / f : 0;
    const int32 h = cy1 > cy0 ? (cy1 - cy0) / f : 0;
    sampledE.size(w, h);
    const float factor = static_cast<float>(1.0 / (static_cast<double>(f) * f));
    // One int64 sum per output column; it is reset for every output row and collects f rows of f
    // pixels.
    rowSumsE.assign(static_cast<size_t>(w), 0);
    for (int32 v = 0; v < h; ++v) {
      std::fill(rowSumsE.begin(), rowSumsE.end(), 0);
      for (int32 dy = 0; dy < f; ++dy) {
        const uint8* row = image.pixels() + static_cast<int64>(cy0 + f * v + dy) * iw + cx0;
        for (int32 u = 0; u < w; ++u) {
          for (int32 dx = 0; dx < f; ++dx) rowSumsE[u] += row[f * u + dx];
        }
      }
      for (int32 u = 0; u < w; ++u) {
        // The rounded block mean; factor is 1/(f*f), which is 1/9 for f 3.
        sampledE.pixels()[static_cast<int64>(v) * w + u] =
            static_cast<uint8>(std::nearbyint(static_cast<float>(rowSumsE[u]) * factor));
      }
    }
    // The landmarks move by the clipped corner, then every coordinate, z included, is divided by f
    // to match the shrunk image.
    vfv_moveNodesXY(landmarks, static_cast<float>(-cx0), static_cast<float>(-cy0));
    const float inverse = 1.0f / static_cast<float>(f);
    for (int32 i = 0; i < landmarks.numberOfNodes(); ++i) {
      ets_Float3DVec& p = landmarks.position(i);
      p = ets_Float3DVec(p.xE * inverse, p.yE * inverse, p.zE * inverse);
    }
  }

  // Refits the pose on the landmarks in sampledE's coordinates and fills rbfE, the map the jets
  // are sampled through.
  pose = vfv_layOnto(landmarks, refWorkE, rbfE);
  if (histEqualizationE) histEqualizationWorkE.equalize(sampledE, sampledE);
  // The weight threshold: the default of 0 degrees gives c = 1, and 60 degrees gives c = 0.5.
  const float c = static_cast<float>(std::cos(maxDepthAngleE * kFvcPi / 180.0));

  ets_FloatVec out;
  // The symmetric view's vecSize covers both members of each pair, so every appended jet fits.
  out.size(model.vecSize(), false);
  int32 offset = 0;
  ets_FloatVec jet;
  vfv_JetRule rule;
  // Only normalisation: each jet has unit length before weighting.
  rule.normalizeE = true;
  for (int32 i = 0; i < n; ++i) {
    model.getCueInfo(i, cue);
    vfv_gaborJet(cue, sampledE, pose, rbfE, gaborE, rule, jet);
    // Weight is v*w + (1 - w), with v the facing term less c floored at 0. With w 0 every weight
    // is 1; with w 1 and c 0.5, a cue whose -vfv_facing is 1 gets 0.5.
    const float v = std::fmax(0.0f, -vfv_facing(pose.matE, cue.surfaceE) - c);
    scaleJet(jet, static_cast<float>(static_cast<double>(v * weightInfluenceE) +
                                     (1.0 - static_cast<double>(weightInfluenceE))));
    append(out, offset, jet);
  }
  vfr_mapVector(vectorMapE, out);
  // vecA is assigned only here, after the vector map, and confidence is 1 on both returns.
  vecA = out;
  return 1.0f;
}
