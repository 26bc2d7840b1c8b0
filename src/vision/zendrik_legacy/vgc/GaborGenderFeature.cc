/*
 * Computes gender scores from Gabor jets sampled on a face that is rigidly aligned to a reference
 * graph and warped into a square work image. vgc_GaborGenderFeature samples a fixed grid, packs
 * the jet magnitudes into a byte patch and lets a boosted feature score it.
 * vgc_LogLossGaborFeature samples chosen points and returns a weighted sum of magnitude products.
 * Both classes read each record into a temporary, validate it there and only then assign it, so a
 * refused record leaves the object unchanged. Assignment clears initialisedE, and the lazy init()
 * then rebuilds the mutable working state that scoring reuses.
 */
#include "vision/zendrik_legacy/vgc/GaborGenderFeature.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vgc/ClassRows.h"

namespace {

// Records carry these numbers as the header version, so 101 appears in text records as 1.01 and
// 100 as 1.00.
constexpr int32 kGaborGenderFeatureVersion = 101;
constexpr int32 kLogLossGaborFeatureVersion = 100;

// The largest patch the Gabor feature lays out, and the largest work image
// of the log-loss feature.
constexpr int64 kMaxPatchBytes = 1 << 24;
// check() refuses any work size outside [1, kMaxWorkSize].
constexpr int32 kMaxWorkSize = 4096;

// Function signatures used as the prefix of parse and init error messages.
const char kGaborRead[] = "esm_InStream& vgc_GaborGenderFeature::read( esm_InStream& inA )";
const char kGaborInit[] = "void vgc_GaborGenderFeature::init() const";
const char kGaborScore[] =
    "float vgc_GaborGenderFeature::calculateGenderScore( const eim_ByteImage& imageA, const "
    "egp_SpatialGraph& graphA ) const";
const char kLogLossInit[] = "void vgc_LogLossGaborFeature::init()";

// Node mask with all 32 bits set, passed to center, move and scale of the reference graph copy in
// calculateGenderScore.
const ebs_BitField kAllNodes(0xFFFFFFFFu);

}  // namespace

// ---------------------------------------------------------------------------
// vgc_GaborGenderFeature

vgc_GaborGenderFeature::vgc_GaborGenderFeature()
    : patchWidthE(32),
      patchHeightE(32),
      levelsE(8),
      orientationsE(8),
      initialisedE(false),
      stepE(0) {}

// Both constructors delegate to the default constructor before assigning, so the mutable working
// state starts empty and uninitialised.
vgc_GaborGenderFeature::vgc_GaborGenderFeature(const vgc_GaborGenderFeature& featureA)
    : vgc_GaborGenderFeature() {
  *this = featureA;
}

vgc_GaborGenderFeature::vgc_GaborGenderFeature(const ebs_Object& objectA)
    : vgc_GaborGenderFeature() {
  *this = objectA;
}

ebs_Object& vgc_GaborGenderFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vgc_GaborGenderFeature>(
      *this, objectA, vgc_gaborGenderFeatureRow(),
      "ebs_Object& vgc_GaborGenderFeature::operator=( const ebs_Object& objectA ) ");
}

// Copies only the streamed fields; the patch, grid, kernels and work image of the target are left
// for init() to rebuild.
vgc_GaborGenderFeature& vgc_GaborGenderFeature::operator=(const vgc_GaborGenderFeature& featureA) {
  if (this == &featureA) return *this;
  featureArrE = featureA.featureArrE;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  refGraphE = featureA.refGraphE;
  levelsE = featureA.levelsE;
  orientationsE = featureA.orientationsE;
  // Forces the next init() to resize everything from the new sizes; keeping the old flag would
  // score with buffers laid out for the previous configuration.
  initialisedE = false;
  return *this;
}

bool vgc_GaborGenderFeature::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vgc_GaborGenderFeature::pid() const { return vgc_gaborGenderFeatureRow(); }

// read() expects the same labels in this exact order, so both lists must change together.
esm_OutStream& vgc_GaborGenderFeature::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kGaborGenderFeatureVersion);
  ebs_writeField(outA, "feature arr = ", featureArrE);
  ebs_writeField(outA, "patch width = ", patchWidthE);
  ebs_writeField(outA, "patch height = ", patchHeightE);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "levels = ", levelsE);
  ebs_writeField(outA, "orientations = ", orientationsE);
  return outA;
}

