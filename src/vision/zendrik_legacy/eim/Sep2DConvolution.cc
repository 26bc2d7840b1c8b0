/*
 * Filters float images with a separable kernel in two passes: convolve checks both kernels, runs
 * the row pass from the input into the mutable work image, then runs the column pass from that
 * work image into the output. One helper serves both directions by choosing the line length, the
 * count of lines and the stride between neighbouring pixels, and the per-line routine takes
 * shortened sums within half a kernel of either end. The remaining methods handle copying,
 * assignment, the versioned text or binary record, and process, which requires float images on
 * both sides before filtering.
 */
#include "vision/zendrik_legacy/eim/Sep2DConvolution.h"

#include <algorithm>

#include "vision/zendrik_legacy/ebs/Version.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"

namespace {

// Class ids used for pid(), for the version check on read, and for the float-image checks in
// supports() and process().
const ebs_ClassId& sep2DRow() { return eim_classIdArrG[0x1D]; }
const ebs_ClassId& floatImageRow() { return eim_classIdArrG[0x09]; }

// Written with every record; read() refuses records with a higher version.
constexpr int32 kSep2DVersion = 100;

// The setters, read() and the filter all use these texts, so an empty x kernel reported by
// process() has the same message as one refused by xKernel().
const char* const kXKernelError =
    "eim_Sep2DConvolution::xKernel( const ets_FloatVec& ): illegal kernel size.\n";
const char* const kYKernelError =
    "eim_Sep2DConvolution::yKernel( const ets_FloatVec& ): illegal kernel size.\n";

bool legalKernel(const ets_FloatVec& kernelA) {
  return kernelA.size() > 0 && kernelA.size() % 2 == 1;
}

void checkKernel(const ets_FloatVec& kernelA, const char* errorA) {
  if (!legalKernel(kernelA)) throw ert_Error("%s", errorA);
}

// One filtered line of countA values, read with strideA from inA and
// written with strideA to outA: the correlation with the kernel, terms
// outside the line left out.
void filterLine(const float* inA, float* outA, int32 countA, int64 strideA,
                const ets_FloatVec& kernelA) {
  const int32 k = kernelA.size();
  const int32 h = k / 2;
  const float* kernel = kernelA.arrPtr();
  // For positions within h of an end, m starts where the read index becomes non-negative and stops
  // before it reaches countA. Example: k = 3, h = 1, x = 0 gives in[0]*kernel[1] +
  // in[1]*kernel[2].
  auto shortened = [&](int32 xA) {
    float sum = 0.0f;
    for (int32 m = std::max(0, h - xA); m < k && xA - h + m < countA; ++m) {
      sum += inA[(xA - h + m) * strideA] * kernel[m];
    }
    outA[xA * strideA] = sum;
  };
  for (int32 x = 0; x < h; ++x) shortened(x);
  // Interior positions read all k terms. The groups of four and two change the order of the float
  // additions, so results can differ in the last bits from a plain loop.
  for (int32 x = h; x < countA - h; ++x) {
    const float* in = inA + (x - h) * strideA;
    float sum = 0.0f;
    int32 m = 0;
    for (; m + 4 <= k; m += 4) {
      sum += in[m * strideA] * kernel[m] + in[(m + 1) * strideA] * kernel[m + 1] +
             in[(m + 2) * strideA] * kernel[m + 2] + in[(m + 3) * strideA] * kernel[m + 3];
    }
    for (; m + 2 <= k; m += 2) {
      sum += in[m * strideA] * kernel[m] + in[(m + 1) * strideA] * kernel[m + 1];
    }
    for (; m < k; ++m) sum += in[m * strideA] * kernel[m];
    outA[x * strideA] = sum;
  }
  // The last h positions. With countA >= k, as pass() ensures, countA - h > h, so these never
  // overlap the left-end positions.
  for (int32 x = std::max(h, countA - h); x < countA; ++x) shortened(x);
}

// The pass along rows (alongRowsA) or columns.
void pass(const eim_FloatImage& inA, eim_FloatImage& outA, const ets_FloatVec& kernelA,
          bool alongRowsA, const char* errorA) {
  // Checked on every pass, so direct calls to xConvolve or yConvolve cannot read an empty kernel.
  checkKernel(kernelA, errorA);
  const int32 w = inA.width(), h = inA.height();
  outA.size(w, h);
  const int32 length = alongRowsA ? w : h;
  const int32 lines = alongRowsA ? h : w;
  const float* in = inA.pixels();
  float* out = outA.pixels();
  // A line shorter than the kernel has no interior, so the whole output becomes zeros.
  if (length < kernelA.size()) {
    std::fill(out, out + outA.size(), 0.0f);
    return;
  }
  // A one-tap kernel is a plain scaling with no border terms.
  if (kernelA.size() == 1) {
    for (int32 i = 0; i < inA.size(); ++i) out[i] = in[i] * kernelA[0];
    return;
  }
  // Along rows a neighbour is the next element; along columns it is w elements further. Example:
  // with w = 13, column 2 reads indices 2, 15, 28 and so on.
  const int64 step = alongRowsA ? 1 : w;
  for (int32 line = 0; line < lines; ++line) {
    const int64 start = alongRowsA ? static_cast<int64>(line) * w : line;
    filterLine(in + start, out + start, length, step, kernelA);
  }
}

}  // namespace

