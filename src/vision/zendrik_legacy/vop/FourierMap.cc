/*
 * Computes Fourier-magnitude features in two ways. vop_Fd2AbsVecMap reads a float vector as an
 * image, fades everything outside a central disk into the mean with a logistic radial window,
 * transforms it with egc_FFT2D and keeps radius times magnitude inside a radial band.
 * vop_Fourier32ImgVecMap computes the same kind of feature for a 32 x 32 byte image with a 16-bit
 * fixed-point row-then-column transform built from fft32. Its window, coefficient offsets and
 * weights are cached by build(), which map runs whenever readyE is false; assignment and read
 * clear readyE so that a new band is picked up. Both maps rewrite mutable scratch members inside
 * their const map, and both scale the result to unit length through normalizeFourierFeature, the
 * 32 map only when normalizeE is set.
 */
#include "vision/zendrik_legacy/vop/FourierMap.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRows.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/Record.h"
#include "vision/zendrik_legacy/vop/VecMap.h"

namespace {

constexpr int32 kFourierVersion = 100;
constexpr double kFourierPi = 3.141592653589793;

const char* const kFourier32Map =
    "void vop_Fourier32ImgVecMap::map( const eim_Image& imageA, ets_FloatVec& vecA ) const";

// Scales the vector to unit length unless its squared length is 0.
void normalizeFourierFeature(ets_FloatVec& vecA) {
  // q is the squared Euclidean length, the dot product of the vector with itself.
  float q = ebs_dotProduct_uSSE(vecA.arrPtr(), vecA.arrPtr(), vecA.size());
  // A zero or empty vector is left unchanged, so there is no division by zero.
  if (q > 0) vecA *= 1.0f / sqrtf(q);
}

// round(32768 sin(2 pi k / 32)) for k = 0 .. 23; the cosine of k is entry
// k + 8.
constexpr int32 kTwiddle[24] = {0,     6393,  12540,  18205,  23170,  27246,  30274,  32138,
                                32768, 32138, 30274,  27246,  23170,  18205,  12540,  6393,
                                0,     -6393, -12540, -18205, -23170, -27246, -30274, -32138};

// Exchanges two complex values stored as (re, im) pairs.
inline void swapComplex(int16* aA, int16* bA) {
  int16 re = aA[0];
  int16 im = aA[1];
  aA[0] = bA[0];
  aA[1] = bA[1];
  bA[0] = re;
  bA[1] = im;
}

// The 32-bit wrap-around of a sum formed in 64 bits.
inline int32 wrap32(int64 valueA) { return static_cast<int32>(static_cast<uint32>(valueA)); }

// One butterfly of the span stages: a and b (re, im) become
// (a 32768 +- t + 32768) / 65536 with t = (C - iS) b; lowerA selects which
// of the two receives the sum.
inline void butterfly(int16* aA, int16* bA, int32 cA, int32 sA, bool sumToAA) {
  // Real and imaginary parts of (C - iS)(bRe + i bIm), at the twiddles' scale of 32768.
  int32 tRe = wrap32(int64(cA) * bA[0] + int64(sA) * bA[1]);
  int32 tIm = wrap32(int64(cA) * bA[1] - int64(sA) * bA[0]);
  // Raises a to the same 32768 scale as t so the two can be added.
  int32 aRe = wrap32(int64(aA[0]) * 32768);
  int32 aIm = wrap32(int64(aA[1]) * 32768);
  // Adding half the divisor before the truncating division halves each stage's output. Example:
  // aRe = 100 * 32768 and t = 0 give (3276800 + 32768) / 65536 = 50.
  int32 plusRe = wrap32(int64(aRe) + tRe + 32768) / 65536;
  int32 plusIm = wrap32(int64(aIm) + tIm + 32768) / 65536;
  int32 minusRe = wrap32(int64(aRe) - tRe + 32768) / 65536;
  int32 minusIm = wrap32(int64(aIm) - tIm + 32768) / 65536;
  // With sumToAA set, a gets a + t and b gets a - t; otherwise the two results swap places.
  aA[0] = static_cast<int16>(sumToAA ? plusRe : minusRe);
  aA[1] = static_cast<int16>(sumToAA ? plusIm : minusIm);
  bA[0] = static_cast<int16>(sumToAA ? minusRe : plusRe);
  bA[1] = static_cast<int16>(sumToAA ? minusIm : plusIm);
}

}  // namespace

