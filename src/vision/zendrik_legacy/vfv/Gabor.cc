/*
 * Computes one Gabor response at an image point in three ways: vfv_Gabor::response in fixed point
 * from sine and Gaussian tables that init() must build first, vfv_gaborResponse in float with
 * Gaussian and phase factors updated by multiplication, and vfv_gaborResponseSlow with exp, cos
 * and sin per pixel. All three take their window from windowOf, which derives a = k^2/sigma^2 and
 * the squared disc radius and clips the box to the image. Each subtracts the mean of the visited
 * pixels through running weight sums. response writes the object's mutable column and row weight
 * buffers.
 */
#include "vision/zendrik_legacy/vfv/Gabor.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vfv/ClassRows.h"

namespace {

// Written and checked by write and read; the record holds nothing else besides the base object.
constexpr int32 kGaborVersion = 100;
// One sine entry per 1/256 turn and one Gaussian entry per 1/128 of x over [-4, 4).
constexpr int32 kSineSize = 256;
constexpr int32 kGaussSize = 1024;
// Phase units a radian: one turn is 65536 units.
constexpr float kPhaseUnits = 10430.378f;

// The pixel rectangle of the window of one response; empty when sigma or
// the wave vector is zero or the window misses the image.
struct Window {
  float a = 0.0f;   // k^2 / sigma^2
  float r2 = 0.0f;  // squared radius
  // x0 and y0 are the first pixel column and row; nx and ny the counts, zero or less when the clip
  // leaves nothing.
  int32 x0 = 0;
  int32 y0 = 0;
  int32 nx = 0;
  int32 ny = 0;
  bool empty() const { return nx <= 0 || ny <= 0; }
};

int64 roundToInt(double valueA) { return static_cast<int64>(std::nearbyint(valueA)); }

// The rounded bound clamped to the image's range [0, limitA].
int32 clampedBound(float valueA, int32 limitA) {
  const double rounded = std::nearbyint(static_cast<double>(valueA));
  // The negated test also sends NaN to 0, not only negatives.
  if (!(rounded > 0.0)) return 0;
  return rounded > limitA ? limitA : static_cast<int32>(rounded);
}

// Example: sigma 2, wave (0.5, 0) and ln 100 = 4.605 give a = 0.0625, r2 = 147.4 and r = 12.14; at
// x 50 in a 100-wide image x0 = round(37.86) = 38 and nx = 62 - 38 = 24.
Window windowOf(const eim_ByteImage& imageA, const ets_Float2DVec& posA,
                const ets_Float2DVec& waveA, float sigmaA, float lnPrecisionA) {
  Window window;
  const float s2 = sigmaA * sigmaA;
  const float k2 = waveA.xE * waveA.xE + waveA.yE * waveA.yE;
  // A zero sigma or wave leaves nx and ny at 0, which callers see as an empty window.
  if (s2 == 0.0f || k2 == 0.0f) return window;
  window.a = k2 / s2;
  window.r2 = static_cast<float>(2.0 * lnPrecisionA / static_cast<double>(window.a));
  const float r = std::sqrt(window.r2);
  window.x0 = clampedBound(posA.xE - r, imageA.width());
  window.y0 = clampedBound(posA.yE - r, imageA.height());
  window.nx = clampedBound(posA.xE + r, imageA.width()) - window.x0;
  window.ny = clampedBound(posA.yE + r, imageA.height()) - window.y0;
  return window;
}

}  // namespace

vfv_Gabor::vfv_Gabor(const ebs_Object& objectA) : vfv_Gabor() { *this = objectA; }

ebs_Object& vfv_Gabor::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vfv_gaborRow(),
                      "ebs_Object& vfv_Gabor::operator=( const ebs_Object& objectA ) ");
}

// Copies nothing: the target keeps its own tables and initialized flag.
vfv_Gabor& vfv_Gabor::operator=(const vfv_Gabor&) { return *this; }

