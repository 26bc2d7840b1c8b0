/*
 * Computes Gabor jet cues on a pyramidal byte image with spatial-domain convolution. Each
 * egc_SpcKernel takes a wave vector, halves the image as often as its wave vector can be doubled
 * under a limit, and quantises a zero-mean complex Gabor window into two 16-bit images with a
 * float scale. It also keeps phase tables that restore the phase lost on the coarser level.
 * egc_SpcTrafo::create builds one kernel per Gabor parameter entry and sizes the jet. cue() then
 * copies a wrapped window section from the kernel's level, takes integer dot products, rescales
 * and rotates them, and may reuse values from cache rows keyed by window origin.
 */
#include "vision/zendrik_legacy/egc/SpcTrafo.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/Disp.h"
#include "vision/zendrik_legacy/egc/Unstored.h"

namespace {

// (pi / 2)^2 x 1.0001: the largest squared wave vector a pixel a level keeps.
constexpr double kMaxLevelK2 = 2.4676478403823667;
// Levels beyond 30 leave no pixel of any int32 width.
constexpr int32 kLevelLimit = 31;

// Remainder in [0, modulusA) for any sign, e.g. -1 mod 4 gives 3; the modulus must be positive,
// which callers ensure by checking that each level has a pixel.
int32 positiveMod(int64 valueA, int32 modulusA) {
  int64 r = valueA % modulusA;
  return static_cast<int32>(r < 0 ? r + modulusA : r);
}

// A quantised window value: truncated toward zero, kept within 16 bits.
int16 saturatedShort(double valueA) {
  int32 v = ebs_truncToInt32(valueA);
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16>(v);
}

// m -> exp(i (m - c) turnA) for m = 0 .. countA - 1 (c = (count - 1) / 2),
// by rotation from m = 0.
void fillPhaseTable(ebs_ComplexArr& tableA, int32 countA, float turnA) {
  // Centring makes the phases symmetric: for 4 entries c = 1.5, so entry 0 is exp(-1.5 i turnA)
  // and entry 3 is exp(1.5 i turnA); one entry (level 0) gives just 1.
  const float centre = (countA - 1) / 2.0f;
  tableA.size(countA, false);
  ebs_Complex value(std::cos(turnA * -centre), std::sin(turnA * -centre));
  const ebs_Complex step(std::cos(turnA), std::sin(turnA));
  for (int32 m = 0; m < countA; ++m) {
    tableA[m] = value;
    value *= step;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// egc_SpcKernel

egc_SpcKernel::egc_SpcKernel()
    : sigmaE(0), precisionE(0), imageWidthE(0), levelE(0), maxLevelE(0), scaleE(0) {}

// Both constructors start from the zeroed state so that assignment sees defined fields.
egc_SpcKernel::egc_SpcKernel(const egc_SpcKernel& kernelA) : egc_SpcKernel() { *this = kernelA; }

egc_SpcKernel::egc_SpcKernel(const ebs_Object& objectA) : egc_SpcKernel() { *this = objectA; }

ebs_Object& egc_SpcKernel::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, spcKernelRow(),
                      "ebs_Object& egc_SpcKernel::operator=( const ebs_Object& objectA ) ");
}

egc_SpcKernel& egc_SpcKernel::operator=(const egc_SpcKernel& kernelA) {
  if (this == &kernelA) return *this;
  kE = kernelA.kE;
  sigmaE = kernelA.sigmaE;
  precisionE = kernelA.precisionE;
  imageWidthE = kernelA.imageWidthE;
  levelE = kernelA.levelE;
  maxLevelE = kernelA.maxLevelE;
  scaleE = kernelA.scaleE;
  realE = kernelA.realE;
  imaginaryE = kernelA.imaginaryE;
  xPhaseArrE = kernelA.xPhaseArrE;
  yPhaseArrE = kernelA.yPhaseArrE;
  return *this;
}

// Only the construction parameters are compared; the quantised images and phase tables are not,
// since create computes them from those parameters.
bool egc_SpcKernel::operator==(const ebs_Object& objectA) const {
  const egc_SpcKernel* other = ebs_objectAs<egc_SpcKernel>(objectA, spcKernelRow());
  return other != nullptr && kE == other->kE && sigmaE == other->sigmaE &&
         precisionE == other->precisionE && imageWidthE == other->imageWidthE &&
         levelE == other->levelE && maxLevelE == other->maxLevelE && scaleE == other->scaleE;
}

const ebs_ClassId& egc_SpcKernel::pid() const { return spcKernelRow(); }

esm_OutStream& egc_SpcKernel::write(esm_OutStream& outA) const {
  egc_refuseWrite(*this, outA,
                  "esm_OutStream& egc_SpcKernel::write( esm_OutStream& ) const: function is not available");
}

esm_InStream& egc_SpcKernel::read(esm_InStream& inA) { egc_refuseRead(*this, inA, "esm_InStream& egc_SpcKernel::read( esm_InStream& ): function is not available"); }

void egc_SpcKernel::free() {
  realE.free();
  imaginaryE.free();
  xPhaseArrE.free();
  yPhaseArrE.free();
  sigmaE = 0;
  precisionE = 0;
  imageWidthE = 0;
  levelE = 0;
  maxLevelE = 0;
  scaleE = 0;
}

void egc_SpcKernel::create(const ets_Float2DVec& kA, float sigmaA, float precisionA, int32 widthA,
                           int32 maxLevelA) {
  // Rebuilding is skipped when tables exist and every parameter matches, so repeated create calls
  // with the same Gabor setup cost nothing.
  if (xPhaseArrE.size() > 0 && widthA == imageWidthE && maxLevelA == maxLevelE &&
      sigmaA == sigmaE && precisionA == precisionE && kA == kE) {
    return;
  }
  kE = kA;
  sigmaE = sigmaA;
  precisionE = precisionA;
  imageWidthE = widthA;
  maxLevelE = maxLevelA;
  ets_Float2DVec kk = kA;
  int32 level = 0;
  const int32 levelLimit = maxLevelA < kLevelLimit ? maxLevelA : kLevelLimit;
  // The wave vector is doubled once per level while the doubled vector stays within kMaxLevelK2,
  // up to maxLevelA and kLevelLimit. Example: k = (0.2, 0) gives 0.16 and 0.64 (levels 1 and 2),
  // then 2.56 exceeds the limit, so level 2 with kk = (0.8, 0).
  while (level < levelLimit && ets_Float2DVec(2 * kk.xE, 2 * kk.yE).norm2() <= kMaxLevelK2) {
    kk *= 2;
    ++level;
  }
  levelE = level;

  const float sigma2 = sigmaA * sigmaA;
  if (std::fabs(sigma2) < 1e-20f) {
    throw ert_RangeError(
        "void egc_SpcKernel::create( const ets_Float2DVec&, float sigmaA, float, int32, int32 ): "
        "sigma^2 = 0 (approx)");
  }
  const double kk2 = kk.norm2();
  if (std::fabs(kk2) < 1e-20) {
    throw ert_RangeError(
        "void egc_SpcKernel::create( const ets_Float2DVec&, float, float, int32, int32 ): k^2 = 0 "
        "(approx)");
  }
  if (widthA <= 0) {
    throw ert_RangeError(
        "void egc_SpcKernel::create( const ets_Float2DVec&, float, float, int32 imageWidthA, int32 "
        "): improper value of imageWidthA: %d",
        widthA);
  }
  // The level image is the width shifted right by the level, so a narrow image with a high level
  // would have no pixel.
  const int32 levelWidth = widthA >> level;
  if (levelWidth < 1) {
    throw ert_RangeError(
        "void egc_SpcKernel::create( const ets_Float2DVec&, float, float, int32 imageWidthA, int32 "
        "): imageWidthA %d has no pixel at level %d",
        widthA, level);
  }

  // Window size, capped below the level's width and at least one pixel.
  double s = std::trunc(std::sqrt(2.0 * sigma2 / kk2) * precisionA * 0.77) + 1;
  // The negated comparisons also catch NaN, e.g. from a negative precision. With levelWidth 1 the
  // window becomes a single pixel.
  if (!(s < levelWidth)) s = levelWidth - 1;
  if (!(s >= 0)) s = 0;
  const int32 size = static_cast<int32>(s);
  // Forcing an odd side keeps a centre pixel: size 4 gives side 5 and half 2, while size 3 gives
  // side 3 and half 1, and both put half*side+half at the centre.
  const int32 side = size | 1;
  const int32 half = size >> 1;
  const char* function =
      "void egc_SpcKernel::create( const ets_Float2DVec&, float, float, int32, int32 )";
  eim_checkImageSize(side, side, function);
  const int32 n = side * side;

  ebs_ComplexArr values(n);
  ebs_Complex sum;
  for (int32 r = 0; r < side; ++r) {
    for (int32 c = 0; c < side; ++c) {
      const int32 u = c - half;
      const int32 v = r - half;
      // Gaussian envelope with amplitude kk²/σ² over the window offset (u, v) from the centre,
      // times a carrier at the level's wave vector kk.
      const double g =
          (kk2 / sigma2) * std::exp(-kk2 * static_cast<double>(u * u + v * v) / (2.0 * sigma2));
      const float theta = kk.yE * v - kk.xE * u;
      ebs_Complex& value = values[r * side + c];
      value = ebs_Complex(static_cast<float>(g * std::cos(theta)),
                          static_cast<float>(g * std::sin(theta)));
      sum += value;
    }
  }
  // Subtracting the mean makes the window values sum to zero, so a constant section gives no
  // response apart from quantisation.
  const ebs_Complex mean(sum.reE / n, sum.imE / n);
  for (int32 i = 0; i < n; ++i) values[i] -= mean;

  // The centre real value is mapped to this quantum, which shrinks as the window grows (8388608 /
  // n, capped at 32767). Larger windows therefore get smaller pixel values.
  const int32 quantum = 8388608 / n < 32767 ? 8388608 / n : 32767;
  const float scale = values[half * side + half].reE / quantum;
  // 65534 / (2 * scale * 32767) equals 1 / scale, so each pixel is value / scale truncated; the
  // centre real pixel becomes the quantum, and multiplying integer sums by scale restores the
  // float magnitude.
  const double divisor = 2.0 * scale * 32767.0;
  eim_ShortImage real(side, side, true);
  eim_ShortImage imaginary(side, side, true);
  for (int32 i = 0; i < n; ++i) {
    real.pixels()[i] = saturatedShort(values[i].reE * 65534.0 / divisor);
    imaginary.pixels()[i] = saturatedShort(values[i].imE * 65534.0 / divisor);
  }
  scaleE = scale;
  realE = real;
  imaginaryE = imaginary;
  // The tables have one entry per fine-pixel position inside a level pixel (2^level entries),
  // indexed by x & mask in cue. They use the original kA, not the doubled kk.
  fillPhaseTable(xPhaseArrE, 1 << level, kA.xE);
  fillPhaseTable(yPhaseArrE, 1 << level, -kA.yE);
}

// ---------------------------------------------------------------------------
// egc_SpcTrafo

egc_SpcTrafo::egc_SpcTrafo() : widthE(0), sectionKeyE{-1, -1, -1, -1} {}

// Copying transfers the width and the kernels only; the jet, the cache rows and the section are
// left as they are in the target.
egc_SpcTrafo::egc_SpcTrafo(const egc_SpcTrafo& trafoA) : egc_SpcTrafo() { *this = trafoA; }

egc_SpcTrafo::egc_SpcTrafo(const ebs_Object& objectA) : egc_SpcTrafo() { *this = objectA; }

ebs_Object& egc_SpcTrafo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, spcTrafoRow(),
                      "ebs_Object& egc_SpcTrafo::operator=( const ebs_Object& objectA )");
}