// ---------------------------------------------------------------------------
// vop_Fd2AbsVecMap

vop_Fd2AbsVecMap& vop_Fd2AbsVecMap::operator=(const vop_Fd2AbsVecMap& mapA) {
  // The mutable scratch members are not copied; feature refills them on every call.
  ets_VectorMap::operator=(mapA);
  widthE = mapA.widthE;
  fMinE = mapA.fMinE;
  fMaxE = mapA.fMaxE;
  return *this;
}

ebs_Object& vop_Fd2AbsVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vop_Fd2AbsVecMap::operator=( const ebs_Object& objectA ) ");
}

ets_VectorMap& vop_Fd2AbsVecMap::operator=(const ets_VectorMap& mapA) {
  // Goes through the ebs_Object overload, so the argument's dynamic class is handled by
  // ebs_assignAs.
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_Fd2AbsVecMap::pid() const { return vop_classIdArrG[0x0E]; }

esm_OutStream& vop_Fd2AbsVecMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kFourierVersion);
  // In ASCII the default width -1 is left out. Binary records always carry the width, so their
  // layout is fixed.
  if (!outA.ascii() || widthE != -1) ebs_writeField(outA, "width = ", widthE);
  ebs_writeField(outA, "f min = ", fMinE);
  ebs_writeField(outA, "f max = ", fMaxE);
  return outA;
}

esm_InStream& vop_Fd2AbsVecMap::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kFourierVersion);
  // Binary always holds the width. In ASCII the "width" key is optional, and when it is absent the
  // width is -1, which matches what write omits.
  if (!inA.ascii()) {
    inA.read(widthE);
  } else if (inA.take("width")) {
    inA.check("=");
    inA.read(widthE);
  } else {
    widthE = -1;
  }
  ebs_readField(inA, "f min =", fMinE);
  ebs_readField(inA, "f max =", fMaxE);
  return inA;
}

const ets_VectorMap& vop_Fd2AbsVecMap::map(const ets_FloatVec& inA, ets_FloatVec& outA) const {
  feature(inA, outA, false);
  return *this;
}

