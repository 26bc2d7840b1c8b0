/*
 * Builds a bank of complex Gabor kernels, levels times directions, quantized to int16. Each kernel
 * runs on a halved copy of the patch chosen from its wave number. The bank is sampled at points of
 * an image pyramid as jets of magnitude and phase, and the shift between two jets is estimated
 * from their phase differences. Initialize must succeed once before anything else: it fills
 * kernels_, the wave vectors, frequencies_, max_shrink_ and window_area_, which
 * CreateDupImagePyramid, ExtractGaborJets and ComputeDisparity read. Jets hold kernel_count()
 * values per point, level by level.
 */
#include "vision/human_sensing/tsn/gabor_features.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "absl/strings/str_cat.h"
#include "util/math/mathutil.h"

namespace human_sensing {
namespace tsn {
namespace {

constexpr double kPi = MathUtil::kPi;
// 1.0001 x (pi / 2)^2: a wave number whose square exceeds this is too high
// for the patch halved once more.
constexpr float kMaxShrunkWaveNumber2 = 2.4676478f;
// Kernels run on the patch halved at most three times, so patches below 8 pixels are refused.
constexpr int kMaxShrinkExp = 3;
constexpr int kMinPatchSize = 1 << kMaxShrinkExp;
constexpr int kMaxPatchSize = 1024;
// levels x directions may not exceed this.
constexpr int kMaxKernels = 1024;
// 2^22 kernel coefficients: 16 MiB of int16 kernels (the default bank has
// 28120).
constexpr int64_t kMaxCoefficients = int64_t{1} << 22;

// False for NaN, infinities, zero and negatives.
bool PositiveFinite(double v) { return v > 0 && std::isfinite(v); }

// The wrapping int32 sum of a[i] b[i].
int32_t DotProductInt16(const int16_t* a, const int16_t* b, int n) {
  // Accumulating in uint32 makes overflow wrap with defined behaviour, and the cast back gives the
  // two's-complement int32 result.
  uint32_t sum = 0;
  for (int i = 0; i < n; ++i) {
    sum += static_cast<uint32_t>(static_cast<int32_t>(a[i]) * b[i]);
  }
  return static_cast<int32_t>(sum);
}

// (re + i im) x (c + i s).
void Rotate(float c, float s, float* re, float* im) {
  // The temporaries keep the second product from using an already updated real part.
  const float r = *re * c - *im * s;
  const float i = *re * s + *im * c;
  *re = r;
  *im = i;
}

// cos and sin of w (i - (count - 1) / 2), i = 0 .. count - 1, by rotating
// from the first angle in steps of w.
void ComputePhaseOffset(double w, int count, std::vector<float>* cos_table,
                        std::vector<float>* sin_table) {
  cos_table->resize(count);
  sin_table->resize(count);
  // For count 4 the angles are -1.5w, -0.5w, 0.5w and 1.5w; count 1 gives only angle 0, an
  // identity rotation.
  const double start = -w * (count - 1) / 2.0;
  double c = std::cos(start), s = std::sin(start);
  const double cw = std::cos(w), sw = std::sin(w);
  for (int i = 0; i < count; ++i) {
    (*cos_table)[i] = static_cast<float>(c);
    (*sin_table)[i] = static_cast<float>(s);
    // Angle addition replaces a cos and sin call per entry; the update of s must use the old c,
    // hence next_c.
    const double next_c = c * cw - s * sw;
    s = c * sw + s * cw;
    c = next_c;
  }
}

// The int16 value of v x (1 / scale), truncated towards zero and saturated.
int16_t QuantizeValue(float v, float scale) {
  // The factor equals 1 / scale up to rounding; the negated comparisons route NaN into the first
  // branch, where it maps to 0.
  const float q = v * (32767.0f / (scale * 32767.0f));
  if (!(q > -32768.0f)) return q != q ? 0 : -32768;
  if (!(q < 32767.0f)) return 32767;
  return static_cast<int16_t>(q);
}

// Quantises `values` (whose sum is zero) with QuantizeValue, then takes the
// residue that truncation leaves in the sum off the values whose truncation
// erred most in its direction, so that the integers sum to zero as well: a
// constant window then has no response at all.
void QuantizeZeroSum(const std::vector<double>& values, float scale, std::vector<int16_t>* out) {
  const size_t count = values.size();
  out->resize(count);
  std::vector<float> error(count);
  int64_t residue = 0;
  for (size_t i = 0; i < count; ++i) {
    const float v = static_cast<float>(values[i]);
    (*out)[i] = QuantizeValue(v, scale);
    // The part that truncation dropped: non-negative for positive values, non-positive for
    // negative ones.
    error[i] = v * (32767.0f / (scale * 32767.0f)) - (*out)[i];
    residue += (*out)[i];
  }
  if (residue == 0) return;
  // A positive residue is removed by decrementing values, a negative one by incrementing them.
  const int step = residue > 0 ? -1 : 1;
  const int16_t limit = step < 0 ? -32768 : 32767;
  // The loop below visits the values in order until the residue is gone:
  // at most |residue| of them, plus those it skips at the limit. Only
  // those need ordering, as a stable sort would order them: ties by index.
  size_t needed = static_cast<size_t>(residue < 0 ? -residue : residue);
  // Values already at the limit are skipped below, so each one adds a slot to the sorted prefix.
  for (size_t i = 0; i < count; ++i) needed += (*out)[i] == limit ? 1 : 0;
  needed = std::min(needed, count);
  std::vector<size_t> order(count);
  std::iota(order.begin(), order.end(), size_t{0});
  // Decrementing suits the most negative errors, incrementing the most
  // positive ones.
  std::partial_sort(order.begin(), order.begin() + needed, order.end(), [&](size_t a, size_t b) {
    if (error[a] != error[b]) return step < 0 ? error[a] < error[b] : error[a] > error[b];
    return a < b;
  });
  // Example: a residue of 2 takes one off each of the two values with the most negative errors,
  // passing over any that sit at -32768.
  for (size_t k = 0; k < needed && residue != 0; ++k) {
    int16_t& value = (*out)[order[k]];
    if ((step < 0 && value == -32768) || (step > 0 && value == 32767)) continue;
    value = static_cast<int16_t>(value + step);
    residue += step;
  }
}

// x reduced into [0, n) (n > 0).
int64_t Modulo(int64_t x, int64_t n) {
  // C++ % keeps the dividend's sign, so Modulo(-3, 10) is 7 rather than -3.
  const int64_t r = x % n;
  return r < 0 ? r + n : r;
}

// v brought into [-pi, pi) by whole turns.
double WrapPhase(double v) {
  constexpr double kTwoPi = 2 * kPi;
  // Large magnitudes are first reduced with floor, so the loops below run at most a turn or two;
  // NaN and infinities are returned unchanged. Example: 7 becomes 7 - 2 pi, about 0.717.
  if (!(std::fabs(v) < 64 * kPi)) {
    if (!std::isfinite(v)) return v;
    v -= kTwoPi * std::floor((v + kPi) / kTwoPi);
  }
  while (v >= kPi) v -= kTwoPi;
  while (v < -kPi) v += kTwoPi;
  return v;
}

// The number of halvings and the odd side of one kernel.
struct KernelShape {
  int shrink;
  int size;
};

// The halvings of the patch that a kernel of wave vector (u, v) runs on (the
// most whose doubled wave vectors stay below the sampling limit) and its odd
// side, below the halved patch side. Arguments as GaborKernel::Init checks
// them.
KernelShape ComputeKernelShape(float u, float v, float sigma, float extent, int max_size,
                               int max_shrink_exp) {
  // Each halving doubles the wave vector as seen on the smaller image. Halving stops at the first
  // doubled vector whose squared length passes kMaxShrunkWaveNumber2, at max_shrink_exp, or when
  // the patch would vanish.
  int shrink = 0;
  while (shrink < max_shrink_exp && (max_size >> (shrink + 1)) > 0) {
    const float su = std::ldexp(u, shrink + 1), sv = std::ldexp(v, shrink + 1);
    if (su * su + sv * sv > kMaxShrunkWaveNumber2) break;
    ++shrink;
  }
  const double su = std::ldexp(static_cast<double>(u), shrink);
  const double sv = std::ldexp(static_cast<double>(v), shrink);
  const int limit = max_size >> shrink;
  const double g = 2.0 * sigma * sigma;
  // The side grows with sigma and shrinks with the wave number on the chosen level. Example: (u,
  // v) = (0.5, 0), max_size 64, sigma 2 and extent 1 give one halving, since doubling again gives
  // 4 > 2.47. Then su = 1, limit = 32 and 0.77 x sqrt(8) = 2.18, so n = 3.
  const double extent_pixels = extent * 0.77 * std::sqrt(g / (su * su + sv * sv));
  int n = extent_pixels >= limit ? limit : static_cast<int>(extent_pixels) + 1;
  // The side is kept below the level's limit, then made odd so the kernel has a centre; when the
  // limit is odd the result can equal it.
  if (n >= limit) n = limit - 1;
  if (n % 2 == 0) ++n;
  return {shrink, n};
}

}  // namespace

// Returns the squared magnitude so callers can normalise without squaring again. The phase uses a
// polynomial approximation of atan on [0, 1], and the other octants are folded in by symmetry.
float PolarComplexNumber::FromCartesian(float re, float im) {
  const float square = re * re + im * im;
  magnitude = std::sqrt(square);
  constexpr float kEpsilon = 1.1920929e-07f;
  const float a = std::fabs(re), b = std::fabs(im);
  const auto poly = [](float t) {
    const float s = t * t;
    return t * (0.99978787f + s * (-0.3258084f + s * (0.15557866f + s * -0.044326555f)));
  };
  float phi;
  if (a >= b) {
    // kEpsilon keeps 0 / 0 out at the origin, which gets phase 0.
    phi = poly(b / (kEpsilon + a));
  } else {
    phi = static_cast<float>(kPi / 2) - poly(a / (kEpsilon + b));
  }
  if (re < 0) phi = static_cast<float>(kPi) - phi;
  if (im < 0) phi = -phi;
  phase = phi;
  return square;
}

util::Status GaborKernel::Init(float u, float v, float sigma, float extent, int max_size,
                               int max_shrink_exp) {
  // The squared wave number is computed in double, so tiny float components do not underflow to
  // zero before the check.
  const double h0 = static_cast<double>(u) * u + static_cast<double>(v) * v;
  if (!PositiveFinite(h0) || !PositiveFinite(sigma) || !PositiveFinite(extent) || max_size < 1 ||
      max_shrink_exp < 0) {
    return util::InvalidArgumentError(absl::StrCat(
        "Gabor kernel parameters refused: wave vector (", u, ", ", v, "), sigma ", sigma,
        ", extent ", extent, ", max_size ", max_size, ", max_shrink_exp ", max_shrink_exp, "."));
  }

  const KernelShape shape = ComputeKernelShape(u, v, sigma, extent, max_size, max_shrink_exp);
  const int shrink = shape.shrink, n = shape.size;
  const double su = std::ldexp(static_cast<double>(u), shrink);
  const double sv = std::ldexp(static_cast<double>(v), shrink);

  // The float kernel.
  const double g = 2.0 * sigma * sigma;
  const double h = su * su + sv * sv;
  const int half = n / 2;
  std::vector<double> real(static_cast<size_t>(n) * n), imaginary(real.size());
  double real_sum = 0, imaginary_sum = 0;
  for (int r = 0; r < n; ++r) {
    const double y = r - half;
    for (int c = 0; c < n; ++c) {
      // Columns are mirrored (x = half - c) while rows run y = r - half; the y phase tables and
      // the subpixel term use -v as well.
      const double x = half - c;
      // The Gaussian envelope's width is proportional to sigma over the wave number.
      const double envelope = (2 * h / g) * std::exp(-(x * x + y * y) * h / g);
      const double phase = su * x + sv * y;
      const size_t i = static_cast<size_t>(r) * n + c;
      real[i] = envelope * std::cos(phase);
      imaginary[i] = envelope * std::sin(phase);
      real_sum += real[i];
      imaginary_sum += imaginary[i];
    }
  }
  // Subtracting the means makes each float kernel sum to zero, so it ignores the mean brightness
  // of the window; a 1 x 1 kernel is left as it is.
  if (n > 1) {
    const double count = static_cast<double>(real.size());
    for (size_t i = 0; i < real.size(); ++i) {
      real[i] -= real_sum / count;
      imaginary[i] -= imaginary_sum / count;
    }
  }

  // Integers: the centre value maps to m, which keeps a full dot product of
  // samples in [-128, 127] within int32.
  const unsigned m = std::min(8388608u / static_cast<unsigned>(n * n), 32767u);
  // m is 2^23 / n², capped at 32767: n = 33 gives 8388608 / 1089 = 7703, and n = 9 gives 103563,
  // which is capped. n² samples of magnitude up to 128 times coefficients of magnitude up to m
  // stay within 2^30.
  const float scale =
      static_cast<float>(real[static_cast<size_t>(half) * (n + 1)]) / static_cast<float>(m);
  // A zero or non-finite centre value would break every later scaling, so Init fails here before
  // any member is assigned, leaving the kernel unchanged.
  if (!std::isfinite(scale) || scale == 0.0f) {
    return util::InvalidArgumentError(
        absl::StrCat("Gabor kernel of wave vector (", u, ", ", v, ") has no centre value."));
  }

  u_ = u;
  v_ = v;
  size_ = n;
  shrink_ = shrink;
  scale_ = scale;
  if (n > 1) {
    QuantizeZeroSum(real, scale, &real_);
    QuantizeZeroSum(imaginary, scale, &imaginary_);
  } else {
    real_.assign(1, QuantizeValue(static_cast<float>(real[0]), scale));
    imaginary_.assign(1, QuantizeValue(static_cast<float>(imaginary[0]), scale));
  }
  // One entry per sub-position within a block of 2^shrink pixels; ApplyPhaseCorrection uses these
  // to restore the phase lost by running on the halved image.
  ComputePhaseOffset(u, 1 << shrink, &x_cos_, &x_sin_);
  ComputePhaseOffset(-static_cast<double>(v), 1 << shrink, &y_cos_, &y_sin_);
  return util::OkStatus();
}

// window must hold size_ x size_ int16 samples laid out like the kernel; the integer results are
// scaled back to float.
void GaborKernel::Convolve(const int16_t* window, float* re, float* im) const {
  const int area = size_ * size_;
  *re = scale_ * static_cast<float>(DotProductInt16(window, real_.data(), area));
  *im = scale_ * static_cast<float>(DotProductInt16(window, imaginary_.data(), area));
}

void GaborKernel::ApplyPhaseCorrection(int x, int y, float dx, float dy, bool subpixel, float* re,
                                       float* im) const {
  // x & mask is x modulo 2^shrink, the pixel's offset inside the block that halving merged. With
  // no halving the mask is 0 and the single entries are the identity.
  const int mask = (1 << shrink_) - 1;
  Rotate(x_cos_[x & mask], x_sin_[x & mask], re, im);
  Rotate(y_cos_[y & mask], y_sin_[y & mask], re, im);
  if (subpixel && (dx != 0.0f || dy != 0.0f)) {
    // The leftover fraction of a pixel is applied as an exact rotation, with the same sign
    // convention for v as the tables.
    const float theta = dx * u_ - dy * v_;
    Rotate(std::cos(theta), std::sin(theta), re, im);
  }
}

util::Status GaborFeatureExtractor::Initialize(const GaborFeatureExtractorProto& config,
                                               int max_size) {
  // A second call is refused, so the bank is built once per extractor.
  if (!kernels_.empty()) {
    return util::FailedPreconditionError("The Gabor kernel bank is already built.");
  }
  if (config.levels() < 1 || config.directions() < 1 ||
      static_cast<int64_t>(config.levels()) * config.directions() > kMaxKernels) {
    return util::InvalidArgumentError(
        absl::StrCat("Gabor bank of ", config.levels(), " levels and ", config.directions(),
                     " directions refused: both must be positive, with at most ", kMaxKernels,
                     " kernels."));
  }
  if (!PositiveFinite(config.base_wave_number()) || !PositiveFinite(config.wave_number_factor()) ||
      !PositiveFinite(config.sigma()) || !PositiveFinite(config.kernel_size_factor())) {
    return util::InvalidArgumentError(absl::StrCat(
        "Gabor bank refused: base_wave_number ", config.base_wave_number(),
        ", wave_number_factor ", config.wave_number_factor(), ", sigma ", config.sigma(),
        " and kernel_size_factor ", config.kernel_size_factor(), " must be positive."));
  }
  if (max_size < kMinPatchSize || max_size > kMaxPatchSize) {
    return util::InvalidArgumentError(absl::StrCat("Gabor patch size ", max_size,
                                                   " refused: it must be ", kMinPatchSize,
                                                   " to ", kMaxPatchSize, "."));
  }

  const int levels = config.levels(), directions = config.directions();
  std::vector<float> u_vector, v_vector, frequencies;
  for (int l = 0; l < levels; ++l) {
    // Level l has wave number base_wave_number x wave_number_factor^l.
    const double s = std::pow(static_cast<double>(config.wave_number_factor()), l) *
                     config.base_wave_number();
    for (int d = 0; d < directions; ++d) {
      // Directions cover half a turn, since the opposite wave vector gives the conjugate response
      // on real images; 4 directions give 0, 45, 90 and 135 degrees.
      const double theta = d * kPi / directions;
      u_vector.push_back(static_cast<float>(s * std::cos(theta)));
      v_vector.push_back(static_cast<float>(s * std::sin(theta)));
      frequencies.push_back(std::sqrt(u_vector.back() * u_vector.back() +
                                      v_vector.back() * v_vector.back()));
    }
  }

  // Bounded work and memory: the coefficients of all kernels together.
  int64_t coefficients = 0;
  // Sizes are predicted with the same shape function Init uses, so the limit is checked before any
  // kernel is allocated.
  for (size_t i = 0; i < u_vector.size(); ++i) {
    const double h = static_cast<double>(u_vector[i]) * u_vector[i] +
                     static_cast<double>(v_vector[i]) * v_vector[i];
    if (!PositiveFinite(h)) continue;  // refused by the kernel below
    const int n = ComputeKernelShape(u_vector[i], v_vector[i], config.sigma(),
                                     config.kernel_size_factor(), max_size, kMaxShrinkExp)
                      .size;
    coefficients += static_cast<int64_t>(n) * n;
  }
  if (coefficients > kMaxCoefficients) {
    return util::InvalidArgumentError(absl::StrCat(
        "Gabor bank refused: its kernels have ", coefficients, " coefficients, more than ",
        kMaxCoefficients, "."));
  }

  // The bank is built locally and moved in only when every kernel succeeds, so a failure leaves
  // the extractor empty and Initialize may be called again.
  std::vector<GaborKernel> kernels(u_vector.size());
  int max_shrink = 0, largest = 0;
  for (size_t i = 0; i < kernels.size(); ++i) {
    const util::Status status = kernels[i].Init(u_vector[i], v_vector[i], config.sigma(),
                                                config.kernel_size_factor(), max_size,
                                                kMaxShrinkExp);
    if (!status.ok()) return status;
    max_shrink = std::max(max_shrink, kernels[i].shrink());
    largest = std::max(largest, kernels[i].size());
  }

  kernels_ = std::move(kernels);
  levels_ = levels;
  directions_ = directions;
  max_shrink_ = max_shrink;
  // window_area_ sizes the scratch window for the largest kernel.
  window_area_ = largest * largest;
  u_vector_ = std::move(u_vector);
  v_vector_ = std::move(v_vector);
  frequencies_ = std::move(frequencies);
  return util::OkStatus();
}

bool GaborFeatureExtractor::CreateDupImagePyramid(ByteImage* patch,
                                                  DupImagePyramid* images) const {
  // patch is halved in place max_shrink_ times, so the caller's patch ends at the smallest size.
  if (patch->Empty()) return false;
  // The vector only grows; images beyond max_shrink_ + 1 are kept but not refilled.
  while (static_cast<int>(images->size()) < max_shrink_ + 1) {
    images->push_back(std::make_unique<ResizableByteImage>());
  }
  if (!ByteImage::Dup(*patch, 2, 2, (*images)[0].get())) return false;
  for (int i = 1; i <= max_shrink_; ++i) {
    patch->DownscaleBy2();
    if (!ByteImage::Dup(*patch, 2, 2, (*images)[i].get())) return false;
  }
  return true;
}

void GaborFeatureExtractor::ExtractGaborJets(const DupImagePyramid& images, float x, float y,
                                             PolarComplexNumber* jet,
                                             GaborScratch* scratch) const {
  const int count = kernel_count();
  // Scratch buffers only grow, so a scratch reused across calls stops allocating after the first
  // call.
  if (static_cast<int>(scratch->window.size()) < window_area_) {
    scratch->window.resize(window_area_);
  }
  if (static_cast<int>(scratch->real.size()) < count) {
    scratch->real.resize(count);
    scratch->imaginary.resize(count);
  }
  float* real = scratch->real.data();
  float* imaginary = scratch->imaginary.data();
  // Zeroed so that skipped levels, or an unusable pyramid, give zero responses and hence zero
  // magnitudes.
  std::fill(real, real + count, 0.0f);
  std::fill(imaginary, imaginary + count, 0.0f);

  const bool usable = static_cast<int>(images.size()) > max_shrink_ && images[0] != nullptr &&
                      !images[0]->Empty();
  // Half of the first image's width and height is taken as the patch size that positions wrap
  // into.
  const int64_t width = usable ? images[0]->Width() / 2 : 0;
  const int64_t height = usable ? images[0]->Height() / 2 : 0;
  if (width > 0 && height > 0) {
    // The nearest pixel (lrint of a value that is not a finite int gives an
    // unspecified but harmless position).
    const int64_t gx = Modulo(std::lrint(x), width);
    const int64_t gy = Modulo(std::lrint(y), height);
    // dx and dy are the fraction left after rounding, within [-0.5, 0.5] for points inside the
    // patch.
    const float dx = x - static_cast<float>(gx);
    const float dy = y - static_cast<float>(gy);
    for (int level = 0; level < levels_; ++level) {
      const int first = level * directions_;
      // The window is cut once per level, with the halving and side of the level's first kernel,
      // and every direction of the level is run on it.
      const GaborKernel& kernel = kernels_[first];
      const int e = kernel.shrink(), n = kernel.size();
      const int64_t level_width = width >> e, level_height = height >> e;
      const ByteImage* image = images[e].get();
      if (level_width <= 0 || level_height <= 0 || image == nullptr) continue;
      // The window origin is the point's position on the halved image minus half the side, wrapped
      // into the level's range.
      const int64_t ox = Modulo((gx >> e) - n / 2, level_width);
      const int64_t oy = Modulo((gy >> e) - n / 2, level_height);
      // If the window cannot be cut, that level's responses stay zero.
      if (!image->ToInt16(static_cast<int>(ox), static_cast<int>(oy), n, n,
                          scratch->window.data())) {
        continue;
      }
      for (int d = 0; d < directions_; ++d) {
        const GaborKernel& k = kernels_[first + d];
        k.Convolve(scratch->window.data(), &real[first + d], &imaginary[first + d]);
        k.ApplyPhaseCorrection(static_cast<int>(gx), static_cast<int>(gy), dx, dy, true,
                               &real[first + d], &imaginary[first + d]);
      }
    }
  }

  // Dividing by the root of the summed squared magnitudes gives the jet unit length; an all-zero
  // jet is left as it is.
  float sum = 0;
  for (int i = 0; i < count; ++i) sum += jet[i].FromCartesian(real[i], imaginary[i]);
  if (sum > 0) {
    const float factor = 1.0f / std::sqrt(sum);
    for (int i = 0; i < count; ++i) jet[i].magnitude *= factor;
  }
}

// jets must hold points.size() x kernel_count() values; point i writes the block that starts at i
// x kernel_count().
void GaborFeatureExtractor::ExtractGaborJets(const DupImagePyramid& images,
                                             absl::Span<const Vector2D<float>> points,
                                             PolarComplexNumber* jets,
                                             GaborScratch* scratch) const {
  for (size_t i = 0; i < points.size(); ++i) {
    ExtractGaborJets(images, points[i].x, points[i].y, jets + i * kernel_count(), scratch);
  }
}

float GaborFeatureExtractor::ComputeDisparity(const PolarComplexNumber* a,
                                              const PolarComplexNumber* b, float* dx,
                                              float* dy) const {
  *dx = 0;
  *dy = 0;
  const int count = kernel_count();
  // With fewer than two kernels the 2 x 2 system is not determined, so the shift is zero and the
  // similarity 0.
  if (count < 2) return 0.0f;

  double gxx = 0, gyy = 0, gxy = 0, fx = 0, fy = 0;
  double ddx = 0, ddy = 0;
  // Visits the kernels from last to first, summing weighted normal equations of the phase
  // differences. The sums are not reset, so each solve uses every kernel visited so far.
  for (int j = count - 1; j >= 0; --j) {
    const double kx = u_vector_[j], ky = v_vector_[j];
    const double w = static_cast<double>(a[j].magnitude) * b[j].magnitude;
    const double p = kx * ddx - ky * ddy;
    // The difference is unwrapped around the phase p that the current shift predicts, so a shift
    // of more than half a wavelength on a later kernel is not folded back.
    const double phi = p + WrapPhase(static_cast<double>(a[j].phase) - b[j].phase - p);
    gxx += w * kx * kx;
    gyy += w * ky * ky;
    gxy -= w * kx * ky;
    fx += w * kx * phi;
    fy -= w * ky * phi;
    // A level ends at the first kernel or where the next one is of a
    // higher wave number: its estimate predicts the next level's phases.
    if (j == 0 || frequencies_[j - 1] > frequencies_[j] + 0.001f) {
      const double det = gxx * gyy - gxy * gxy;
      // A singular system keeps the previous estimate.
      if (det != 0) {
        ddx = (gyy * fx - gxy * fy) / det;
        ddy = (gxx * fy - gxy * fx) / det;
      }
    }
  }

  double similarity = 0;
  for (int j = 0; j < count; ++j) {
    const double w = static_cast<double>(a[j].magnitude) * b[j].magnitude;
    const double delta =
        WrapPhase(static_cast<double>(a[j].phase) - b[j].phase - (u_vector_[j] * ddx - v_vector_[j] * ddy));
    // 1 - delta² / 2 approximates cos(delta), so each kernel adds its weight times the phase
    // agreement left after the shift.
    similarity += w * (1 - 0.5 * delta * delta);
  }
  *dx = static_cast<float>(ddx);
  *dy = static_cast<float>(ddy);
  return static_cast<float>(similarity);
}

}  // namespace tsn
}  // namespace human_sensing
