/*
 * Implements the gray wave feature in three layers: the grid arithmetic shared by wave items, the
 * gray item that reads a patch's integral and squared-integral tables, and the feature class built
 * on the wave cascade instantiated here. place() turns a wave number, direction and window width
 * into byte fields, checkCells() validates such fields, and response() turns them into an energy
 * from the integral tables. The turn and mirror methods move the grid and carry the wave vector
 * with it. Item and feature records are written and read through writeGrid/writeBins and through
 * writeFields/readFields after the object and version headers.
 */
#include "vision/zendrik_legacy/vlf/CompactWaveFeature.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/CompactCascadeImpl.h"

// response() masks every phase with 255 before indexing, including the quarter-turn offset for the
// cosine, so each lookup stays inside these 256 entries.
const float vlf_sin256TblG[256] = {
    0.0f, 0.024541229f, 0.049067674f, 0.073564564f, 0.09801714f, 0.122410675f,
    0.146730474f, 0.170961889f, 0.195090322f, 0.21910124f, 0.24298018f, 0.266712757f,
    0.290284677f, 0.31368174f, 0.336889853f, 0.359895037f, 0.382683432f, 0.405241314f,
    0.427555093f, 0.44961133f, 0.471396737f, 0.492898192f, 0.514102744f, 0.53499762f,
    0.555570233f, 0.575808191f, 0.595699304f, 0.615231591f, 0.634393284f, 0.653172843f,
    0.671558955f, 0.689540545f, 0.707106781f, 0.724247083f, 0.740951125f, 0.757208847f,
    0.773010453f, 0.788346428f, 0.803207531f, 0.817584813f, 0.831469612f, 0.844853565f,
    0.85772861f, 0.870086991f, 0.881921264f, 0.893224301f, 0.903989293f, 0.914209756f,
    0.923879533f, 0.932992799f, 0.941544065f, 0.949528181f, 0.956940336f, 0.963776066f,
    0.970031253f, 0.97570213f, 0.98078528f, 0.985277642f, 0.98917651f, 0.992479535f,
    0.995184727f, 0.997290457f, 0.998795456f, 0.999698819f, 1.0f, 0.999698819f,
    0.998795456f, 0.997290457f, 0.995184727f, 0.992479535f, 0.98917651f, 0.985277642f,
    0.98078528f, 0.97570213f, 0.970031253f, 0.963776066f, 0.956940336f, 0.949528181f,
    0.941544065f, 0.932992799f, 0.923879533f, 0.914209756f, 0.903989293f, 0.893224301f,
    0.881921264f, 0.870086991f, 0.85772861f, 0.844853565f, 0.831469612f, 0.817584813f,
    0.803207531f, 0.788346428f, 0.773010453f, 0.757208847f, 0.740951125f, 0.724247083f,
    0.707106781f, 0.689540545f, 0.671558955f, 0.653172843f, 0.634393284f, 0.615231591f,
    0.595699304f, 0.575808191f, 0.555570233f, 0.53499762f, 0.514102744f, 0.492898192f,
    0.471396737f, 0.44961133f, 0.427555093f, 0.405241314f, 0.382683432f, 0.359895037f,
    0.336889853f, 0.31368174f, 0.290284677f, 0.266712757f, 0.24298018f, 0.21910124f,
    0.195090322f, 0.170961889f, 0.146730474f, 0.122410675f, 0.09801714f, 0.073564564f,
    0.049067674f, 0.024541229f, 1.22515e-16f, -0.024541229f, -0.049067674f, -0.073564564f,
    -0.09801714f, -0.122410675f, -0.146730474f, -0.170961889f, -0.195090322f, -0.21910124f,
    -0.24298018f, -0.266712757f, -0.290284677f, -0.31368174f, -0.336889853f, -0.359895037f,
    -0.382683432f, -0.405241314f, -0.427555093f, -0.44961133f, -0.471396737f, -0.492898192f,
    -0.514102744f, -0.53499762f, -0.555570233f, -0.575808191f, -0.595699304f, -0.615231591f,
    -0.634393284f, -0.653172843f, -0.671558955f, -0.689540545f, -0.707106781f, -0.724247083f,
    -0.740951125f, -0.757208847f, -0.773010453f, -0.788346428f, -0.803207531f, -0.817584813f,
    -0.831469612f, -0.844853565f, -0.85772861f, -0.870086991f, -0.881921264f, -0.893224301f,
    -0.903989293f, -0.914209756f, -0.923879533f, -0.932992799f, -0.941544065f, -0.949528181f,
    -0.956940336f, -0.963776066f, -0.970031253f, -0.97570213f, -0.98078528f, -0.985277642f,
    -0.98917651f, -0.992479535f, -0.995184727f, -0.997290457f, -0.998795456f, -0.999698819f,
    -1.0f, -0.999698819f, -0.998795456f, -0.997290457f, -0.995184727f, -0.992479535f,
    -0.98917651f, -0.985277642f, -0.98078528f, -0.97570213f, -0.970031253f, -0.963776066f,
    -0.956940336f, -0.949528181f, -0.941544065f, -0.932992799f, -0.923879533f, -0.914209756f,
    -0.903989293f, -0.893224301f, -0.881921264f, -0.870086991f, -0.85772861f, -0.844853565f,
    -0.831469612f, -0.817584813f, -0.803207531f, -0.788346428f, -0.773010453f, -0.757208847f,
    -0.740951125f, -0.724247083f, -0.707106781f, -0.689540545f, -0.671558955f, -0.653172843f,
    -0.634393284f, -0.615231591f, -0.595699304f, -0.575808191f, -0.555570233f, -0.53499762f,
    -0.514102744f, -0.492898192f, -0.471396737f, -0.44961133f, -0.427555093f, -0.405241314f,
    -0.382683432f, -0.359895037f, -0.336889853f, -0.31368174f, -0.290284677f, -0.266712757f,
    -0.24298018f, -0.21910124f, -0.195090322f, -0.170961889f, -0.146730474f, -0.122410675f,
    -0.09801714f, -0.073564564f, -0.049067674f, -0.024541229f,
};