void vop_Fd2AbsVecMap::feature(const ets_FloatVec& inA, ets_FloatVec& outA,
                               bool doubleBlendA) const {
  const int32 n = inA.size();
  if (widthE == 0 || widthE < -1) {
    throw ert_Error("%s:\ninvalid width %i", vop_mapSignature(pid()).c_str(), widthE);
  }
  int32 w;
  int32 h;
  // Square image: the side is the rounded square root. For example n = 1024 gives 32 x 32, while n
  // = 1000 rounds to 32 and fails the check below.
  if (widthE == -1) {
    w = static_cast<int32>(lrintf(static_cast<float>(sqrt(static_cast<double>(n)))));
    h = w;
  } else {
    w = widthE;
    // Integer division can drop values. For example width 10 and n = 95 give h = 9, and 90 != 95
    // is refused.
    h = n / w;
  }
  // The product is formed in 64 bits so that a large width cannot overflow the comparison.
  if (int64(w) * h != n) {
    throw ert_Error("%s:\ninput size %i is not %i x %i", vop_mapSignature(pid()).c_str(), n, w, h);
  }
  imageE.size(w, h);
  float* pixels = imageE.pixels();
  float sum = 0.0f;
  for (int32 i = 0; i < n; ++i) {
    pixels[i] = inA[i];
    sum += inA[i];
  }
  const float mean = sum / static_cast<float>(n);
  const int32 cx = w / 2;
  const int32 cy = h / 2;
  // A width of 1 gives cx = 0, and blending is skipped.
  if (cx > 0) {
    // The window is a logistic step at radius r0 = cx - w/8 with slope 8/cx. For w = 32 that is r0
    // = 12 and slope 0.5, the same window that build() uses.
    const float slope = 8.0f / static_cast<float>(cx);
    const int32 r0 = cx - w / 8;
    for (int32 j = 0; j < h; ++j) {
      for (int32 c = 0; c < w; ++c) {
        float r = sqrtf(static_cast<float>((cx - c) * (cx - c) + (cy - j) * (cy - j)));
        // s is 0.5 at r = r0, near 1 inside the disk and near 0 outside, so each pixel becomes s *
        // pixel + (1 - s) * mean.
        double s = 1.0 / (1.0 + expf((r - static_cast<float>(r0)) * slope));
        float& pixel = pixels[j * w + c];
        if (doubleBlendA) {
          pixel = static_cast<float>((1.0 - s) * mean + s * pixel);
        } else {
          float single = static_cast<float>(s);
          pixel = static_cast<float>((1.0 - single) * mean + static_cast<double>(single * pixel));
        }
      }
    }
  }
  fftE.transformFwd(imageE, spectrumE);
  // Turns the band from radians per pixel into spectrum radius, with pi at radius cx. For w = 32
  // and fMax = pi, hi is 16.
  const float lo = static_cast<float>(cx * (static_cast<double>(fMinE) / kFourierPi));
  const float hi = static_cast<float>(cx * (static_cast<double>(fMaxE) / kFourierPi));
  const float* spectrum = spectrumE.pixels();
  resultE.size(0, false);
  // Only the rows above the centre row are read. The magnitude spectrum of a real image is
  // point-symmetric about the centre, so the lower half adds nothing new.
  for (int32 j = 0; j < cy; ++j) {
    for (int32 c = 0; c < w; ++c) {
      float r = sqrtf(static_cast<float>((cx - c) * (cx - c) + (cy - j) * (cy - j)));
      // Values are added in row-major order. The feature length therefore depends only on the size
      // and the band.
      if (lo <= r && r < hi) resultE.add(r * spectrum[j * w + c]);
    }
  }
  normalizeFourierFeature(resultE);
  outA = resultE;
}

// ---------------------------------------------------------------------------
// vop_Fourier32ImgVecMap

vop_Fourier32ImgVecMap& vop_Fourier32ImgVecMap::operator=(const vop_Fourier32ImgVecMap& mapA) {
  eim_ImageVecMap::operator=(mapA);
  fMinE = mapA.fMinE;
  fMaxE = mapA.fMaxE;
  normalizeE = mapA.normalizeE;
  // The copied band takes effect only after build() runs again on the next map.
  readyE = false;
  return *this;
}

ebs_Object& vop_Fourier32ImgVecMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, pid(),
      "ebs_Object& vop_Fourier32ImgVecMap::operator=( const ebs_Object& objectA ) ");
}

eim_ImageVecMap& vop_Fourier32ImgVecMap::operator=(const eim_ImageVecMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_Fourier32ImgVecMap::pid() const { return vop_classIdArrG[0x0F]; }

esm_OutStream& vop_Fourier32ImgVecMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kFourierVersion);
  ebs_writeField(outA, "f min = ", fMinE);
  ebs_writeField(outA, "f max = ", fMaxE);
  ebs_writeField(outA, "normalize = ", normalizeE);
  return outA;
}

esm_InStream& vop_Fourier32ImgVecMap::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kFourierVersion);
  // Cleared before the fields change, so the next map rebuilds the tables.
  readyE = false;
  ebs_readField(inA, "f min =", fMinE);
  ebs_readField(inA, "f max =", fMaxE);
  // In ASCII an absent "normalize" keeps the current value, which is true after default
  // construction.
  if (!inA.ascii()) {
    inA.read(normalizeE);
  } else if (inA.take("normalize")) {
    inA.check("=");
    inA.read(normalizeE);
  }
  return inA;
}

