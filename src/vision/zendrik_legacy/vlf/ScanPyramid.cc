/*
 * Holds the scan state for one picture. assign copies the region into a level image and halves or
 * doubles it until the scan scale divided by 2^level lies near 1 to 2. createWorkImage then
 * resamples the level with a 16.16 fixed-point step into a bordered work image, and
 * createIntImages builds linear and squared integral tables over it, either whole or as a band of
 * section-height rows. nextScale repeats these steps for each larger scale, and patchAt reads from
 * the current work image and tables, so updateIntImageSection must bring the patch rows into the
 * band first. opinion and refine warp a window of the input picture into their own buffers and
 * score a feature on it.
 */
#include "vision/zendrik_legacy/vlf/ScanPyramid.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "vision/zendrik_legacy/eim/Warp.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/vlf/BorderFill.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

namespace {

// Enlarging the level image stops here (8 times a 640 x 480 picture in each
// direction): a scale far below any face size would otherwise double it
// until memory runs out.
constexpr int64 kMaxLevelPixels = int64(1) << 25;

constexpr const char* kUpdateSection = "blf_ChannelDetector_updateIntImageSection";

}  // namespace

void vlf_checkScanSettings(const vlf_ScanSettings& settingsA, const char* functionA) {
  if (settingsA.borderWidthE < 0 || settingsA.borderHeightE < 0) {
    throw ert_Error("%s:\nnegative border", functionA);
  }
  if (settingsA.borderHeightE >= 32) throw ert_Error("%s:\n borderHeightE >= 32", functionA);
  const float softening = settingsA.borderSofteningE;
  // Written as a negated range test so that a NaN softening is refused too.
  if (!(softening >= 0.0f && softening <= 1.0f)) {
    throw ert_Error("%s:\nborder softening (%g) outside [0, 1]", functionA,
                    static_cast<double>(softening));
  }
  if (settingsA.sectionHeightE < 0) throw ert_Error("%s:\nnegative section height", functionA);
  if (settingsA.patchWidthE < 0 || settingsA.patchHeightE < 0) {
    throw ert_Error("%s:\nnegative patch size", functionA);
  }
}

void vlf_checkReadScanSettings(const vlf_ScanSettings& settingsA, const char* functionA) {
  // Reported here with its value before the general check, which refuses the same height in other
  // words.
  if (settingsA.borderHeightE >= 32) {
    throw ert_Error("%s:\nborder height %i exceeds 31", functionA, settingsA.borderHeightE);
  }
  vlf_checkScanSettings(settingsA, functionA);
}

std::string vlf_ScanPyramid::functionText(const char* formA) const {
  // snprintf cuts longer texts to 159 characters.
  char text[160];
  std::snprintf(text, sizeof(text), formA, settingsE.classNameE);
  return text;
}

void vlf_ScanPyramid::assign(const eim_ByteImage& imageA, const ets_IntRect& regionA,
                             float minScaleA, float maxScaleA) {
  // A region with zero width or height stands for the whole picture.
  if (regionA.vecMaxE.xE - regionA.vecMinE.xE == 0 ||
      regionA.vecMaxE.yE - regionA.vecMinE.yE == 0) {
    levelE = imageA;
  } else {
    levelE.copy(imageA, regionA);
  }
  scaleE = minScaleA;
  const int32 pw = settingsE.patchWidthE;
  const int32 ph = settingsE.patchHeightE;
  const bool inner = settingsE.useBorderInEffMaxScaleE;
  // ex and ey are the extent the level must hold at the largest scale: the patch size plus one,
  // or, with the border option, the inner part plus one but never under half the patch. Example: a
  // 640 x 480 level and a 24 x 24 patch without the option give ex = ey = 25 and fit = min(25.6,
  // 19.2) = 19.2.
  const float ex =
      static_cast<float>(inner ? std::max(pw - 2 * settingsE.borderWidthE + 1, pw >> 1) : pw + 1);
  const float ey =
      static_cast<float>(inner ? std::max(ph - 2 * settingsE.borderHeightE + 1, ph >> 1) : ph + 1);
  const float fit =
      std::min(static_cast<float>(levelE.width()) / ex, static_cast<float>(levelE.height()) / ey);
  // A negative maxScaleA means no limit beyond the fit.
  effMaxScaleE = maxScaleA >= 0.0f ? std::min(fit, maxScaleA) : fit;
  levelNumberE = 0;
  // Doubling stops once 2^level is at or below the scale, with a small margin for rounding.
  // Halving then runs while the scale exceeds 2^(level+1). For scale 0.3 the level ends at -2
  // (four times the region, step 1.2); for scale 5 it ends at 2 (step 1.25). The 30 limits bound
  // both loops.
  while (std::exp2(static_cast<float>(levelNumberE) - 0.001f) > scaleE && levelNumberE > -30) {
    upscale();
  }
  while (scaleE > std::ldexp(1.0f, levelNumberE + 1) && levelNumberE < 30) downscale();
  createWorkImage();
  createIntImages();
}