egc_SpcTrafo& egc_SpcTrafo::operator=(const egc_SpcTrafo& trafoA) {
  if (this == &trafoA) return *this;
  widthE = trafoA.widthE;
  kernelArrE.size(trafoA.kernelArrE.size(), false);
  for (int32 i = 0; i < kernelArrE.size(); ++i) kernelArrE[i] = trafoA.kernelArrE[i];
  return *this;
}

bool egc_SpcTrafo::operator==(const ebs_Object& objectA) const {
  const egc_SpcTrafo* other = ebs_objectAs<egc_SpcTrafo>(objectA, spcTrafoRow());
  // Only the image width is compared; two transforms with different kernels still compare equal.
  return other != nullptr && other->widthE == widthE;
}

const ebs_ClassId& egc_SpcTrafo::pid() const { return spcTrafoRow(); }

esm_OutStream& egc_SpcTrafo::write(esm_OutStream& outA) const {
  egc_refuseWrite(*this, outA,
                  "esm_OutStream& egc_SpcTrafo::write( esm_OutStream& ) const: function is not available");
}

esm_InStream& egc_SpcTrafo::read(esm_InStream& inA) { egc_refuseRead(*this, inA, "esm_InStream& egc_SpcTrafo::read( esm_InStream& ): function is not available"); }