esm_InStream& vgc_GaborGenderFeature::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kGaborGenderFeatureVersion);
  // Fields go into a fresh object first, so a record refused by layoutFault never reaches *this.
  vgc_GaborGenderFeature in;
  ebs_readField(inA, "feature arr =", in.featureArrE);
  ebs_readField(inA, "patch width =", in.patchWidthE);
  ebs_readField(inA, "patch height =", in.patchHeightE);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "levels =", in.levelsE);
  ebs_readField(inA, "orientations =", in.orientationsE);
  const std::string fault = in.layoutFault();
  if (!fault.empty()) inA.parseError("%s:\n%s", kGaborRead, fault.c_str());
  *this = in;
  // The assignment above cleared initialisedE, so this rebuilds the working state for the new
  // fields.
  init();
  return inA;
}

// Checks run from cheap to dependent, so later divisions never see a zero level or orientation
// count. Defaults 32 x 32, 8 levels, 8 orientations give grid 4 and tile 4: 4 x 8 = 32 fits both
// sides and 4 <= 4.
std::string vgc_GaborGenderFeature::layoutFault() const {
  if (patchWidthE < 1 || patchHeightE < 1 ||
      static_cast<int64>(patchWidthE) * patchHeightE > kMaxPatchBytes) {
    return "patch of " + std::to_string(patchWidthE) + " x " + std::to_string(patchHeightE) +
           " bytes";
  }
  if (levelsE < 1 || levelsE > egc_MAX_GABOR_LEVELS || orientationsE < 1 ||
      orientationsE > egc_MAX_GABOR_DIRECTIONS) {
    return std::to_string(levelsE) + " levels and " + std::to_string(orientationsE) +
           " orientations";
  }
  // grid is the side G of the sample grid and tile the side B of one patch tile. For example, 4
  // orientations give B = 8 and 8 x 8 = 64 > 32, which is refused; 40 levels give G = 0, which is
  // also refused.
  const int32 grid = patchWidthE / levelsE;
  const int32 tile = patchWidthE / orientationsE;
  // B <= G matters because fillPatch reads jet u + v B for u, v < B. The largest index, B*B - 1,
  // must stay below the G*G jets that the grid yields.
  if (grid < 1 || static_cast<int64>(tile) * levelsE > patchWidthE ||
      static_cast<int64>(tile) * orientationsE > patchHeightE || tile > grid) {
    return "tiles of " + std::to_string(tile) + " x " + std::to_string(tile) + " from a grid of " +
           std::to_string(grid) + " x " + std::to_string(grid) + " for " + std::to_string(levelsE) +
           " levels and " + std::to_string(orientationsE) +
           " orientations do not fit into the patch of " + std::to_string(patchWidthE) + " x " +
           std::to_string(patchHeightE);
  }
  // The final check compares featureArrE with the patch size.
  return vgc_featureArrFault(featureArrE, patchWidthE, patchHeightE);
}

// The working members are mutable, so this const call can prepare them once and return immediately
// afterwards.
void vgc_GaborGenderFeature::init() const {
  if (initialisedE) return;
  const std::string fault = layoutFault();
  if (!fault.empty()) throw ert_Error("%s:\n%s", kGaborInit, fault.c_str());
  // The patch is reallocated and zeroed, so bytes outside every tile stay 0.
  patchE.assign(static_cast<size_t>(patchWidthE) * static_cast<size_t>(patchHeightE), 0);
  workImageE.size(WORK_SIZE, WORK_SIZE);
  const int32 g = patchWidthE / levelsE;
  // With G = 4 the step is 128 / 4 = 32. Integer halving puts the first point at 16, so the grid
  // rows and columns fall at 16, 48, 80 and 112.
  stepE = WORK_SIZE / g;
  const float first = static_cast<float>(stepE / 2);
  const float step = static_cast<float>(stepE);
  gridE.create(first, first, g, g, step, step);
  // The kernel parameters are fixed constants here, whereas the log-loss feature streams its own
  // parameters.
  gaborParamE.create(levelsE, orientationsE, 1.4, 0.8333, 4.63, 6.0);
  initialisedE = true;
}