bool vlf_ScanPyramid::nextScale(float stepA) {
  const float next = scaleE * stepA;
  // Written as a negated test so that a NaN result also ends the scan; only the halving loop runs
  // here.
  if (!(next < effMaxScaleE)) return false;
  scaleE = next;
  while (scaleE > std::ldexp(1.0f, levelNumberE + 1) && levelNumberE < 30) downscale();
  createWorkImage();
  createIntImages();
  return true;
}

const vlf_Patch& vlf_ScanPyramid::patchAt(int32 xA, int32 yA) {
  const int32 w = workE.width();
  // The patch object is rebuilt only when the patch size or the work image size changed; otherwise
  // only its position and pointers are set.
  if (patchE.width() != settingsE.patchWidthE || patchE.height() != settingsE.patchHeightE ||
      patchE.imgWidth() != w || patchE.imgHeight() != workE.height()) {
    patchE = vlf_Patch(settingsE.patchWidthE, settingsE.patchHeightE, w, workE.height(), w + 1);
  }
  // The tables have w + 1 columns and their row 0 stands for work row sectionOffsetE, so yA must
  // lie in the current band.
  const int32 offset = (yA - sectionOffsetE) * (w + 1) + xA;
  patchE.position(xA, yA);
  patchE.pointers(workE.pixels() + yA * w + xA,
                  reinterpret_cast<const uint32*>(integralE.pixels()) + offset,
                  reinterpret_cast<const uint32*>(squaredE.pixels()) + offset);
  return patchE;
}

void vlf_ScanPyramid::upscale() {
  const int32 w = levelE.width();
  const int32 h = levelE.height();
  // The check uses the doubled size and comes before any change, so a refused step leaves the
  // level and its number as they were.
  if (4 * static_cast<int64>(w) * h > kMaxLevelPixels) {
    throw ert_Error("%s:\nlevel image too large", functionText("void %s::upscale() const").c_str());
  }
  --levelNumberE;
  // An empty level still counts a level step, so the number keeps pace with the scale.
  if (w * h <= 0) return;
  scratchE = levelE;
  levelE.size(2 * w, 2 * h);
  const uint8* src = scratchE.pixels();
  uint8* dst = levelE.pixels();
  const int32 dw = 2 * w;
  // Even output rows take source pixels at even columns and rounded neighbour averages at odd
  // ones, and repeat the last source pixel at the right edge; e.g. a row 10, 13 becomes 10, 12,
  // 13, 13.
  for (int32 r = 0; r < h; ++r) {
    const uint8* s = src + r * w;
    uint8* t = dst + 2 * r * dw;
    for (int32 c = 0; c + 1 < w; ++c) {
      t[2 * c] = s[c];
      t[2 * c + 1] = static_cast<uint8>((s[c] + s[c + 1] + 1) >> 1);
    }
    t[dw - 2] = s[w - 1];
    t[dw - 1] = s[w - 1];
  }
  // Odd output rows are rounded averages of the even rows above and below; the last odd row has no
  // row below and copies the one above.
  for (int32 r = 1; r + 1 < 2 * h; r += 2) {
    const uint8* above = dst + (r - 1) * dw;
    const uint8* below = dst + (r + 1) * dw;
    uint8* t = dst + r * dw;
    for (int32 c = 0; c < dw; ++c) t[c] = static_cast<uint8>((above[c] + below[c] + 1) >> 1);
  }
  std::copy(dst + (2 * h - 2) * dw, dst + (2 * h - 1) * dw, dst + (2 * h - 1) * dw);
}