void vop_Fourier32ImgVecMap::build() const {
  // The window is stored in Q14 (16384 = 1.0): a logistic step centred on (16, 16) at radius 12
  // with slope 0.5, so r = 12 stores 8192.
  windowE.size(32, 32);
  int16* window = windowE.pixels();
  for (int32 y = 0; y < 32; ++y) {
    for (int32 x = 0; x < 32; ++x) {
      float r = sqrtf(static_cast<float>((16 - x) * (16 - x) + (16 - y) * (16 - y)));
      float w = static_cast<float>(1.0 / (1.0 + exp(static_cast<double>(r - 12.0f) * 0.5)));
      window[y * 32 + x] = static_cast<int16>(lrintf(w * 16384.0f));
    }
  }
  // Scales a band edge so that its square compares with d2 = 16 r^2, with r in bins. For example
  // fMax = pi gives 64, so hi2 = 4096 = 16 * 16^2.
  const double fMin = static_cast<double>(fMinE) / kFourierPi * 64.0;
  const double fMax = static_cast<double>(fMaxE) / kFourierPi * 64.0;
  const double lo2 = rint(fMin * fMin);
  const double hi2 = rint(fMax * fMax);
  positionsE.size(0, false);
  weightsE.size(0, false);
  firstRowE = 32;
  lastRowE = 0;
  // j covers the upper half, rows 0 to 15, and k covers every column of the centred spectrum.
  for (int32 j = 0; j < 16; ++j) {
    for (int32 k = 0; k < 32; ++k) {
      // d2 serves both as the band test and as the weight. sqrt(d2 * power) then equals 4 r |X|.
      int32 d2 = 16 * ((16 - k) * (16 - k) + (16 - j) * (16 - j));
      if (!(lo2 <= d2 && d2 < hi2)) continue;
      // Row g of work holds the centred x frequency after the transpose, and column c holds the y
      // frequency. For k >= 16 the point-symmetric partner (32 - k, 32 - j) is used instead, with
      // 32 wrapping to 0, so only rows 0 to 16 need the second pass.
      int32 g = k < 16 ? k : 32 - k;
      int32 c = k < 16 ? j : (32 - j) % 32;
      // Each work row holds 32 (re, im) int16 pairs, which is 64 values.
      positionsE.add(static_cast<int16>(g * 64 + c * 2));
      weightsE.add(d2);
      // Starting at 32 and 0 means an empty band leaves firstRowE > lastRowE, and the second pass
      // then does nothing.
      if (g < firstRowE) firstRowE = g;
      if (g > lastRowE) lastRowE = g;
    }
  }
  workE.size(64, 32);
  readyE = true;
}