void vgc_GaborGenderFeature::fillPatch(const egc_APhHomCueArr& jetsA) const {
  init();
  const int32 g = patchWidthE / levelsE;
  const int32 b = patchWidthE / orientationsE;
  // The grid must deliver at least G*G jets, and each jet must carry every level-orientation
  // kernel that component indexes.
  if (jetsA.size() < g * g || jetsA.gaborParam().size() < levelsE * orientationsE) {
    throw ert_Error("%s:\n%i jets of %i magnitudes for a grid of %i x %i and %i kernels",
                    "void vgc_GaborGenderFeature::fillPatch( const egc_APhHomCueArr& jetsA ) const",
                    jetsA.size(), jetsA.gaborParam().size(), g, g, levelsE * orientationsE);
  }
  for (int32 a = 0; a < levelsE; ++a) {
    for (int32 o = 0; o < orientationsE; ++o) {
      // Kernels are numbered orientation-major: level 2 with orientation 3 under 8 levels is
      // kernel 8 x 3 + 2 = 26.
      const int32 component = levelsE * o + a;
      for (int32 v = 0; v < b; ++v) {
        // Tile (level a, orientation o) starts at column B a and row B o. With B = 4, level 2 with
        // orientation 3 starts at column 8, row 12.
        uint8* row = patchE.data() + static_cast<size_t>(b * o + v) * patchWidthE + b * a;
        for (int32 u = 0; u < b; ++u) {
          // Tile element (u, v) takes jet u + v B, so with B = G each tile is the whole grid in
          // row order.
          const float magnitude = jetsA.jet(u + v * b)[component].absE;
          // Magnitudes are scaled to bytes and clamped: 1.2 gives 306, stored as 255; 0.5 gives
          // 127.
          const int32 value = ebs_truncToInt32(255.0f * magnitude);
          row[u] = static_cast<uint8>(value > 255 ? 255 : (value < 0 ? 0 : value));
        }
      }
    }
  }
}

float vgc_GaborGenderFeature::calculateGenderScore(const eim_ByteImage& imageA,
                                                   const egp_SpatialGraph& graphA) const {
  init();
  const vpf_Feature& feature =
      vgc_scoringFeature(featureArrE, patchWidthE, patchHeightE, kGaborScore);
  // refGraphE is kept in patch coordinates. This copy is centred at the origin, scaled by 128 /
  // patch width (4 for 32) and moved to the work image centre (64, 64).
  egp_SpatialGraph ref = refGraphE;
  const ets_Float3DVec centre = ref.center(kAllNodes);
  ref.move(ets_Float3DVec(-centre.xE, -centre.yE, -centre.zE), kAllNodes);
  ref.scale(static_cast<float>(WORK_SIZE) / static_cast<float>(patchWidthE), kAllNodes);
  const float half = static_cast<float>(WORK_SIZE / 2);
  ref.move(ets_Float3DVec(half, half, 0.0f), kAllNodes);
  // The face graph is aligned rigidly onto the scaled reference, and the warp resamples the input
  // into the 128 x 128 work image.
  const ets_Float2DAlt alt = egp_float2DAlt(graphA, ref, ets_RIGID);
  workImageE.warp(imageA, alt, WORK_SIZE, WORK_SIZE);
  cueImageE.init(workImageE, gaborParamE);
  // Jets are sampled at the grid points in grid order, which is the order that fillPatch expects.
  cueImageE.extractCues(gridE, jetsE);
  fillPatch(jetsE);
  return vgc_activityScore(feature.activity(patchE.data(), patchWidthE));
}

// ---------------------------------------------------------------------------
// vgc_LogLossGaborFeature

vgc_LogLossGaborFeature::vgc_LogLossGaborFeature()
    : featureDimensionE(0),
      levelsE(8),
      orientationsE(8),
      maximumE(1.4f),
      factorE(0.8333f),
      sigmaE(4.63f),
      precisionE(6.0f),
      workSizeE(128),
      scoreAdjustFactorE(0.1f),
      initialisedE(false) {}