void vlf_ScanPyramid::downscale() {
  const int32 w = levelE.width();
  const int32 w2 = w >> 1;
  const int32 h2 = levelE.height() >> 1;
  levelE.shrink(false);
  uint8* p = levelE.pixels();
  // Works in place: the write index y * w2 + x never passes the read index 2 y w + 2 x, so no
  // source pixel is overwritten before it is read.
  for (int32 y = 0; y < h2; ++y) {
    const uint8* a = p + 2 * y * w;
    const uint8* b = a + w;
    uint8* t = p + y * w2;
    for (int32 x = 0; x < w2; ++x) {
      // At level 0 and above each output is the rounded 2 x 2 mean. Below 0 the top-left pixel is
      // taken, which after an upscale is an original pixel, so halving undoes a doubling exactly.
      // An odd last row or column is dropped.
      t[x] = levelNumberE >= 0
                 ? static_cast<uint8>((a[2 * x] + a[2 * x + 1] + b[2 * x] + b[2 * x + 1] + 2) >> 2)
                 : a[2 * x];
    }
  }
  levelE.size(w2, h2);
  ++levelNumberE;
}

void vlf_ScanPyramid::createWorkImage() {
  if (settingsE.borderHeightE >= 32)
    throw ert_Error("%s:\n borderHeightE >= 32",
                    functionText("void %s::createWorkImage() const").c_str());
  // d is the step in level pixels per work pixel, and f is that step in 16.16 fixed point; e.g. d
  // = 1.25 gives f = 81920.
  const float d = static_cast<float>(std::ldexp(1.0, -levelNumberE) * scaleE);
  // Scales whose 16.16 step does not fit are refused like a step of 0.
  const float step = d * 65536.0f;
  const int64 f = step >= 1.0f && step < 9.0e18f ? static_cast<int64>(step) : 0;
  const int32 w = levelE.width();
  const int32 h = levelE.height();
  if (f <= 0)
    throw ert_Error("%s:\ninvalid scale %g",
                    functionText("void %s::createWorkImage() const").c_str(),
                    static_cast<double>(scaleE));
  // inner(n) is ceil(n / d) - 1 work pixels, or 0 when n < d, which keeps each sample position k d
  // below n - d. Example: n = 640 and f = 81920 give 512 - 1 = 511.
  auto inner = [f](int32 nA) {
    const int64 n = 65536 * static_cast<int64>(nA);
    return n < f ? 0 : static_cast<int32>((n + f - 1) / f - 1);
  };
  const int32 iw = inner(w);
  const int32 ih = inner(h);
  const int32 ww = iw + 2 * settingsE.borderWidthE;
  const int32 wh = ih + 2 * settingsE.borderHeightE;
  workE.size(ww, wh);
  // One uint16 per level column holds the vertically interpolated row; the size is at least one so
  // the array is never empty.
  rowBufferE.size(std::max(w, 1), false);
  uint16* row = reinterpret_cast<uint16*>(rowBufferE.arrPtr());
  const uint8* l = levelE.pixels();
  uint8* out = workE.pixels();
  for (int32 i = 0; i < ih; ++i) {
    const int64 y = i * f;
    const int32 y0 = static_cast<int32>(y >> 16);
    const int64 fy = y & 0xFFFF;
    const int32 y1 = std::min(y0 + 1, h - 1);
    for (int32 c = 0; c < w; ++c) {
      // The vertical blend in 16.16, shifted right by 10, is at most 255 x 64 = 16320, which fits
      // uint16 and keeps 6 fraction bits.
      row[c] = static_cast<uint16>((l[y0 * w + c] * (65536 - fy) + l[y1 * w + c] * fy) >> 10);
    }
    uint8* o = out + (i + settingsE.borderHeightE) * ww + settingsE.borderWidthE;
    for (int32 k = 0; k < iw; ++k) {
      const int64 x = k * f;
      const int32 x0 = static_cast<int32>(x >> 16);
      const int64 fx = x & 0xFFFF;
      const int32 x1 = std::min(x0 + 1, w - 1);
      // The horizontal blend adds 16 more fraction bits; shifting by 22 removes all 32, so 16320
      // maps back to 255.
      o[k] = static_cast<uint8>(((65536 - fx) * row[x0] + fx * row[x1]) >> 22);
    }
  }
  // The inner image sits at (borderWidthE, borderHeightE) and the border is filled around it, with
  // softening only when the inner image is at least 2 x 2.
  vlf_fillBorder(out, ww, wh, 1, settingsE.borderWidthE, settingsE.borderWidthE,
                 settingsE.borderHeightE, settingsE.borderHeightE,
                 ih >= 2 && iw >= 2 ? settingsE.borderSofteningE : 0.0f);
}