// With no stored fields, any object whose id passes is() compares equal.
bool vfv_Gabor::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vfv_gaborRow());
}

const ebs_ClassId& vfv_Gabor::pid() const { return vfv_gaborRow(); }

esm_OutStream& vfv_Gabor::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kGaborVersion, true);
  return outA;
}

esm_InStream& vfv_Gabor::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kGaborVersion, true);
  return inA;
}

// Empties all four arrays and clears the flag so that a later init() rebuilds them.
void vfv_Gabor::free() {
  sineE.size(0, false);
  gaussE.size(0, false);
  columnWeightsE.size(0, false);
  rowWeightsE.size(0, false);
  initializedE = false;
}

// sine[m] = round(1024 sin(2 pi m / 256)), so 64 entries are a quarter turn; gauss[m] = round(1024
// exp(-x^2)) with x = (m - 512) / 128, peaking at gauss[512] = 1024.
void vfv_Gabor::init() {
  if (initializedE) return;
  const double pi = 3.14159265358979323846;
  sineE.size(kSineSize, false);
  for (int32 m = 0; m < kSineSize; ++m) {
    sineE[m] = static_cast<int16>(roundToInt(1024.0 * std::sin(m * pi / 128.0)));
  }
  gaussE.size(kGaussSize, false);
  for (int32 m = 0; m < kGaussSize; ++m) {
    const double x = (m - 512) / 128.0;
    gaussE[m] = static_cast<int16>(roundToInt(1024.0 * std::exp(-x * x)));
  }
  columnWeightsE.size(256, false);
  rowWeightsE.size(256, false);
  initializedE = true;
}

namespace {

// Gaussian weights of countA pixels from the offset firstA in steps of
// stepA (1/256 of a table index).
void gaussWeights(const ebs_ShortArr& gaussA, float firstA, int64 stepA, int32 countA,
                  ebs_ShortArr& weightsA) {
  weightsA.size(countA, false);
  // t is a table position in 1/256 of an index; adding 128 makes the >> 8 round, and the clamp to
  // [-512, 511] reuses the end entries beyond |x| = 4.
  int64 t = roundToInt(static_cast<double>(firstA * static_cast<float>(stepA))) + 128;
  for (int32 i = 0; i < countA; ++i) {
    const int64 m = std::min<int64>(std::max<int64>(t >> 8, -512), 511);
    weightsA[i] = gaussA[static_cast<int32>(m + 512)];
    t += stepA;
  }
}

}  // namespace