vgc_LogLossGaborFeature::vgc_LogLossGaborFeature(const vgc_LogLossGaborFeature& featureA)
    : vgc_LogLossGaborFeature() {
  *this = featureA;
}

vgc_LogLossGaborFeature::vgc_LogLossGaborFeature(const ebs_Object& objectA)
    : vgc_LogLossGaborFeature() {
  *this = objectA;
}

ebs_Object& vgc_LogLossGaborFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vgc_LogLossGaborFeature>(
      *this, objectA, vgc_logLossGaborFeatureRow(),
      "ebs_Object& vgc_LogLossGaborFeature::operator=( const ebs_Object& objectA ) ");
}

// As with the Gabor feature, only the streamed fields are copied and initialisedE is cleared so
// that init() rebuilds.
vgc_LogLossGaborFeature& vgc_LogLossGaborFeature::operator=(
    const vgc_LogLossGaborFeature& featureA) {
  if (this == &featureA) return *this;
  featureDimensionE = featureA.featureDimensionE;
  featureIndicesE = featureA.featureIndicesE;
  featureWeightsE = featureA.featureWeightsE;
  gaborLocationsE = featureA.gaborLocationsE;
  refGraphE = featureA.refGraphE;
  levelsE = featureA.levelsE;
  orientationsE = featureA.orientationsE;
  maximumE = featureA.maximumE;
  factorE = featureA.factorE;
  sigmaE = featureA.sigmaE;
  precisionE = featureA.precisionE;
  workSizeE = featureA.workSizeE;
  scoreAdjustFactorE = featureA.scoreAdjustFactorE;
  initialisedE = false;
  return *this;
}

bool vgc_LogLossGaborFeature::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vgc_LogLossGaborFeature::pid() const { return vgc_logLossGaborFeatureRow(); }

esm_OutStream& vgc_LogLossGaborFeature::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kLogLossGaborFeatureVersion);
  ebs_writeField(outA, "feature dimension = ", featureDimensionE);
  ebs_writeField(outA, "feature indices = ", featureIndicesE);
  ebs_writeField(outA, "feature weights = ", featureWeightsE);
  ebs_writeField(outA, "gabor locations = ", gaborLocationsE);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "levels = ", levelsE);
  ebs_writeField(outA, "orientations = ", orientationsE);
  ebs_writeField(outA, "maximum = ", maximumE);
  ebs_writeField(outA, "factor = ", factorE);
  ebs_writeField(outA, "sigma = ", sigmaE);
  ebs_writeField(outA, "precision = ", precisionE);
  ebs_writeField(outA, "work size = ", workSizeE);
  ebs_writeField(outA, "score adjust factor = ", scoreAdjustFactorE);
  return outA;
}

// in.init() validates the temporary before the assignment, so a bad record throws while *this is
// still untouched.
esm_InStream& vgc_LogLossGaborFeature::read(esm_InStream& inA) {
  ebs_readShortHeader(inA, *this, kLogLossGaborFeatureVersion);
  vgc_LogLossGaborFeature in;
  ebs_readField(inA, "feature dimension =", in.featureDimensionE);
  ebs_readField(inA, "feature indices =", in.featureIndicesE);
  ebs_readField(inA, "feature weights =", in.featureWeightsE);
  ebs_readField(inA, "gabor locations =", in.gaborLocationsE);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  ebs_readField(inA, "levels =", in.levelsE);
  ebs_readField(inA, "orientations =", in.orientationsE);
  ebs_readField(inA, "maximum =", in.maximumE);
  ebs_readField(inA, "factor =", in.factorE);
  ebs_readField(inA, "sigma =", in.sigmaE);
  ebs_readField(inA, "precision =", in.precisionE);
  ebs_readField(inA, "work size =", in.workSizeE);
  ebs_readField(inA, "score adjust factor =", in.scoreAdjustFactorE);
  in.init();
  *this = in;
  // The assignment cleared initialisedE; this rebuilds the kernels and the work image for the
  // accepted fields.
  init();
  return inA;
}