void vlf_ScanPyramid::fillTableRows(int32 fromA, int32 toA) {
  // Table row t + 1 continues row t with work row sectionOffset + t.
  const int32 w = workE.width();
  const int32 tw = w + 1;
  // Each row adds to the table row above it, so row fromA - 1 must already be filled. Sums are
  // unsigned and wrap, and a window's four-corner difference stays exact while that window's own
  // sum fits in 32 bits.
  uint32* lin = reinterpret_cast<uint32*>(integralE.pixels());
  uint32* sqr = reinterpret_cast<uint32*>(squaredE.pixels());
  for (int32 t = fromA; t < toA; ++t) {
    // Table row t reads work row sectionOffsetE + t - 1.
    const uint8* p = workE.pixels() + (sectionOffsetE + t - 1) * w;
    uint32* l = lin + t * tw;
    uint32* q = sqr + t * tw;
    const uint32* la = l - tw;
    const uint32* qa = q - tw;
    uint32 sum = 0;
    uint32 sq = 0;
    l[0] = 0;
    q[0] = 0;
    for (int32 x = 0; x < w; ++x) {
      sum += p[x];
      sq += static_cast<uint32>(p[x]) * p[x];
      l[x + 1] = la[x + 1] + sum;
      q[x + 1] = qa[x + 1] + sq;
    }
  }
}

void vlf_ScanPyramid::createIntImages() {
  if (settingsE.sectionHeightE != 0) {
    createSectionIntImages();
  } else {
    createFullIntImages();
  }
}

void vlf_ScanPyramid::createFullIntImages() {
  const int32 tw = workE.width() + 1;
  integralE.size(tw, workE.height() + 1);
  squaredE.size(tw, workE.height() + 1);
  // Row 0 is all zeros, so table row t is the sum over the first t work rows.
  std::fill(integralE.pixels(), integralE.pixels() + tw, 0);
  std::fill(squaredE.pixels(), squaredE.pixels() + tw, 0);
  sectionOffsetE = 0;
  fillTableRows(1, workE.height() + 1);
}

void vlf_ScanPyramid::createSectionIntImages() {
  // The band holds at most sectionHeightE rows after the leading row; a work image lower than that
  // is covered whole.
  const int32 n = std::min(settingsE.sectionHeightE, workE.height());
  const int32 tw = workE.width() + 1;
  integralE.size(tw, n + 1);
  squaredE.size(tw, n + 1);
  // A band lower than a patch could never hold one.
  if (settingsE.sectionHeightE < settingsE.patchHeightE) {
    throw ert_Error("%s:\nsectionHeightE (%i) too low",
                    functionText("void %s::createSectionIntImages() const").c_str(),
                    settingsE.sectionHeightE);
  }
  std::fill(integralE.pixels(), integralE.pixels() + tw, 0);
  std::fill(squaredE.pixels(), squaredE.pixels() + tw, 0);
  sectionOffsetE = 0;
  fillTableRows(1, n + 1);
}

void vlf_ScanPyramid::moveIntImageSection(int32 shiftA) {
  const int32 a = sectionOffsetE;
  // e is the band's row count after the move, and it is smaller near the bottom of the work image.
  // Old rows shiftA .. e become rows 0 .. e - shiftA, and the new row 0 keeps the running sums
  // above the new offset, so patch differences stay right. Example: band 40, height 100, offset 0,
  // shift 10 give e = 40; rows 10..40 move to 0..30, and rows 31..40 are filled from work rows
  // 40..49.
  const int32 e = std::min(settingsE.sectionHeightE, workE.height() - a - shiftA);
  const int32 tw = workE.width() + 1;
  int32* lin = integralE.pixels();
  int32* sqr = squaredE.pixels();
  std::copy(lin + shiftA * tw, lin + (e + 1) * tw, lin);
  std::copy(sqr + shiftA * tw, sqr + (e + 1) * tw, sqr);
  sectionOffsetE += shiftA;
  // Rows e - shift + 1 .. e continue the kept ones with the next work rows.
  fillTableRows(e - shiftA + 1, e + 1);
}

