/*
 * Computes Gabor filter responses in the frequency domain. egc_FFT2D is a centred radix-2 FFT over
 * square power-of-two arrays and images. egc_FrqKernel samples one kernel on a small power-of-two
 * window of a W x W spectrum, and egc_FrqTrafo ties the two together. egc_FrqTrafo::create builds
 * one kernel per Gabor parameter and reserves one FFT engine slot per power-of-two exponent up to
 * log2 W. createFrqImage then forward-transforms the image once at side W, and each rawTransform
 * multiplies a kernel's section of that spectrum by the kernel and transforms it back on the
 * engine matching the kernel's widthExp. Engines keep mutable twiddle, bit-reversal and scratch
 * buffers that width() rebuilds when the side changes, so even const transforms alter engine
 * state.
 */
#include "vision/zendrik_legacy/egc/FrqTrafo.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/SpecialFunctions.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egc/ClassRows.h"
#include "vision/zendrik_legacy/egc/Unstored.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"

namespace {

// Version number that write emits and read checks for egc_FrqKernel records.
constexpr int32 kFrqKernelVersion = 100;
constexpr double kTwoPi = 6.283185307179586;

const char* const kImageTrafoFunction =
    "void egc_FFT2D::imageTrafo( const eim_Image& inImageA, eim_Image& outImageA, bool "
    "reverseA ) const";

// The pixel storage of an image whose type code promises pixels of type T.
template <class T>
T* writablePixels(eim_Image& imageA) {
  // The cast checks the object's real class, so an image whose storage is not eim_TmplImage<T>
  // raises ert_Error instead of yielding a pointer of the wrong type.
  auto* storage = dynamic_cast<eim_TmplImage<T>*>(&imageA);
  if (storage == nullptr) throw ert_Error("%s: unhandled image type", kImageTrafoFunction);
  return storage->arrPtr();
}

// conj(w) t when conjA, else w t.
inline ebs_Complex twiddled(const ebs_Complex& wA, const ebs_Complex& tA, bool conjA) {
  // Conjugated product (wr tr + wi ti) + i (wr ti - wi tr); for w = exp(i theta) this multiplies t
  // by exp(-i theta), the forward-transform factor.
  if (conjA) return ebs_Complex(wA.reE * tA.reE + wA.imE * tA.imE, wA.reE * tA.imE - wA.imE * tA.reE);
  return ebs_Complex(wA.reE * tA.reE - wA.imE * tA.imE, wA.reE * tA.imE + wA.imE * tA.reE);
}

// Copies the pixels of a byte, float, complex or magnitude/phase image into
// outA as complex values; false for another type.
bool loadComplex(const eim_Image& imageA, ebs_Complex* outA) {
  const int32 n = imageA.width() * imageA.height();
  // eim_visitValues picks the storage that matches the image type, and each pixel is converted
  // through eim_ValueOf; outA must hold width x height values.
  return eim_visitValues<false>(imageA, kImageTrafoFunction, [&](const auto& storageA) {
    const auto* pixels = storageA.arrPtr();
    for (int32 i = 0; i < n; ++i) outA[i] = eim_ValueOf<ebs_Complex>::from(pixels[i]);
  });
}

}  // namespace

// ---------------------------------------------------------------------------
// egc_FFT2D

egc_FFT2D::egc_FFT2D(const egc_FFT2D&) : widthE(0) {
  throw ert_NotImplementedError("egc_FFT2D& egc_FFT2D::operator=( const egc_FFT2D& ) : not implemented");
}

egc_FFT2D& egc_FFT2D::operator=(const egc_FFT2D&) {
  throw ert_NotImplementedError("egc_FFT2D& egc_FFT2D::operator=( const egc_FFT2D& ) : not implemented");
}