// 257 entries so that a window sample may land on index 256; place() centres its samples on entry
// 128, and checkCells() rejects any window whose last sample passes 256.
const float vlf_gauss257TblG[257] = {
    0.00012341f, 0.000141966f, 0.000163133f, 0.000187249f, 0.000214696f, 0.000245895f,
    0.000281318f, 0.000321491f, 0.000366997f, 0.000418485f, 0.000476672f, 0.000542354f,
    0.000616408f, 0.000699805f, 0.000793612f, 0.000899006f, 0.001017278f, 0.001149846f,
    0.001298262f, 0.001464226f, 0.001649593f, 0.001856386f, 0.002086809f, 0.002343257f,
    0.002628331f, 0.002944849f, 0.003295861f, 0.003684661f, 0.004114804f, 0.004590115f,
    0.005114709f, 0.005692999f, 0.006329715f, 0.007029916f, 0.007799f, 0.008642723f,
    0.009567206f, 0.010578949f, 0.011684841f, 0.012892168f, 0.014208623f, 0.01564231f,
    0.01720175f, 0.018895886f, 0.02073408f, 0.022726112f, 0.024882177f, 0.027212879f,
    0.029729216f, 0.032442574f, 0.035364704f, 0.038507703f, 0.041883993f, 0.045506287f,
    0.049387563f, 0.053541023f, 0.057980053f, 0.062718175f, 0.067769002f, 0.073146177f,
    0.078863319f, 0.084933953f, 0.091371445f, 0.098188928f, 0.105399225f, 0.113014764f,
    0.121047498f, 0.129508813f, 0.138409436f, 0.14775934f, 0.15756765f, 0.16784254f,
    0.178591135f, 0.189819411f, 0.201532093f, 0.213732556f, 0.226422725f, 0.239602981f,
    0.253272064f, 0.267426988f, 0.282062952f, 0.297173261f, 0.312749254f, 0.328780237f,
    0.345253426f, 0.362153894f, 0.379464534f, 0.397166028f, 0.415236829f, 0.433653152f,
    0.452388982f, 0.471416088f, 0.49070406f, 0.510220345f, 0.529930313f, 0.549797326f,
    0.569782825f, 0.589846429f, 0.609946052f, 0.630038029f, 0.650077259f, 0.670017358f,
    0.689810822f, 0.70940921f, 0.72876333f, 0.747823435f, 0.76653943f, 0.784861088f,
    0.802738267f, 0.820121136f, 0.836960405f, 0.853207552f, 0.868815056f, 0.883736629f,
    0.89792744f, 0.91134434f, 0.923946081f, 0.935693526f, 0.946549851f, 0.956480737f,
    0.965454552f, 0.973442517f, 0.98041886f, 0.986360956f, 0.991249448f, 0.995068353f,
    0.997805147f, 0.999450834f, 1.0f, 0.999450834f, 0.997805147f, 0.995068353f,
    0.991249448f, 0.986360956f, 0.98041886f, 0.973442517f, 0.965454552f, 0.956480737f,
    0.946549851f, 0.935693526f, 0.923946081f, 0.91134434f, 0.89792744f, 0.883736629f,
    0.868815056f, 0.853207552f, 0.836960405f, 0.820121136f, 0.802738267f, 0.784861088f,
    0.76653943f, 0.747823435f, 0.72876333f, 0.70940921f, 0.689810822f, 0.670017358f,
    0.650077259f, 0.630038029f, 0.609946052f, 0.589846429f, 0.569782825f, 0.549797326f,
    0.529930313f, 0.510220345f, 0.49070406f, 0.471416088f, 0.452388982f, 0.433653152f,
    0.415236829f, 0.397166028f, 0.379464534f, 0.362153894f, 0.345253426f, 0.328780237f,
    0.312749254f, 0.297173261f, 0.282062952f, 0.267426988f, 0.253272064f, 0.239602981f,
    0.226422725f, 0.213732556f, 0.201532093f, 0.189819411f, 0.178591135f, 0.16784254f,
    0.15756765f, 0.14775934f, 0.138409436f, 0.129508813f, 0.121047498f, 0.113014764f,
    0.105399225f, 0.098188928f, 0.091371445f, 0.084933953f, 0.078863319f, 0.073146177f,
    0.067769002f, 0.062718175f, 0.057980053f, 0.053541023f, 0.049387563f, 0.045506287f,
    0.041883993f, 0.038507703f, 0.035364704f, 0.032442574f, 0.029729216f, 0.027212879f,
    0.024882177f, 0.022726112f, 0.02073408f, 0.018895886f, 0.01720175f, 0.01564231f,
    0.014208623f, 0.012892168f, 0.011684841f, 0.010578949f, 0.009567206f, 0.008642723f,
    0.007799f, 0.007029916f, 0.006329715f, 0.005692999f, 0.005114709f, 0.004590115f,
    0.004114804f, 0.003684661f, 0.003295861f, 0.002944849f, 0.002628331f, 0.002343257f,
    0.002086809f, 0.001856386f, 0.001649593f, 0.001464226f, 0.001298262f, 0.001149846f,
    0.001017278f, 0.000899006f, 0.000793612f, 0.000699805f, 0.000616408f, 0.000542354f,
    0.000476672f, 0.000418485f, 0.000366997f, 0.000321491f, 0.000281318f, 0.000245895f,
    0.000214696f, 0.000187249f, 0.000163133f, 0.000141966f, 0.00012341f,
};