void egc_SpcTrafo::free() {
  kernelArrE.free();
  widthE = 0;
  cachedPosArrE.free();
  cachedValueArrE.free();
}

void egc_SpcTrafo::create(const egc_GaborParam& paramA, int32 widthA, int32 maxLevelA) {
  const int32 n = paramA.size();
  widthE = widthA;
  // The jet is emptied before the kernels are built, so a kernel that throws leaves the jet size
  // differing from the kernel count, and checkCall then refuses every call as not created.
  jetE.size(0);
  kernelArrE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    kernelArrE[i].create(paramA.kArr()[i], paramA.sigmaArr()[i], paramA.precisionArr()[i], widthA,
                         maxLevelA);
  }
  jetE.gaborParam(paramA);
  jetE.size(n);
  resetCache();
}

// ---------------------------------------------------------------------------
// Cache rows

bool egc_SpcTrafo::evaluateCache(int32 kernelA, const ets_Int2DVec& posA, int32 rowA) const {
  // Rows come from numberOfCachedCues; negative rows mean no cache and never reach here.
  if (rowA < 0 || rowA >= cachedPosArrE.size()) {
    throw ert_RangeError(
        "bool egc_SpcTrafo::evaluateCache( int32 kernelA, const ets_Int2DVec& posA, int32 rowA ) "
        "const: row %i outside [0, %i)",
        rowA, cachedPosArrE.size());
  }
  const int32 n = kernelArrE.size();
  ets_Int2DVecArr& positions = cachedPosArrE[rowA];
  // Rows are resized lazily to the kernel count, so a create with a different number of kernels
  // invalidates them here.
  if (positions.size() != n || cachedValueArrE[rowA].size() != n) {
    positions.size(n, false);
    cachedValueArrE[rowA].size(n, false);
    resetCache(rowA);
  }
  ets_Int2DVec& stored = positions[kernelA];
  // False means the stored value for this kernel and origin is still valid; true records the new
  // origin and asks the caller to compute and store a value.
  if (stored.xE == posA.xE && stored.yE == posA.yE) return false;
  stored = posA;
  return true;
}