void vgc_LogLossGaborFeature::check(const char* functionA) const {
  if (workSizeE < 1 || workSizeE > kMaxWorkSize) {
    throw ert_Error("%s:\nvgc_LogLossGaborFeature:: work size %i out of range [1, %i]\n", functionA,
                    workSizeE, kMaxWorkSize);
  }
  // The dimension must equal kernels times sample points. The test's 8 x 8 x 2 = 128 passes, while
  // a stated dimension of 127 is refused.
  if (static_cast<int64>(levelsE) * orientationsE * gaborLocationsE.size() != featureDimensionE) {
    throw ert_Error("%s:\nvgc_LogLossGaborFeature:: parameters dimension do not match\n",
                    functionA);
  }
  if (featureIndicesE.size() != featureWeightsE.size()) {
    throw ert_Error("%s:\nvgc_LogLossGaborFeature:: %i feature indices but %i feature weights\n",
                    functionA, featureIndicesE.size(), featureWeightsE.size());
  }
  for (int32 i = 0; i < featureIndicesE.size(); ++i) {
    const ets_Int2DVec& pair = featureIndicesE[i];
    // The second index may be -1, which weightedSum treats as a factor of 1; the first index must
    // always name a real magnitude.
    if (pair.xE < 0 || pair.xE >= featureDimensionE || pair.yE < -1 ||
        pair.yE >= featureDimensionE) {
      throw ert_Error("%s:\nvgc_LogLossGaborFeature:: feature index %i (%i, %i) lies outside the "
                      "%i dimensions\n",
                      functionA, i, pair.xE, pair.yE, featureDimensionE);
    }
  }
}

// Kernels are built into a local and only copied into gaborParamE after check() passes, so a
// failed init leaves the previous kernels in place.
void vgc_LogLossGaborFeature::init() const {
  if (initialisedE) return;
  egc_GaborParam param;
  param.create(levelsE, orientationsE, maximumE, factorE, sigmaE, precisionE);
  check(kLogLossInit);
  workImageE.size(workSizeE, workSizeE);
  gaborParamE = param;
  initialisedE = true;
}

float vgc_LogLossGaborFeature::weightedSum(const ebs_FloatArr& magnitudesA) const {
  init();
  // This size check is what makes the indices validated against featureDimensionE safe to use on
  // magnitudesA.
  if (magnitudesA.size() != featureDimensionE) {
    throw ert_Error("%s:\n%i magnitudes for the dimension %i",
                    "float vgc_LogLossGaborFeature::weightedSum( const ebs_FloatArr& magnitudesA ) "
                    "const",
                    magnitudesA.size(), featureDimensionE);
  }
  // With the test's terms: (2 x 0.5 + 3 x 2 x 4 - 1 x 1 x 3) x 0.1 = (1 + 24 - 3) x 0.1 = 2.2.
  float sum = 0.0f;
  for (int32 i = 0; i < featureIndicesE.size(); ++i) {
    const ets_Int2DVec& pair = featureIndicesE[i];
    const float second = pair.yE == -1 ? 1.0f : magnitudesA[pair.yE];
    sum += featureWeightsE[i] * magnitudesA[pair.xE] * second;
  }
  return sum * scoreAdjustFactorE;
}

float vgc_LogLossGaborFeature::calculateGenderScore(const eim_ByteImage& imageA,
                                                    const egp_SpatialGraph& graphA) const {
  init();
  // Unlike the Gabor feature, refGraphE is used as it stands, so it must already be in work image
  // coordinates.
  const ets_Float2DAlt alt = egp_float2DAlt(graphA, refGraphE, ets_RIGID);
  workImageE.warp(imageA, alt, workSizeE, workSizeE);
  cueImageE.init(workImageE, gaborParamE);
  cueImageE.extractCues(gaborLocationsE, jetsE);
  const int32 kernels = levelsE * orientationsE;
  // Magnitudes are stored location-major: jet j, kernel k goes to j x kernels + k. With 64
  // kernels, indices 0 to 63 belong to the first point and 64 to 127 to the second.
  magnitudesE.size(featureDimensionE, false);
  for (int32 j = 0; j < jetsE.size(); ++j) {
    const egc_APhCue& jet = jetsE.jet(j);
    for (int32 k = 0; k < kernels; ++k) magnitudesE[j * kernels + k] = jet[k].absE;
  }
  return weightedSum(magnitudesE);
}