namespace {

// Rows of the shared class-id table; pid() of the item and of the feature return them.
const ebs_ClassId& waveDataRow() { return vlf_classIdArrG[10]; }
const ebs_ClassId& waveFeatureRow() { return vlf_classIdArrG[11]; }

// Passed to ebs_version by both write() and read(), so the two must stay in step.
constexpr int32 kWaveFeatureVersion = 100;

// 40.74367 converts radians to phase units of 2 pi / 256.
constexpr float kPhaseUnitsPerRadian = 40.74367f;

// A value for a "%i" of a message, kept inside the int32 range.
int32 printable(int64 valueA) {
  // Clamping keeps the sign and magnitude readable in the message, so a step of 3e9 prints as
  // 2147483647 instead of a truncated, possibly negative, value.
  return static_cast<int32>(valueA > INT32_MAX ? INT32_MAX
                                               : (valueA < INT32_MIN ? INT32_MIN : valueA));
}

}  // namespace

// The header declares this instantiation extern, so every member of the gray cascade, defined in
// CompactCascadeImpl.h, is generated in this one place.
template class vlf_WaveCascade<vlf_GrayWaveTypes>;

// ---------------------------------------------------------------- grid

void vlf_WaveCells::rawInit() {
  xE = yE = wE = hE = 0;
  kxE = kyE = 0;
  gaussStartE = gaussStepE = 0;
  clearBins();
}