void egc_FFT2D::width(int32 nA) const {
  if (nA <= 0) throw ert_RangeError("width : widthA < 1");
  // n & (n - 1) clears the lowest set bit, so it is zero only for powers of two: 16 & 15 = 0
  // passes, while 12 & 11 = 8 raises. Sides 1 to 7 skip this test.
  if (nA >= 8 && (nA & (nA - 1)) != 0) {
    throw ert_RangeError("width : width is not a power of 2 : %d", nA);
  }
  // An unchanged side keeps the existing tables and buffers. Because widthE is stored before the
  // below-8 return, a small side gets no tables, and repeating it returns here.
  if (nA == widthE) return;
  widthE = nA;
  if (nA < 8) return;
  // The buffers hold n x n elements indexed by int32, so the product is checked in 64 bits. For
  // example, n = 65536 gives 2^32; widthE then goes back to 0 so the side is not left set without
  // matching buffers.
  if (static_cast<int64>(nA) * nA > 2147483647LL) {
    widthE = 0;
    throw ert_RangeError("width : width %d exceeds the buffer size", nA);
  }
  // Both table builders read widthE, which is why it is assigned above first; the work and image
  // buffers each take n x n complex values.
  initTrigArr();
  initBitRevArr();
  workArrE.size(nA * nA, false);
  imageArrE.size(nA * nA, false);
}

// Trace for 3 bits: value 3 (011) builds result 1, then 3, then 6 (110). Bits above bitsA are
// ignored.
int32 egc_FFT2D::bitreversed(int32 valueA, int32 bitsA) const {
  int32 result = 0;
  for (int32 b = 0; b < bitsA; ++b) {
    result = (result << 1) | (valueA & 1);
    valueA >>= 1;
  }
  return result;
}

// m grows while 2^m < a, capped at 31: a = 8 gives 3, a = 9 gives 4, and any a <= 2 gives 1.
int32 egc_FFT2D::intLog2(int32 aA) const {
  int32 m = 1;
  while (m < 31 && (int64{1} << m) < aA) ++m;
  return m;
}

// Entry i is exp(2 pi i i/n) in float for i < n/2; n = 8 gives the angles 0, pi/4, pi/2 and 3
// pi/4. Smaller spans reach their roots by striding through this table.
void egc_FFT2D::initTrigArr() const {
  const int32 half = widthE / 2;
  trigArrE.size(half, false);
  const float step = 3.14159274f / static_cast<float>(half);
  for (int32 i = 0; i < half; ++i) {
    const float angle = static_cast<float>(i) * step;
    trigArrE[i] = ebs_Complex(std::cos(angle), std::sin(angle));
  }
}

// Stores each index's bit-reversed position so both 1-D transforms can load in butterfly order.
// For n = 8 (3 bits), 1 maps to 4 and 3 maps to 6.
void egc_FFT2D::initBitRevArr() const {
  const int32 bits = intLog2(widthE);
  bitRevArrE.size(widthE, false);
  for (int32 i = 0; i < widthE; ++i) bitRevArrE[i] = bitreversed(i, bits);
}

void egc_FFT2D::butterflies(ebs_Complex* outA, bool forwardA) const {
  const int32 n = widthE;
  // Spans 1 and 2 together: groups of four with the factors 1 and -/+i.
  for (int32 g = 0; g < n; g += 4) {
    // These two spans need no table lookup. A power-of-two n of at least 8 makes every group of
    // four complete.
    const ebs_Complex b0 = outA[g] + outA[g + 1];
    const ebs_Complex b1 = outA[g] - outA[g + 1];
    const ebs_Complex b2 = outA[g + 2] + outA[g + 3];
    const ebs_Complex d = outA[g + 2] - outA[g + 3];
    // -i d forward, +i d backward.
    const ebs_Complex b3 = forwardA ? ebs_Complex(d.imE, -d.reE) : ebs_Complex(-d.imE, d.reE);
    outA[g] = b0 + b2;
    outA[g + 2] = b0 - b2;
    outA[g + 1] = b1 + b3;
    outA[g + 3] = b1 - b3;
  }
  const int32 half = n / 2;
  // The middle spans run from 4 up to n/4, and position j in span s uses trigArrE[j n/(2s)] =
  // exp(2 pi i j/(2s)). For n = 8 no middle pass runs, because span 4 is the last span, handled
  // below.
  for (int32 span = 4; span < half; span <<= 1) {
    const int32 step = n / (2 * span);
    for (int32 g = 0; g < n; g += 2 * span) {
      for (int32 j = 0; j < span; ++j) {
        const ebs_Complex t = twiddled(trigArrE[j * step], outA[g + j + span], forwardA);
        const ebs_Complex u = outA[g + j];
        outA[g + j] = u + t;
        outA[g + j + span] = u - t;
      }
    }
  }
  // The last span: the forward sums go to the upper half, which centres the
  // spectrum.
  for (int32 j = 0; j < half; ++j) {
    const ebs_Complex t = twiddled(trigArrE[j], outA[j + half], forwardA);
    const ebs_Complex u = outA[j];
    // Forward writes u - t low and u + t high, so standard output k lands at (k + n/2) mod n and
    // frequency 0 lands at index n/2.
    outA[j] = forwardA ? u - t : u + t;
    outA[j + half] = forwardA ? u + t : u - t;
  }
}