// The reference-count base is newly constructed rather than copied, and the work image starts
// empty.
eim_Sep2DConvolution::eim_Sep2DConvolution(const eim_Sep2DConvolution& convA)
    : ert_RefCounter(), eim_ImageTrafo(convA), xKernelE(convA.xKernelE), yKernelE(convA.yKernelE) {}

// Only the kernels are assigned; the work image and the base parts stay as they were.
eim_Sep2DConvolution& eim_Sep2DConvolution::operator=(const eim_Sep2DConvolution& convA) {
  xKernelE = convA.xKernelE;
  yKernelE = convA.yKernelE;
  return *this;
}

ebs_Object& eim_Sep2DConvolution::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sep2DRow(),
                      "ebs_Object& eim_Sep2DConvolution::operator=( const ebs_Object& objectA ) ");
}

bool eim_Sep2DConvolution::operator==(const ebs_Object&) const {
  throw ert_NotImplementedError(
      "eim_Sep2DConvolution::operator==( const ebs_Object& objectA ) const\n");
}

const ebs_ClassId& eim_Sep2DConvolution::pid() const { return sep2DRow(); }

// Text records label each kernel; binary records hold the version and the two vectors only.
esm_OutStream& eim_Sep2DConvolution::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_Version(kSep2DVersion).write(outA);
  if (outA.ascii()) {
    outA.write("x kernel = ");
    xKernelE.write(outA);
    outA.write("\ny kernel = ");
    yKernelE.write(outA);
    outA.write('\n');
  } else {
    xKernelE.write(outA);
    yKernelE.write(outA);
  }
  return outA;
}

// Both kernels are read into locals and checked, and they replace the members only after both
// checks have run.
esm_InStream& eim_Sep2DConvolution::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_Version version(inA, ebs_Version(kSep2DVersion), sep2DRow());
  ets_FloatVec x, y;
  if (inA.ascii()) inA.check("x kernel =");
  x.read(inA);
  if (inA.ascii()) inA.check("y kernel =");
  y.read(inA);
  if (!legalKernel(x)) inA.parseError("%s", kXKernelError);
  if (!legalKernel(y)) inA.parseError("%s", kYKernelError);
  xKernelE = x;
  yKernelE = y;
  return inA;
}

// Afterwards both kernels are empty, so filtering fails until new kernels are set.
void eim_Sep2DConvolution::free() {
  xKernelE.free();
  yKernelE.free();
  workImageE.free();
}

void eim_Sep2DConvolution::xKernel(const ets_FloatVec& kernelA) {
  checkKernel(kernelA, kXKernelError);
  xKernelE = kernelA;
}

void eim_Sep2DConvolution::yKernel(const ets_FloatVec& kernelA) {
  checkKernel(kernelA, kYKernelError);
  yKernelE = kernelA;
}

bool eim_Sep2DConvolution::supports(const ebs_ClassId& inA, const ebs_ClassId& outA) const {
  return inA.is(floatImageRow()) && outA.is(floatImageRow());
}

// Both class checks run before convolve(), so a wrong class leaves the output untouched.
void eim_Sep2DConvolution::process(const eim_Image& inA, eim_Image& outA) const {
  const char* function =
      "void eim_Sep2DConvolution::process( const eim_Image& inImageA, eim_Image& outImageA ) "
      "const";
  const eim_FloatImage* in = ebs_objectAs<eim_FloatImage>(inA, floatImageRow());
  if (in == nullptr) {
    throw ert_Error("%s:inImageA (%s) must be eim_FloatImage\n", function, inA.pid().name());
  }
  eim_FloatImage* out = ebs_objectAs<eim_FloatImage>(outA, floatImageRow());
  if (out == nullptr) {
    throw ert_Error("%s:outImageA (%s) must be eim_FloatImage\n", function, outA.pid().name());
  }
  convolve(*in, *out);
}

// The x kernel is checked before the y kernel, so with both empty the x message is reported. The
// row result stays in workImageE between calls until free().
void eim_Sep2DConvolution::convolve(const eim_FloatImage& inA, eim_FloatImage& outA) const {
  checkKernel(xKernelE, kXKernelError);
  checkKernel(yKernelE, kYKernelError);
  xConvolve(inA, workImageE);
  yConvolve(workImageE, outA);
}

void eim_Sep2DConvolution::xConvolve(const eim_FloatImage& inA, eim_FloatImage& outA) const {
  pass(inA, outA, xKernelE, true, kXKernelError);
}

void eim_Sep2DConvolution::yConvolve(const eim_FloatImage& inA, eim_FloatImage& outA) const {
  pass(inA, outA, yKernelE, false, kYKernelError);
}