// Products are taken in 64 bits so cols times a cell size cannot overflow. Only the right and
// bottom edges need testing because x and y are unsigned. Example: x 4, w 6, cols 3 gives 22,
// inside a patch 24 wide.
bool vlf_WaveCells::inside(int32 patchWidthA, int32 patchHeightA, int32 colsA) const {
  return xE + static_cast<int64>(colsA) * wE <= patchWidthA &&
         yE + static_cast<int64>(colsA) * hE <= patchHeightA;
}

void vlf_WaveCells::checkCells(int32 patchWidthA, int32 patchHeightA, int32 colsA,
                               const char* functionA) const {
  // The cols test comes first, because inside() and the window bound below both scale by cols.
  if (colsA < 1) {
    throw ert_Error("%s:\nthe feature has %i columns, fewer than 1", functionA, colsA);
  }
  if (!inside(patchWidthA, patchHeightA, colsA)) {
    throw ert_Error("%s:\nIntegrity test failed", functionA);
  }
  if (wE == 0 || hE == 0) {
    throw ert_Error("%s:\nitem of width %u and height %u has no area", functionA, wE, hE);
  }
  // Index of the last window sample, in 64 bits. Example: start 88, step 40, cols 3 gives 168,
  // which passes; start 100, step 80 gives 260, which raises. A step of 0 means no window, so the
  // bound is skipped.
  int64 last = gaussStartE + static_cast<int64>(colsA - 1) * gaussStepE;
  if (gaussStepE != 0 && last > 256) {
    throw ert_Error("%s:\nwindow samples %u .. %lli pass the last table entry 256", functionA,
                    gaussStartE, static_cast<long long>(last));
  }
}

bool vlf_WaveCells::place(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA, int32 wA,
                          int32 hA, int32 colsA, float kA, float angleA, float sigmaA,
                          const char* functionA) {
  // The position and size are stored before the cols test, so a false return for cols below 1
  // still leaves them set.
  xE = static_cast<uint8>(xA);
  yE = static_cast<uint8>(yA);
  wE = static_cast<uint8>(wA);
  hE = static_cast<uint8>(hA);
  if (colsA < 1) return false;
  float s = std::sin(angleA);
  float c = std::cos(angleA);
  // Example: kA 0.5 at angle 0 gives kx = round(20.37) = 20 and ky = 0, a wave that advances 20 of
  // 256 phase units per cell along x.
  int32 kx = ebs_roundEvenToInt32(c * kA * kPhaseUnitsPerRadian);
  int32 ky = ebs_roundEvenToInt32(s * kA * kPhaseUnitsPerRadian);
  if (kx < -128 || kx > 127) throw ert_Error("%s:\nkx (%i) out of range", functionA, kx);
  if (ky < -128 || ky > 127) throw ert_Error("%s:\nky (%i) out of range", functionA, ky);
  kxE = static_cast<int8>(kx);
  kyE = static_cast<int8>(ky);
  // The window spacing in table entries grows with the ratio k / sigma. A larger ratio means a
  // narrower window across the grid.
  double r = static_cast<double>((kA / sigmaA) * 0.7071f);
  int64 step;
  int64 centre;
  // For odd cols the middle sample (j = cols / 2) falls on entry 128. Example: r 0.9375, cols 3:
  // step = round(40) = 40, centre 40, start 88, samples 88, 128, 168.
  if (colsA % 2 == 1) {
    step = ebs_roundEvenToInt32(r * 128.0 / 3.0);
    centre = step * (colsA / 2);
  } else {
    step = 2 * static_cast<int64>(ebs_roundEvenToInt32(r * 64.0 / 3.0));
    centre = ((colsA - 1) / 2) * step + step / 2;
  }
  int64 start = 128 - centre;
  // A larger ratio raises step and centre together, so start is the first value to leave the
  // table. Example: cols 5, step 70 gives centre 140 and start -12.
  if (start < 0) {
    throw ert_Error("%s:\ngaussian index out of range: reduce ratio ( k / sigma )", functionA);
  }
  // A start above 255 needs a negative centre, which only a negative step gives.
  if (start > 255) throw ert_Error("%s:\ngStart (%i) out of range", functionA, printable(start));
  // A negative step would wrap to a large one and leave the table.
  if (step < 0 || step >= 256) {
    throw ert_Error("%s:\ngStep (%i) out of range", functionA, printable(step));
  }
  // A step that rounds to 0 leaves start at 128 and turns the window off in response().
  gaussStartE = static_cast<uint8>(start);
  gaussStepE = static_cast<uint8>(step);
  clearBins();
  argWeightE = 1.0f;
  // The item is fully built even when the grid extends past the patch; only the return value
  // reports it.
  return inside(patchWidthA, patchHeightA, colsA);
}