void vlf_ScanPyramid::updateIntImageSection(int32 firstRowA, int32 rowCountA) {
  // There is nothing to do with whole tables, or when the requested rows already end inside the
  // band.
  if (settingsE.sectionHeightE == 0 ||
      (firstRowA - sectionOffsetE) + rowCountA <= settingsE.sectionHeightE)
    return;
  if (settingsE.sectionHeightE < rowCountA) {
    throw ert_Error("%s:\nsectionHeightE (%i) too low", kUpdateSection, settingsE.sectionHeightE);
  }
  // The band normally moves to start at firstRowA. Near the bottom it moves only far enough to end
  // at the last work row. Example: band 40, height 100, offset 50 and rows 70..94: a shift of 20
  // would pass the end, so shift = 100 - 50 - 40 = 10, the offset becomes 60, and 10 + 25 = 35
  // fits.
  int32 shift = firstRowA - sectionOffsetE;
  if (firstRowA + settingsE.sectionHeightE > workE.height()) {
    shift = workE.height() - sectionOffsetE - settingsE.sectionHeightE;
  }
  if (shift <= 0) {
    throw ert_Error("%s:\nsection shift (%i) zero or negative", kUpdateSection, shift);
  }
  moveIntImageSection(shift);
  // This is reached when the clamped shift still leaves the requested rows past the band.
  if ((firstRowA - sectionOffsetE) + rowCountA > settingsE.sectionHeightE) {
    throw ert_Error("%s:\ninsufficient section shift (%i)", kUpdateSection, shift);
  }
}

vlf_Opinion vlf_ScanPyramid::opinion(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                     const ets_Float3DVec& positionA, float rollA) {
  const int32 pw = settingsE.patchWidthE;
  const int32 ph = settingsE.patchHeightE;
  // s is the window's scale and (cx, cy) its centre in the picture.
  const float s = positionA.zE;
  // Patch pixel p goes to s p + (x, y), then turns by the roll about the
  // window's centre; the warp wants the inverse, input to patch.
  const double a = static_cast<double>(rollA) * M_PI / 180.0;
  const float c = static_cast<float>(std::cos(a));
  const float sn = static_cast<float>(std::sin(a));
  const float cx = positionA.xE + s * static_cast<float>(pw) * 0.5f;
  const float cy = positionA.yE + s * static_cast<float>(ph) * 0.5f;
  // Forward: q = R (s p + t - m) + m with t = (x, y), m the centre.
  // Inverse: p = (R^T (q - m) + m - t) / s.
  const float k = s != 0.0f ? 1.0f / s : 0.0f;
  const ets_Float2DMat inv(c * k, sn * k, -sn * k, c * k);
  // The shift is (m - t - R^T m) / s, where m - t is (cx - x, cy - y) and the subtracted terms are
  // R^T m.
  const ets_Float2DVec shift((cx - positionA.xE) * k - (c * cx + sn * cy) * k,
                             (cy - positionA.yE) * k - (-sn * cx + c * cy) * k);
  // The window is warped into a pw x ph patch image held in the refine buffers, apart from the
  // scan's work image and tables.
  eim_filterWarpInterpolation(refinePatchE, imageA, ets_Float2DAlt(shift, inv), pw, ph, warpBufferE,
                              2.0f, false);
  vlf_Patch patch;
  patch.create(refinePatchE, refineIntE, refineSqrE);
  vlf_Opinion result;
  featureA.evaluate(patch, result);
  return result;
}

vde_DetInfo vlf_ScanPyramid::refine(const eim_ByteImage& imageA, const vlf_Feature& featureA,
                                    const vde_DetInfo& detectionA) {
  // Example: a roll dev of 10 gives the corrections -8, -4, 0, 4 and 8.
  const float step = static_cast<float>(featureA.specs().rollDevE * 0.4);
  vde_DetInfo result(detectionA);
  float best = -FLT_MAX;
  // The channel's feature is already turned to the detection's roll: the
  // window is only turned by the small correction r.
  for (int32 i = -2; i <= 2; ++i) {
    const float r = static_cast<float>(i) * step;
    const float g =
        static_cast<float>(opinion(imageA, featureA, detectionA.ulsE, r).globalConfidence());
    // Strictly greater keeps the first of equal scores. best starts at -FLT_MAX, so the first
    // finite score is taken; if no score beats it, the roll stays as detected.
    if (g > best) {
      result.rollE = detectionA.rollE + r;
      best = g;
    }
  }
  return result;
}