void vop_Fourier32ImgVecMap::map(const eim_Image& imageA, ets_FloatVec& vecA) const {
  const eim_ByteImage* image = ebs_objectAs<eim_ByteImage>(imageA, eim_byteImageRow());
  if (image == nullptr) {
    throw ert_Error("%s:\nimageA (%s) must be eim_ByteImage", kFourier32Map, imageA.pid().name());
  }
  if (image->width() != 32 || image->height() != 32) {
    throw ert_Error("%s:\nsize of imageA must be 32x32", kFourier32Map);
  }
  // The tables are built lazily, on the first map after construction, read or assignment.
  if (!readyE) build();
  const uint8* pixels = image->pixels();
  const int16* window = windowE.pixels();
  int16* work = workE.pixels();
  int32 sum = 0;
  // The sum is at most 1024 * 255, so sum * 256 below still fits in int32.
  for (int32 i = 0; i < 1024; ++i) sum += pixels[i];
  // The mean is scaled by 256 (sum * 256 / 1024). A uniform image of 100 gives 25600.
  const int32 mean = (sum * 256) / 1024;
  for (int32 i = 0; i < 1024; ++i) {
    int32 c = window[i];
    // Blends the pixel with the mean at the window weight in Q8, giving a range of 0 to 65280. For
    // pixel 100, mean 100 and c = 16384 this gives 25600.
    int32 q = ((pixels[i] * c + 32) >> 6) + (((16384 - c) * mean + 8192) >> 14);
    // XOR with 0x8000 subtracts 32768 modulo 2^16, which centres the value into the int16 range.
    // For example 25600 becomes -7168.
    work[2 * i] = static_cast<int16>(static_cast<uint16>(q) ^ 0x8000);
    work[2 * i + 1] = 0;
  }
  for (int32 row = 0; row < 32; ++row) fft32(work + row * 64);
  // Transposes in place by swapping across the diagonal, so the second pass runs along the other
  // axis.
  for (int32 a = 0; a < 32; ++a) {
    for (int32 b = a + 1; b < 32; ++b) {
      swapComplex(work + a * 64 + b * 2, work + b * 64 + a * 2);
    }
  }
  // Only rows that some listed coefficient reads are transformed.
  for (int32 row = firstRowE; row <= lastRowE; ++row) fft32(work + row * 64);
  const int32 count = positionsE.size();
  vecA.size(count, false);
  for (int32 i = 0; i < count; ++i) {
    const int16* coefficient = work + positionsE[i];
    int64 power = int64(coefficient[0]) * coefficient[0] + int64(coefficient[1]) * coefficient[1];
    // weightsE[i] * power = 16 r^2 |X|^2, so the result is 4 r |X|.
    vecA[i] = sqrtf(static_cast<float>(weightsE[i]) * static_cast<float>(power));
  }
  if (normalizeE) normalizeFourierFeature(vecA);
}

void vop_Fourier32ImgVecMap::fft32(int16* dataA) {
  // The 12 pairs exchange each 5-bit index with its bit reverse, for example 1 (00001) with 16
  // (10000).
  static constexpr int32 kSwaps[12][2] = {{1, 16},  {2, 8},   {3, 24},  {5, 20},
                                          {6, 12},  {7, 28},  {9, 18},  {11, 26},
                                          {13, 22}, {15, 30}, {19, 25}, {23, 29}};
  for (const auto& swap : kSwaps) swapComplex(dataA + 2 * swap[0], dataA + 2 * swap[1]);
  // Stages of span 1 and 2 as one radix-4 stage.
  for (int32 group = 0; group < 32; group += 4) {
    int16* e = dataA + 2 * group;
    int32 sum01Re = e[0] + e[2], sum01Im = e[1] + e[3];
    int32 dif01Re = e[0] - e[2], dif01Im = e[1] - e[3];
    int32 sum23Re = e[4] + e[6], sum23Im = e[5] + e[7];
    int32 dif23Re = e[4] - e[6], dif23Im = e[5] - e[7];
    int32 out[8] = {sum01Re + sum23Re, sum01Im + sum23Im,   // E0
                    dif01Re + dif23Im, dif01Im - dif23Re,   // E1 = d01 - i d23
                    sum01Re - sum23Re, sum01Im - sum23Im,   // E2
                    dif01Re - dif23Im, dif01Im + dif23Re};  // E3 = d01 + i d23
    for (int32 i = 0; i < 8; ++i) e[i] = static_cast<int16>((out[i] + 2) / 4);
  }
  for (int32 span = 4; span <= 16; span *= 2) {
    for (int32 group = 0; group < 32; group += 2 * span) {
      for (int32 j = 0; j < span; ++j) {
        // Twiddle step k = j * 16 / span in steps of 2 pi / 32. For example span 8 and j = 3 give
        // k = 6.
        int32 k = j * (16 / span);
        // The last stage leaves the halves exchanged: centred order.
        butterfly(dataA + 2 * (group + j), dataA + 2 * (group + j + span), kTwiddle[k + 8],
                  kTwiddle[k], span != 16);
      }
    }
  }
}