float vlf_WaveCells::response(const uint32* integralA, const uint32* squaredA, uint32 intWidthA,
                              uint32 stepA, int32 colsA, float minVarianceA, float meanFactorA,
                              const float* sinTblA, const float* gaussTblA) const {
  // cellStep is the table offset of one cell to the right, and rowStep the offset of one cell
  // down; right and down reach the grid's far edges.
  uint32 n = static_cast<uint32>(colsA);
  uint32 cellStep = wE * stepA;
  uint32 rowStep = hE * intWidthA;
  uint32 right = n * cellStep;
  uint32 down = n * rowStep;
  // The grid sum from four corners. Unsigned wraparound cancels in the differences, so the result
  // is exact while the true sum fits in 32 bits.
  uint32 s = integralA[0] - integralA[right] - integralA[down] + integralA[down + right];
  uint32 sq = squaredA[0] - squaredA[right] - squaredA[down] + squaredA[down + right];
  float pixels = static_cast<float>(static_cast<int64>(n) * n * wE * hE);
  float sf = static_cast<float>(s);
  // N times the sum of squares minus the squared sum equals N^2 times the variance, so the floor
  // test compares against N^2 * minVarianceA. The !(v > 0) test also catches NaN.
  float v = static_cast<float>(sq) * pixels - sf * sf;
  // A region no more varied than the floor, or not varied at all, is flat.
  if (pixels * pixels * minVarianceA >= v || !(v > 0.0f)) return 0.0f;
  // The mean cell sum: the grid sum times 1 / (cols cols).
  float mean = meanFactorA * sf;
  // Phases are taken modulo 256: unsigned arithmetic wraps by a multiple.
  uint32 kx = static_cast<uint32>(static_cast<int32>(kxE));
  uint32 ky = static_cast<uint32>(static_cast<int32>(kyE));
  uint32 half = n / 2;
  // The starting phase puts the grid centre at phase 0. Example: n 3, kx 20 gives phases 236, 0,
  // 20. Example: n 4, kx 20 gives 10 - 40 = -30, so phases 226, 246, 10, 30, symmetric about the
  // gap between the middle cells.
  uint32 px = (n % 2 == 0 ? static_cast<uint32>(kxE >> 1) : 0u) - half * kx;
  uint32 py = (n % 2 == 0 ? static_cast<uint32>(kyE >> 1) : 0u) - half * ky;
  bool window = gaussStepE != 0;
  float re = 0.0f;
  float im = 0.0f;
  // Each row walks its cells left to right and reuses the right corners as the next left corners,
  // so each cell costs two new lookups.
  for (uint32 i = 0; i < n; ++i) {
    const uint32* top = integralA + i * rowStep;
    const uint32* bottom = top + rowStep;
    uint32 topLeft = top[0];
    uint32 bottomLeft = bottom[0];
    float rowRe = 0.0f;
    float rowIm = 0.0f;
    for (uint32 j = 0; j < n; ++j) {
      uint32 topRight = top[(j + 1) * cellStep];
      uint32 bottomRight = bottom[(j + 1) * cellStep];
      // Cell sum by wraparound difference, reinterpreted as signed.
      int32 cell = static_cast<int32>(bottomRight - bottomLeft - topRight + topLeft);
      topLeft = topRight;
      bottomLeft = bottomRight;
      // Subtracting the mean makes a uniform brightness contribute nothing to either part.
      float d = static_cast<float>(cell) - mean;
      // The window is separable: the column weight j is applied here, and the row weight i after
      // the row at the end of the loop.
      if (window) d = d * gaussTblA[gaussStartE + j * gaussStepE];
      uint32 p = (px + py + i * ky + j * kx) & 255u;
      // Adding 64, a quarter of 256, reads the cosine for the real part; the plain entry gives the
      // sine for the imaginary part.
      rowRe += d * sinTblA[(p + 64u) & 255u];
      rowIm += d * sinTblA[p];
    }
    if (window) {
      float g = gaussTblA[gaussStartE + i * gaussStepE];
      re += rowRe * g;
      im += rowIm * g;
    } else {
      re += rowRe;
      im += rowIm;
    }
  }
  // The squared magnitude over v. v was checked positive above, so the division is defined.
  return (re * re + im * im) / v;
}