void egc_SpcTrafo::numberOfCachedCues(int32 nA) {
  if (nA < 0) {
    throw ert_RangeError("void egc_SpcTrafo::numberOfCachedCues( int32 nA ): %i rows", nA);
  }
  // Setting the current count keeps the cached values; any change resets all rows.
  if (nA == cachedPosArrE.size()) return;
  cachedPosArrE.size(nA, false);
  cachedValueArrE.size(nA, false);
  resetCache();
}

void egc_SpcTrafo::resetCache(int32 rowA) const {
  ets_Int2DVecArr& positions = cachedPosArrE[rowA];
  // (-1, -1) never matches a window origin, which positiveMod keeps non-negative, so every kernel
  // is recomputed on next use.
  for (int32 i = 0; i < positions.size(); ++i) positions[i] = ets_Int2DVec(-1, -1);
}

void egc_SpcTrafo::resetCache() const {
  for (int32 row = 0; row < cachedPosArrE.size(); ++row) resetCache(row);
}

// ---------------------------------------------------------------------------
// Jets

void egc_SpcTrafo::copyImageSection(const eim_Image& srcA, int32 x0A, int32 y0A, int32 wA,
                                    int32 hA) const {
  const int32 width = srcA.width();
  const int32 height = srcA.height();
  if (wA > width || hA > height) {
    throw ert_Error("egc_SpcTrafo::copyImageSection(): dstImage must not be larger than srcImage");
  }
  const eim_TmplImage<uint8>& source =
      eim_storage<uint8>(srcA, "egc_SpcTrafo::copyImageSection(): srcImage is not a byte image");
  sectionE.size(wA, hA);
  if (wA <= 0 || hA <= 0) return;
  // The origin is wrapped into the image once. Because wA <= width, x0 + c stays below 2 * width,
  // so one subtraction is enough to wrap each pixel.
  const int32 x0 = positiveMod(x0A, width);
  const int32 y0 = positiveMod(y0A, height);
  int16* out = sectionE.pixels();
  for (int32 r = 0; r < hA; ++r) {
    int32 y = y0 + r;
    if (y >= height) y -= height;
    const uint8* row = source.arrPtr() + static_cast<int64>(y) * width;
    for (int32 c = 0; c < wA; ++c) {
      int32 x = x0 + c;
      if (x >= width) x -= width;
      *out++ = row[x];
    }
  }
}