void egc_FFT2D::trafo1d(const ebs_Complex* inA, ebs_Complex* outA, int32 stepA,
                        float scaleA) const {
  // The bit-reversed load writes out while in is still being read, so the two must not alias. The
  // stride lets a column be read straight from a row-major array.
  if (inA == outA) throw ert_Error("trafo1d : this version does not support in-place transforms");
  if (widthE < 8) throw ert_NotImplementedError("trafo1d : width < 8: not implemented");
  for (int32 j = 0; j < widthE; ++j) {
    const ebs_Complex& v = inA[static_cast<int64>(j) * stepA];
    // The scale is applied during the load; trafo2d passes 1/n^2 in its first pass and 1 in its
    // second.
    outA[bitRevArrE[j]] = ebs_Complex(v.reE * scaleA, v.imE * scaleA);
  }
  butterflies(outA, true);
}

void egc_FFT2D::revTrafo1d(const ebs_Complex* inA, ebs_Complex* outA, int32 stepA) const {
  if (inA == outA) throw ert_Error("revTrafo1d: this version does not support in-place transforms");
  if (widthE < 8) throw ert_NotImplementedError("revTrafo1d : width < 8: not implemented");
  const int32 half = widthE / 2;
  for (int32 j = 0; j < widthE; ++j) {
    // Undoes the centring before the load: spectral index n/2 (frequency 0) becomes element 0. For
    // n = 8 the sources are 4, 5, 6, 7, 0, 1, 2, 3.
    const int32 source = j < half ? j + half : j - half;
    outA[bitRevArrE[j]] = inA[static_cast<int64>(source) * stepA];
  }
  butterflies(outA, false);
}

void egc_FFT2D::trafo2d(const ebs_Complex* inA, ebs_Complex* outA) const {
  const int32 n = widthE;
  // Pass one transforms input column i (stride n) into row i of workArrE, a transpose. Pass two
  // transforms each work column into row i of out, transposing back. Because every read of pass
  // two comes from the work buffer, in and out may be one array. The whole 1/n^2 scale comes once,
  // e.g. 1/256 for n = 16.
  ebs_Complex* work = workArrE.arrPtr();
  const float scale = 1.0f / static_cast<float>(n * n);
  for (int32 i = 0; i < n; ++i) trafo1d(inA + i, work + static_cast<int64>(i) * n, n, scale);
  for (int32 i = 0; i < n; ++i) trafo1d(work + i, outA + static_cast<int64>(i) * n, n, 1.0f);
}

void egc_FFT2D::revTrafo2d(const ebs_Complex* inA, ebs_Complex* outA) const {
  const int32 n = widthE;
  ebs_Complex* work = workArrE.arrPtr();
  // The same two transposing passes without scaling, so a forward call followed by a backward call
  // restores the input.
  for (int32 i = 0; i < n; ++i) revTrafo1d(inA + i, work + static_cast<int64>(i) * n, n);
  for (int32 i = 0; i < n; ++i) revTrafo1d(work + i, outA + static_cast<int64>(i) * n, n);
}

void egc_FFT2D::transformFwd(const eim_Image& inA, eim_Image& outA) const {
  imageTrafo(inA, outA, false);
}

void egc_FFT2D::transformBwd(const eim_Image& inA, eim_Image& outA) const {
  imageTrafo(inA, outA, true);
}

void egc_FFT2D::transformFwd(const eim_ImagePtr& inA, eim_ImagePtr& outA) const {
  // An empty pointer is given a new complex image, so the default output keeps the full complex
  // result.
  if (outA.null()) outA.adopt(new eim_ComplexImage());
  imageTrafo(*inA, *outA, false);
}

void egc_FFT2D::transformBwd(const eim_ImagePtr& inA, eim_ImagePtr& outA) const {
  if (outA.null()) outA.adopt(new eim_ComplexImage());
  imageTrafo(*inA, *outA, true);
}