ebs_Complex vfv_Gabor::response(const eim_ByteImage& imageA, const ets_Float2DVec& posA,
                                const ets_Float2DVec& waveA, float sigmaA,
                                float lnPrecisionA) const {
  if (!initializedE) {
    throw ert_Error("%s:\ntables not initialised (call init first)",
                    "ebs_Complex vfv_Gabor::response(....) const");
  }
  const Window window = windowOf(imageA, posA, waveA, sigmaA, lnPrecisionA);
  if (window.empty()) return ebs_Complex();
  const float fx = static_cast<float>(window.x0) - posA.xE + 0.5f;
  const float fy = static_cast<float>(window.y0) - posA.yE + 0.5f;
  // Step per pixel in 1/256 table index: exp(-a d^2 / 2) = exp(-(sqrt(a/2) d)^2), and one unit of
  // x is 128 entries, so the step is sqrt(a/2) * 128 * 256.
  const int64 g = roundToInt(std::sqrt(static_cast<double>(window.a / 2.0f)) * 32768.0);
  gaussWeights(gaussE, fx, g, window.nx, columnWeightsE);
  gaussWeights(gaussE, fy, g, window.ny, rowWeightsE);

  // Phase per pixel in 1/65536 turn; the >> 8 in the loop turns it into a 256-entry sine index,
  // with the added 128 rounding.
  const int64 kx = roundToInt(static_cast<double>(waveA.xE * kPhaseUnits));
  const int64 ky = roundToInt(static_cast<double>(waveA.yE * kPhaseUnits));
  int64 rowPhase =
      roundToInt(static_cast<double>((fx * waveA.xE + fy * waveA.yE) * kPhaseUnits)) + 128;
  // Offsets in 1/64 pixel, so squares are in 1/4096 and the disc test mx^2 + my^2 < 4096 r2 stays
  // in integers.
  const int64 mx0 = roundToInt(static_cast<double>(64.0f * fx));
  const int64 my0 = roundToInt(static_cast<double>(64.0f * fy));
  const int64 bigR = roundToInt(static_cast<double>(4096.0f * window.r2));

  const int16* sine = sineE.arrPtr();
  const uint8* pixels = imageA.pixels();
  const int32 width = imageA.width();
  int64 tc = 0, ts = 0, sc = 0, ss = 0, sum = 0, count = 0;
  for (int32 j = 0; j < window.ny; ++j, rowPhase += ky) {
    const int64 my = my0 + 64 * static_cast<int64>(j);
    const int64 limit = bigR - my * my;
    int32 i = 0;
    auto inside = [&](int32 iA) {
      const int64 mx = mx0 + 64 * static_cast<int64>(iA);
      return mx * mx < limit;
    };
    while (i < window.nx && !inside(i)) ++i;
    const uint8* row = pixels + static_cast<int64>(window.y0 + j) * width + window.x0;
    for (; i < window.nx && inside(i); ++i) {
      // Each weight is at most 1024, so w is at most 2^20 and the rounded >> 20 keeps wc and ws in
      // sine units; sine[(m + 64) & 255] is the cosine, and & 255 also wraps negative phases.
      const int64 w = static_cast<int64>(columnWeightsE[i]) * rowWeightsE[j];
      const int64 m = (rowPhase + i * kx) >> 8;
      const int64 c = sine[(m + 64) & 255];
      const int64 s = sine[m & 255];
      const int64 wc = (w * c + (1 << 19)) >> 20;
      const int64 ws = (w * s + (1 << 19)) >> 20;
      const int64 v = row[i];
      tc += wc;
      ts += ws;
      sc += v * wc;
      ss += v * ws;
      sum += v;
      ++count;
    }
  }
  // Both sums carry the 1/1024 weight scale, so subtracting mean * tc matches the float forms; the
  // imaginary part is negated on return for exp(-i k.(x - p)).
  const float mean =
      count > 0 ? (static_cast<float>(sum) / 1024.0f) / static_cast<float>(count) : 0.0f;
  const float rc = static_cast<float>(sc) / 1024.0f - mean * static_cast<float>(tc);
  const float rs = static_cast<float>(ss) / 1024.0f - mean * static_cast<float>(ts);
  return ebs_Complex(window.a * rc, -window.a * rs);
}