// A quarter turn swaps cell width and height, and the wave vector turns as (kx, ky) to (-ky, kx).
// Example: (20, 0) becomes (0, 20). The grid extent passed is cols times the cell height.
void vlf_WaveCells::rotateRight(int32 patchHeightA, int32 colsA) {
  vlf_rotateRight(xE, yE, static_cast<uint8>(colsA * hE), patchHeightA);
  uint8 w = wE;
  wE = hE;
  hE = w;
  int8 kx = kxE;
  kxE = static_cast<int8>(-kyE);
  kyE = kx;
}

// The opposite turn maps (kx, ky) to (ky, -kx), so (20, 0) becomes (0, -20). rotateRight followed
// by rotateLeft restores the vector.
void vlf_WaveCells::rotateLeft(int32 patchWidthA, int32 colsA) {
  vlf_rotateLeft(xE, yE, static_cast<uint8>(colsA * wE), patchWidthA);
  uint8 w = wE;
  wE = hE;
  hE = w;
  int8 kx = kxE;
  kxE = kyE;
  kyE = static_cast<int8>(-kx);
}

// Only the mirrored axis's component changes sign; the cell size and the window fields are kept.
void vlf_WaveCells::mirrorX(int32 patchWidthA, int32 colsA) {
  vlf_mirrorX(xE, static_cast<uint8>(colsA * wE), patchWidthA);
  kxE = static_cast<int8>(-kxE);
}

void vlf_WaveCells::mirrorY(int32 patchHeightA, int32 colsA) {
  vlf_mirrorY(yE, static_cast<uint8>(colsA * hE), patchHeightA);
  kyE = static_cast<int8>(-kyE);
}

// Text mode adds labels around the same values that binary mode writes bare, so the field order
// here must match readGrid().
void vlf_WaveCells::writeGrid(esm_OutStream& outA) const {
  bool text = outA.ascii();
  vlf_writePlace(outA, xE, yE, wE, hE);
  if (text) outA.write(" kx = ");
  outA.write(kxE);
  if (text) outA.write(" ky = ");
  outA.write(kyE);
  if (text) outA.write("\ngauss start = ");
  outA.write(gaussStartE);
  if (text) outA.write(" gauss step = ");
  outA.write(gaussStepE);
  if (text) outA.write(" ");
}

// Reads in exactly the order writeGrid() writes; the bins follow in the item's read().
void vlf_WaveCells::readGrid(esm_InStream& inA) {
  vlf_readPlace(inA, xE, yE, wE, hE);
  ebs_readField(inA, "kx =", kxE);
  ebs_readField(inA, "ky =", kyE);
  ebs_readField(inA, "gauss start =", gaussStartE);
  ebs_readField(inA, "gauss step =", gaussStepE);
}

// Example: cols 3 gives 1 / 9 ≈ 0.111111. response() multiplies the grid sum by it to get the mean
// cell sum.
float vlf_waveMeanFactor(int32 colsA) {
  return static_cast<float>(1.0 / (static_cast<double>(colsA) * colsA));
}

// ---------------------------------------------------------------- item

vlf_CompactWaveData& vlf_CompactWaveData::operator=(const vlf_CompactWaveData& dataA) {
  // Only the base state is copied, since this class adds no fields.
  vlf_WaveCells::operator=(dataA);
  return *this;
}

const ebs_ClassId& vlf_CompactWaveData::pid() const { return waveDataRow(); }

// Grid, then bins, with no class header or version; read() must keep the same order.
esm_OutStream& vlf_CompactWaveData::write(esm_OutStream& outA) const {
  writeGrid(outA);
  writeBins(outA);
  return outA;
}