void egc_FFT2D::imageTrafo(const eim_Image& inA, eim_Image& outA, bool reverseA) const {
  const int32 n = inA.width();
  // A new side rebuilds the engine's tables through width(), which also rejects non-power-of-two
  // sides before the shape checks below.
  if (n != widthE) width(n);
  if (n != inA.height()) {
    throw ert_RangeError("%s: ( inImageA.width() = %i ) != ( inImageA.height() = %i )",
                         kImageTrafoFunction, n, inA.height());
  }
  if (n < 8) throw ert_NotImplementedError("transformXXX : image width < 8: not implemented");
  const eim_ImageType inType = inA.imageType();
  const eim_ImageType outType = outA.imageType();
  auto handled = [](eim_ImageType typeA) {
    return typeA == eim_BYTE_IMAGE || typeA == eim_FLOAT_IMAGE || typeA == eim_COMPLEX_IMAGE ||
           typeA == eim_ABS_PHASE_IMAGE;
  };
  // Both types are checked before the output changes.
  if (!handled(inType) || !handled(outType)) {
    throw ert_Error("%s: unhandled image type", kImageTrafoFunction);
  }
  // The output is resized only after both type checks have passed.
  outA.size(n, n);
  ebs_Complex* result =
      outType == eim_COMPLEX_IMAGE ? writablePixels<ebs_Complex>(outA) : imageArrE.arrPtr();
  const ebs_Complex* source = result;
  // A complex input is read in place. Any other type is first converted into the result buffer,
  // and the transform then runs from that buffer onto itself, which the 2-D transforms allow.
  if (inType == eim_COMPLEX_IMAGE) {
    source = eim_storage<ebs_Complex>(inA, kImageTrafoFunction).arrPtr();
  } else {
    loadComplex(inA, result);
  }
  if (reverseA) {
    revTrafo2d(source, result);
  } else {
    trafo2d(source, result);
  }
  const int32 count = n * n;
  switch (outType) {
    case eim_BYTE_IMAGE: {
      uint8* pixels = writablePixels<uint8>(outA);
      for (int32 i = 0; i < count; ++i) {
        // Rounds the magnitude, then clamps: 3.4 becomes 3.9 and then 3, and 254.6 becomes 255.1
        // and then 255. NaN fails both comparisons and gives 0.
        const float value = std::hypot(result[i].reE, result[i].imE) + 0.5f;
        pixels[i] = value >= 255.0f ? 255 : value > 0.0f ? static_cast<uint8>(value) : 0;
      }
      break;
    }
    case eim_FLOAT_IMAGE: {
      float* pixels = writablePixels<float>(outA);
      for (int32 i = 0; i < count; ++i) pixels[i] = std::hypot(result[i].reE, result[i].imE);
      break;
    }
    case eim_ABS_PHASE_IMAGE: {
      ebs_AbsPhase* pixels = writablePixels<ebs_AbsPhase>(outA);
      for (int32 i = 0; i < count; ++i) {
        pixels[i] = ebs_AbsPhase(std::hypot(result[i].reE, result[i].imE), result[i].phase());
      }
      break;
    }
    // A complex output already holds the result.
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// egc_FrqKernel

egc_FrqKernel::egc_FrqKernel() : sigmaE(0), precisionE(0), imageWidthE(0), widthExpE(0) {}

// Delegating to the default constructor zeroes the scalar members before the assignment copies
// into them.
egc_FrqKernel::egc_FrqKernel(const egc_FrqKernel& kernelA) : egc_FrqKernel() { *this = kernelA; }

egc_FrqKernel::egc_FrqKernel(const ebs_Object& objectA) : egc_FrqKernel() { *this = objectA; }

ebs_Object& egc_FrqKernel::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, frqKernelRow(),
                      "ebs_Object& egc_FrqKernel::operator=( const ebs_Object& objectA ) ");
}

egc_FrqKernel& egc_FrqKernel::operator=(const egc_FrqKernel& kernelA) {
  if (this == &kernelA) return *this;
  kE = kernelA.kE;
  sigmaE = kernelA.sigmaE;
  precisionE = kernelA.precisionE;
  imageWidthE = kernelA.imageWidthE;
  kernelE = kernelA.kernelE;
  kOffsetE = kernelA.kOffsetE;
  widthExpE = kernelA.widthExpE;
  sectionE = kernelA.sectionE;
  return *this;
}