void egc_SpcTrafo::checkCall(const eim_PyramidalImage& pyramidA, int32 firstA, int32 countA,
                             int32 rowA, const char* functionA) const {
  const int32 n = kernelArrE.size();
  if (jetE.size() != n) throw ert_Error("%s: the transform has not been created", functionA);
  if (firstA < 0 || countA < 0 || firstA > n - countA) {
    throw ert_RangeError("%s: kernels %i .. %i + %i outside [0, %i)", functionA, firstA, firstA,
                         countA, n);
  }
  if (rowA >= cachedPosArrE.size()) {
    throw ert_RangeError("%s: cache row %i outside [0, %i)", functionA, rowA, cachedPosArrE.size());
  }
  if (pyramidA.width() < 1 || pyramidA.height() < 1) {
    throw ert_RangeError("%s: the image is empty", functionA);
  }
  for (int32 j = firstA; j < firstA + countA; ++j) {
    const int32 level = kernelArrE[j].level();
    if ((pyramidA.width() >> level) < 1 || (pyramidA.height() >> level) < 1) {
      throw ert_RangeError("%s: a %i x %i image has no pixel at level %i", functionA,
                           pyramidA.width(), pyramidA.height(), level);
    }
  }
  // The section is keyed by side, origin and level but not by image, so it is invalidated on every
  // call; a section left over from another pyramid is then never reused.
  sectionKeyE = SectionKey{-1, -1, -1, -1};
}

ets_Int2DVec egc_SpcTrafo::windowOrigin(const egc_SpcKernel& kernelA, int32 xA, int32 yA,
                                        const eim_PyramidalImage& pyramidA) const {
  const int32 level = kernelA.level();
  const int32 half = kernelA.side() >> 1;
  // Top-left corner of the window centred on the level pixel, wrapped. Example: x = 0 at level 2
  // with half 1 on a 16-wide image gives -1 mod 4 = 3.
  return ets_Int2DVec(
      positiveMod(static_cast<int64>(xA >> level) - half, pyramidA.width() >> level),
      positiveMod(static_cast<int64>(yA >> level) - half, pyramidA.height() >> level));
}

void egc_SpcTrafo::windowSums(const egc_SpcKernel& kernelA, const ets_Int2DVec& originA,
                              const eim_PyramidalImage& pyramidA, int32& reA, int32& imA) const {
  const int32 side = kernelA.side();
  const SectionKey key{side, originA.xE, originA.yE, kernelA.level()};
  // Consecutive kernels with the same side, origin and level reuse the copied section instead of
  // copying it again.
  if (key.sideE != sectionKeyE.sideE || key.xE != sectionKeyE.xE || key.yE != sectionKeyE.yE ||
      key.levelE != sectionKeyE.levelE) {
    copyImageSection(pyramidA.image(kernelA.level()), originA.xE, originA.yE, side, side);
    sectionKeyE = key;
  }
  reA = ebs_dotProduct_uSSE2(sectionE.pixels(), kernelA.real().pixels(), side * side);
  imA = ebs_dotProduct_uSSE2(sectionE.pixels(), kernelA.imaginary().pixels(), side * side);
}