esm_InStream& vlf_CompactWaveData::read(esm_InStream& inA) {
  readGrid(inA);
  readBins(inA);
  return inA;
}

bool vlf_CompactWaveData::create(int32 patchWidthA, int32 patchHeightA, int32 xA, int32 yA,
                                 int32 wA, int32 hA, int32 colsA, float kA, float angleA,
                                 float sigmaA) {
  // The signature string only names the caller in any ert_Error that place() raises.
  return place(patchWidthA, patchHeightA, xA, yA, wA, hA, colsA, kA, angleA, sigmaA,
               "bool vlf_CompactWaveData::create( .... )");
}

void vlf_CompactWaveData::checkIntegrity(int32 patchWidthA, int32 patchHeightA,
                                         int32 colsA) const {
  checkCells(patchWidthA, patchHeightA, colsA,
             "void vlf_CompactWaveData::checkIntegrity( int32 patchWidthA, int32 patchHeightA ) "
             "const");
}

// The thin forwarders here pass their own signatures so that errors name this class.
void vlf_CompactWaveData::thrArr(const ebs_FloatArr& thrArrA) {
  setThresholds(thrArrA, "void vlf_CompactWaveData::thrArr( const ebs_FloatArr& thrArrA )");
}

void vlf_CompactWaveData::thrArr(float minA, float maxA, const ebs_FloatArr& thrArrA) {
  setThresholds(minA, maxA, thrArrA,
                "void vlf_CompactWaveData::thrArr( float minA, float maxA, const ebs_FloatArr& "
                "thrArrA )");
}

void vlf_CompactWaveData::actArr(const ebs_FloatArr& actArrA) {
  vlf_quantiseActivations(actArrA, actArrE, actShiftE,
                          "void vlf_CompactWaveData::actArr( const ebs_FloatArr& actArrA )");
}

float vlf_CompactWaveData::response(const uint32* integralA, const uint32* squaredA,
                                    uint32 intWidthA, int32 colsA, float minVarianceA,
                                    float meanFactorA) const {
  // A gray patch has one table entry per pixel, hence a step of 1 below. Example: x 4, y 2 and
  // intWidthA 25 give a corner offset of 54.
  uint32 corner = yE * intWidthA + xE;
  return vlf_WaveCells::response(integralA + corner, squaredA + corner, intWidthA, 1, colsA,
                                 minVarianceA, meanFactorA, vlf_sin256TblG, vlf_gauss257TblG);
}

// ------------------------------------------------------------- feature

vlf_CompactWaveFeature::vlf_CompactWaveFeature(const vlf_CompactWaveFeature& featureA)
    : ert_RefCounter(), vlf_WaveCascade(featureA) {
  *this = featureA;
}

// Starts from the default state, then assigns through the class-checked ebs_Object path.
vlf_CompactWaveFeature::vlf_CompactWaveFeature(const ebs_Object& objectA)
    : vlf_CompactWaveFeature() {
  *this = objectA;
}

ebs_Object& vlf_CompactWaveFeature::operator=(const ebs_Object& objectA) {
  // ebs_assignAs checks objectA against the feature's class row before copying, naming this
  // signature if the check fails.
  return ebs_assignAs(
      *this, objectA, waveFeatureRow(),
      "ebs_Object& vlf_CompactWaveFeature::operator=( const ebs_Object& objectA ) ");
}

vlf_Feature& vlf_CompactWaveFeature::operator=(const vlf_Feature& featureA) {
  // Routing through the ebs_Object overload makes assignment from a vlf_Feature pass the same
  // class check.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vlf_CompactWaveFeature& vlf_CompactWaveFeature::operator=(
    const vlf_CompactWaveFeature& featureA) {
  // assignCascade() copies the cascade's fields, including cols and the acceptance thresholds.
  assignCascade(featureA);
  return *this;
}

const ebs_ClassId& vlf_CompactWaveFeature::pid() const { return waveFeatureRow(); }

esm_OutStream& vlf_CompactWaveFeature::write(esm_OutStream& outA) const {
  // Object header, then version, then fields. read() consumes them in the same order, and its
  // field reading ends with checkIntegrity().
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kWaveFeatureVersion, true);
  writeFields(outA);
  return outA;
}

esm_InStream& vlf_CompactWaveFeature::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kWaveFeatureVersion, true);
  readFields(inA);
  return inA;
}