bool egc_FrqKernel::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(frqKernelRow());
}

const ebs_ClassId& egc_FrqKernel::pid() const { return frqKernelRow(); }

void egc_FrqKernel::free() {
  kernelE.free();
  sigmaE = 0;
  precisionE = 0;
  widthExpE = 0;
  imageWidthE = 0;
}

void egc_FrqKernel::create(const ets_Float2DVec& kA, float sigmaA, float precisionA,
                           int32 imageWidthA) {
  const char* function =
      "void egc_FrqKernel::create( const ets_Float2DVec& kA, float sigmaA, float precisionA, "
      "int32 imageWidthA )";
  // The arguments are stored before validation, so a call that raises leaves the new k, sigma,
  // precision and width beside the old kernel image, offset and section.
  kE = kA;
  sigmaE = sigmaA;
  precisionE = precisionA;
  imageWidthE = imageWidthA;
  const double kappa = static_cast<double>(kA.xE) * kA.xE + static_cast<double>(kA.yE) * kA.yE;
  if (std::fabs(kappa) < 1e-20) throw ert_RangeError("%s: k^2 = 0 (approx)", function);
  const float sigma2f = sigmaA * sigmaA;
  if (std::fabs(sigma2f) < 1e-20f) throw ert_RangeError("%s: sigma^2 = 0 (approx)", function);
  if (imageWidthA <= 0) throw ert_RangeError("%s: %d", function, imageWidthA);

  const int32 w = imageWidthA;
  const double h = kTwoPi / w;
  const double sigma2 = static_cast<double>(sigmaA) * sigmaA;
  // Window length in bins. Example: W = 64 gives h = 0.0982, and k = (0.5, 0), sigma = 2,
  // precision = 1 give sqrt(0.25 x 2 / (h^2 x 4)) = 3.60; truncating gives 3, plus 1 gives 4.
  const double l = std::trunc(std::sqrt(2.0 * kappa / (h * h * sigma2)) * precisionA) + 1.0;
  const double size = std::isnan(l) ? w / 8 : std::max(l, static_cast<double>(w / 8));
  int64 m = 1;
  int32 widthExp = 0;
  // Doubles m up to the next power of two not below size, counting the doublings. In the example,
  // size = max(4, 64/8) = 8 gives m = 8 and widthExp = 3.
  if (size >= 2) {
    while (m < size && m <= w) {
      m <<= 1;
      ++widthExp;
    }
  }
  // A size above W would double m past the spectrum, so m is clamped to the full width.
  if (m > w) {
    widthExp = ebs_safeLog2(w);
    m = w;
  }
  const int32 side = static_cast<int32>(m);

  // The window centred on the wave vector, moved back inside the spectrum.
  if (!(std::fabs(kA.xE / h) < 1e9) || !(std::fabs(kA.yE / h) < 1e9)) {
    throw ert_RangeError("%s: k = (%g, %g) lies far outside the spectrum", function, kA.xE, kA.yE);
  }
  const int32 bx = static_cast<int32>(std::trunc(kA.xE / h));
  const int32 by = static_cast<int32>(std::trunc(kA.yE / h));
  // The offset is the frequency of the bin nearest k, rounded toward zero. In the example, bx =
  // trunc(5.09) = 5 and offsetX = 5h = 0.491.
  double offsetX = static_cast<float>(h * bx);
  double offsetY = static_cast<float>(h * by);
  const int32 cw = w / 2;
  const int32 v = side / 2;
  // Columns grow with x, but rows grow opposite to y, hence cw - by for rows. In the example, v =
  // 4 gives x from 33 to 41 and y from 28 to 36.
  int64 x0 = static_cast<int64>(cw) + bx - v;
  int64 x1 = static_cast<int64>(cw) + bx + v;
  int64 y0 = static_cast<int64>(cw) - by - v;
  int64 y1 = static_cast<int64>(cw) - by + v;
  // A window leaving an edge is slid back by the overshoot, and the offset moves by the same
  // number of bins. For example, bx = 30 gives x1 = 66, so x0 becomes 56, x1 becomes 64 and the
  // offset drops by 2h.
  if (x0 < 0) {
    x1 = 2 * v;
    offsetX = static_cast<float>(offsetX - x0 * h);
    x0 = 0;
  } else if (x1 > w) {
    x0 = x0 + w - x1;
    offsetX = static_cast<float>(offsetX - (x1 - w) * h);
    x1 = w;
  }
  if (y0 < 0) {
    y1 = 2 * v;
    offsetY = static_cast<float>(offsetY + y0 * h);
    y0 = 0;
  } else if (y1 > w) {
    y0 = y0 + w - y1;
    offsetY = static_cast<float>(offsetY + (y1 - w) * h);
    y1 = w;
  }
  kernelE.size(side, side);
  kOffsetE = ets_Float2DVec(static_cast<float>(offsetX), static_cast<float>(offsetY));
  widthExpE = widthExp;
  sectionE = ets_IntRect(static_cast<int32>(x0), static_cast<int32>(y0), static_cast<int32>(x1),
                         static_cast<int32>(y1));

  // Each value is 2 pi times a Gaussian around k minus a second term; at frequency 0 both
  // exponents equal -sigma^2/2, so the kernel is zero there.
  float* values = kernelE.pixels();
  for (int32 r = 0; r < side; ++r) {
    for (int32 c = 0; c < side; ++c) {
      // Sample frequency of kernel pixel (r, c), measured from the window centre v and the stored
      // float offset, with y counted upward.
      const double wx = kOffsetE.xE + (c - v) * h;
      const double wy = kOffsetE.yE + (v - r) * h;
      const double dx = wx - kA.xE;
      const double dy = wy - kA.yE;
      const double value = kTwoPi * (std::exp(-sigma2 * (dx * dx + dy * dy) / (2.0 * kappa)) -
                                     std::exp(-sigma2 * (wx * wx + wy * wy + kappa) / (2.0 * kappa)));
      values[static_cast<int64>(r) * side + c] = static_cast<float>(value);
    }
  }
}