// The Gaussian steps by g(x + 1) = g(x) e^-h e^(-2 h x), the ratio shrinking by e^(-2h) each
// pixel, and the phase by rotating cos and sin by k per pixel and per row.
ebs_Complex vfv_gaborResponse(const eim_ByteImage& imageA, const ets_Float2DVec& posA,
                              const ets_Float2DVec& waveA, float sigmaA, float precisionA) {
  const Window window = windowOf(imageA, posA, waveA, sigmaA, std::log(precisionA));
  if (window.empty()) return ebs_Complex();
  const float h = window.a / 2.0f;
  const float fx = static_cast<float>(window.x0) - posA.xE + 0.5f;
  const float fy = static_cast<float>(window.y0) - posA.yE + 0.5f;
  const float e1 = std::exp(-h);
  const float e2 = e1 * e1;
  const float stepC = std::cos(waveA.xE), stepS = std::sin(waveA.xE);
  const float rowStepC = std::cos(waveA.yE), rowStepS = std::sin(waveA.yE);
  const float angle = waveA.xE * fx + waveA.yE * fy;
  float rowC = std::cos(angle), rowS = std::sin(angle);
  float gy = std::exp(-h * fy * fy);
  float ratioY = std::exp(-2.0f * fy * h);
  const uint8* pixels = imageA.pixels();
  const int32 width = imageA.width();
  float tc = 0.0f, ts = 0.0f, sc = 0.0f, ss = 0.0f, sum = 0.0f;
  int32 count = 0;
  for (int32 j = 0; j < window.ny; ++j) {
    const float dy = fy + static_cast<float>(j);
    float gx = std::exp(-h * fx * fx);
    float ratioX = std::exp(-2.0f * fx * h);
    float c = rowC, s = rowS;
    const uint8* row = pixels + static_cast<int64>(window.y0 + j) * width + window.x0;
    for (int32 i = 0; i < window.nx; ++i) {
      const float dx = fx + static_cast<float>(i);
      if (window.r2 - dy * dy > dx * dx) {
        const float w = gx * gy;
        const float v = row[i];
        tc += w * c;
        ts += w * s;
        sc += v * w * c;
        ss += v * w * s;
        sum += v;
        ++count;
      }
      gx *= e1 * ratioX;
      ratioX *= e2;
      const float nc = c * stepC - s * stepS;
      s = c * stepS + s * stepC;
      c = nc;
    }
    gy *= e1 * ratioY;
    ratioY *= e2;
    const float nc = rowC * rowStepC - rowS * rowStepS;
    rowS = rowC * rowStepS + rowS * rowStepC;
    rowC = nc;
  }
  if (count == 0) return ebs_Complex(window.a * sc, -window.a * ss);
  const float mean = sum / static_cast<float>(count);
  return ebs_Complex(window.a * (sc - mean * tc), -window.a * (ss - mean * ts));
}

ebs_Complex vfv_gaborResponseSlow(const eim_ByteImage& imageA, const ets_Float2DVec& posA,
                                  const ets_Float2DVec& waveA, float sigmaA, float precisionA) {
  const Window window = windowOf(imageA, posA, waveA, sigmaA, std::log(precisionA));
  if (window.empty()) return ebs_Complex();
  const float a = window.a;
  const uint8* pixels = imageA.pixels();
  const int32 width = imageA.width();
  float tc = 0.0f, ts = 0.0f, sc = 0.0f, ss = 0.0f, sum = 0.0f;
  int32 count = 0;
  for (int32 y = window.y0; y < window.y0 + window.ny; ++y) {
    // dx and dy run from the pixel centre to posA, so the sine sums already carry the minus sign
    // the other forms apply on return.
    const float dy = posA.yE - static_cast<float>(y) - 0.5f;
    // Half chord of the disc at this row; the max keeps sqrt off negative values for rows past the
    // radius.
    const float hw = std::sqrt(std::max(0.0f, window.r2 - dy * dy));
    const int32 first = std::max(window.x0, clampedBound(posA.xE - hw, width));
    const int32 end = std::min(window.x0 + window.nx, clampedBound(posA.xE + hw, width));
    const uint8* row = pixels + static_cast<int64>(y) * width;
    for (int32 x = first; x < end; ++x) {
      const float dx = posA.xE - static_cast<float>(x) - 0.5f;
      // g already includes the factor a that the other forms apply at the end.
      const float g = static_cast<float>(a * std::exp(static_cast<double>(-a * (dx * dx + dy * dy) / 2.0f)));
      const float phase = dx * waveA.xE + dy * waveA.yE;
      const float c = std::cos(phase), s = std::sin(phase);
      const float v = row[x];
      tc += g * c;
      ts += g * s;
      sc += v * g * c;
      ss += v * g * s;
      sum += v;
    }
    if (end > first) count += end - first;
  }
  const float mean = count > 0 ? sum / static_cast<float>(count) : 0.0f;
  return ebs_Complex(sc - mean * tc, ss - mean * ts);
}