const egc_APhCue& egc_SpcTrafo::cue(int32 xA, int32 yA, const eim_PyramidalImage& pyramidA,
                                    int32 firstA, int32 countA, int32 rowA) const {
  checkCall(pyramidA, firstA, countA, rowA,
            "const egc_APhCue& egc_SpcTrafo::cue( int32 xA, int32 yA, const eim_PyramidalImage& "
            "imageA, int32 firstA, int32 countA, int32 rowA ) const");
  const int32 n = kernelArrE.size();
  const int32 x = positiveMod(xA, pyramidA.width());
  const int32 y = positiveMod(yA, pyramidA.height());
  for (int32 j = 0; j < firstA; ++j) jetE[j] = ebs_AbsPhase();
  for (int32 j = firstA; j < firstA + countA; ++j) {
    const egc_SpcKernel& kernel = kernelArrE[j];
    const ets_Int2DVec origin = windowOrigin(kernel, x, y, pyramidA);
    ebs_Complex v;
    // Without a row (rowA < 0) every kernel is computed. With a row, a kernel whose window origin
    // is unchanged takes its stored value.
    if (rowA < 0 || evaluateCache(j, origin, rowA)) {
      int32 re = 0;
      int32 im = 0;
      windowSums(kernel, origin, pyramidA, re, im);
      v = ebs_Complex(re * kernel.scale(), im * kernel.scale());
      // The value is cached before the phase rotation, because pixels sharing an origin differ
      // only in x & mask, and the rotation is applied afresh for each pixel.
      if (rowA >= 0) cachedValueArrE[rowA][j] = v;
    } else {
      v = cachedValueArrE[rowA][j];
    }
    const int32 mask = (1 << kernel.level()) - 1;
    v = v * kernel.xPhaseArr()[x & mask] * kernel.yPhaseArr()[y & mask];
    jetE[j] = ebs_AbsPhase(v);
  }
  for (int32 j = firstA + countA; j < n; ++j) jetE[j] = ebs_AbsPhase();
  return jetE;
}

const egc_APhCue& egc_SpcTrafo::cue(float xA, float yA, const eim_PyramidalImage& pyramidA,
                                    int32 firstA, int32 countA, int32 rowA) const {
  // Half-way positions round to even, e.g. 2.5 to 2, leaving d = 0.5. The residual is then applied
  // as a phase shift over kernels firstA .. firstA + countA - 1.
  const int32 xi = ebs_roundEvenToInt32(xA);
  const int32 yi = ebs_roundEvenToInt32(yA);
  cue(xi, yi, pyramidA, firstA, countA, rowA);
  const ets_Float2DVec d(xA - static_cast<float>(xi), yA - static_cast<float>(yi));
  if (d.xE != 0 || d.yE != 0) {
    egc_shiftPhases(jetE.elements(), jetE.gaborParam().kArr().arrPtr(), firstA, firstA + countA, d);
  }
  return jetE;
}

const egc_APhCue& egc_SpcTrafo::cue(float xA, float yA, const eim_PyramidalImage& pyramidA,
                                    int32 rowA) const {
  cue(xA, yA, pyramidA, 0, kernelArrE.size(), rowA);
  // The full jet is normalised only here; the ranged overloads return raw magnitudes.
  jetE.normalize();
  return jetE;
}

void egc_SpcTrafo::getAbsValues(float* outA, const eim_PyramidalImage& pyramidA, float xA, float yA,
                                int32 firstA, int32 countA) const {
  // Counts below one return before any check, so a transform that has not been created is not
  // reported then.
  if (countA < 1) return;
  checkCall(pyramidA, firstA, countA, -1,
            "void egc_SpcTrafo::getAbsValues( float* outA, const eim_PyramidalImage& imageA, float "
            "xA, float yA, int32 firstA, int32 countA ) const");
  const int32 x = positiveMod(ebs_roundEvenToInt32(xA), pyramidA.width());
  const int32 y = positiveMod(ebs_roundEvenToInt32(yA), pyramidA.height());
  for (int32 j = firstA; j < firstA + countA; ++j) {
    const egc_SpcKernel& kernel = kernelArrE[j];
    int32 re = 0;
    int32 im = 0;
    windowSums(kernel, windowOrigin(kernel, x, y, pyramidA), pyramidA, re, im);
    // Only the magnitude is needed, so no phase tables are applied and no cache row is used; outA
    // receives countA values starting at index 0.
    outA[j - firstA] = std::hypot(static_cast<float>(re), static_cast<float>(im)) * kernel.scale();
  }
}