esm_OutStream& egc_FrqKernel::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kFrqKernelVersion, true);
  ebs_writeField(outA, "kernel =      ", kernelE);
  ebs_writeField(outA, "k =           ", kE);
  ebs_writeField(outA, "sigma =       ", sigmaE);
  ebs_writeField(outA, "precision =   ", precisionE);
  ebs_writeField(outA, "k offset =    ", kOffsetE);
  ebs_writeField(outA, "width exp =   ", widthExpE);
  ebs_writeField(outA, "section =     ", sectionE);
  ebs_writeField(outA, "image width = ", imageWidthE);
  return outA;
}

esm_InStream& egc_FrqKernel::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kFrqKernelVersion, true);
  // The fields go into a temporary, so *this is changed only by the final assignment.
  egc_FrqKernel kernel;
  ebs_readField(inA, "kernel =", kernel.kernelE);
  ebs_readField(inA, "k =", kernel.kE);
  ebs_readField(inA, "sigma =", kernel.sigmaE);
  ebs_readField(inA, "precision =", kernel.precisionE);
  ebs_readField(inA, "k offset =", kernel.kOffsetE);
  ebs_readField(inA, "width exp =", kernel.widthExpE);
  ebs_readField(inA, "section =", kernel.sectionE);
  ebs_readField(inA, "image width =", kernel.imageWidthE);
  const int32 side = kernel.kernelE.width();
  const bool empty = side == 0 && kernel.kernelE.height() == 0;
  // A non-empty kernel must be square with side 2^widthExp, the window size that create produces.
  const bool fits = kernel.widthExpE >= 0 && kernel.widthExpE < 31 &&
                    side == (1 << kernel.widthExpE) && kernel.kernelE.height() == side;
  if (!empty && !fits) {
    inA.parseError("esm_InStream& egc_FrqKernel::read( esm_InStream& inA ): a %i x %i kernel "
                   "for width exp %i",
                   side, kernel.kernelE.height(), kernel.widthExpE);
  }
  *this = kernel;
  return inA;
}

// ---------------------------------------------------------------------------
// egc_FrqTrafo

egc_FrqTrafo::egc_FrqTrafo(const egc_FrqTrafo& trafoA) : egc_FrqTrafo() { *this = trafoA; }

egc_FrqTrafo::egc_FrqTrafo(const ebs_Object& objectA) : egc_FrqTrafo() { *this = objectA; }

ebs_Object& egc_FrqTrafo::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, frqTrafoRow(),
                      "ebs_Object& egc_FrqTrafo::operator=( const ebs_Object& objectA ) ");
}

egc_FrqTrafo& egc_FrqTrafo::operator=(const egc_FrqTrafo& trafoA) {
  if (this == &trafoA) return *this;
  // Only the width and the kernels are copied; the FFT engines and the window buffer are not.
  widthE = trafoA.widthE;
  kernelArrE.size(trafoA.kernelArrE.size(), false);
  for (int32 i = 0; i < kernelArrE.size(); ++i) kernelArrE[i] = trafoA.kernelArrE[i];
  return *this;
}

bool egc_FrqTrafo::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(frqTrafoRow());
}

const ebs_ClassId& egc_FrqTrafo::pid() const { return frqTrafoRow(); }

esm_OutStream& egc_FrqTrafo::write(esm_OutStream& outA) const {
  egc_refuseWrite(
      *this, outA,
      "esm_OutStream& egc_FrqTrafo::write( esm_OutStream& outA ) const: function is not available");
}

esm_InStream& egc_FrqTrafo::read(esm_InStream& inA) {
  egc_refuseRead(*this, inA,
                 "esm_InStream& egc_FrqTrafo::read( esm_InStream& inA ): function is not available");
}

void egc_FrqTrafo::free() {
  kernelArrE.free();
  fftArrE.free();
  windowE.free();
}

void egc_FrqTrafo::create(const egc_GaborParam& paramA, int32 widthA) {
  widthE = widthA;
  const int32 n = paramA.size();
  kernelArrE.size(n, false);
  for (int32 i = 0; i < n; ++i) {
    kernelArrE[i].create(paramA.kArr()[i], paramA.sigmaArr()[i], paramA.precisionArr()[i], widthA);
  }
  // One engine slot per exponent, indexed by a kernel's widthExp. For W = 64 the slots run from 0
  // to 6, and each engine takes its side on its first transform.
  fftArrE.size(ebs_safeLog2(widthA) + 1, false);
}

const egc_FFT2D& egc_FrqTrafo::engine(int32 expA) const {
  if (expA < 0 || expA >= fftArrE.size()) {
    throw ert_RangeError("const egc_FFT2D& egc_FrqTrafo::engine( int32 expA ) const: no engine "
                         "for sides 2^%i (%i engines)",
                         expA, fftArrE.size());
  }
  return fftArrE[expA];
}

void egc_FrqTrafo::createFrqImage(const eim_Image& inImageA, eim_ComplexImage& frqImageA) const {
  if (inImageA.width() != widthE) {
    throw ert_Error(
        "void egc_FrqTrafo::createFrqImage( const eim_Image& inImageA, eim_ComplexImage& "
        "frqImageA ) const: inImageA.width() %i differs from initilaized width %i",
        inImageA.width(), widthE);
  }
  // The full-size spectrum uses the engine at exponent log2 W; that transform checks that the
  // image is square.
  engine(ebs_safeLog2(widthE)).transformFwd(inImageA, frqImageA);
}

void egc_FrqTrafo::rawTransform(int32 kernelA, const eim_ComplexImage& frqImageA,
                                eim_Image& outA) const {
  const char* function =
      "void egc_FrqTrafo::rawTransform( int32 kernelA, eim_ComplexImage& frqImageA, eim_Image& "
      "outImageA ) const";
  if (kernelA < 0 || kernelA >= kernelArrE.size()) {
    throw ert_RangeError("%s: kernel %i of %i", function, kernelA, kernelArrE.size());
  }
  if (frqImageA.width() != widthE || frqImageA.height() != widthE) {
    throw ert_RangeError("%s: a %i x %i spectrum for width %i", function, frqImageA.width(),
                         frqImageA.height(), widthE);
  }
  const egc_FrqKernel& kernel = kernelArrE[kernelA];
  const egc_FFT2D& fft = engine(kernel.widthExp());
  // Copies the kernel's section of the spectrum, weights it by the kernel image and transforms it
  // back at side 2^widthExp on the matching engine.
  windowE.copy(frqImageA, kernel.section());
  windowE *= kernel.kernel();
  fft.transformBwd(windowE, outA);
}
