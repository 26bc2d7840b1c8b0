/*
 * Scores a face with a boosted patch feature that is read through one window of a summed-area
 * scanner. The window is placed by rigidly aligning a reference graph onto the face's graph.
 * calculateGenderScore checks the feature, derives the scale and position from the alignment, and
 * can build an equalised sub-image. It then moves the scanner there and reads the activity from
 * the scanner's work image. The scanner, sub-image and origin are mutable working state shared by
 * successive calls. read parses into a copy and validates it through configurationFault, which
 * uses the same configureWindow and feature check as scoring.
 */
#include "vision/zendrik_legacy/vgc/RectGenderFeature.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/egp/Alignment.h"
#include "vision/zendrik_legacy/vgc/ClassRows.h"

namespace {

constexpr int32 kRectGenderFeatureVersion = 101;

const char kRectRead[] = "esm_InStream& vgc_RectGenderFeature::read( esm_InStream& inA )";
const char kRectScore[] =
    "float vgc_RectGenderFeature::calculateGenderScore( const eim_ByteImage& imageA, const "
    "egp_SpatialGraph& graphA ) const";

// The in-plane angle of a rigid map's first row (a11, a12).
float rotationAngle(float a11A, float a12A) {
  double theta;
  // Dividing by the component with the larger magnitude keeps the ratio within [-1, 1]. Example:
  // a11 = -1 and a12 = 0.5 give atan(-0.5) ≈ -0.464; a11 is not positive, so π is added, giving ≈
  // 2.678.
  if (std::fabs(a11A) > std::fabs(a12A)) {
    theta = std::atan(a12A / a11A);
    if (!(a11A > 0.0f)) theta += a12A > 0.0f ? M_PI : -M_PI;
  } else {
    // Example: a11 = 0 and a12 = 1 give π/2 - atan(0) = π/2.
    theta = (a12A > 0.0f ? M_PI / 2 : -M_PI / 2) - std::atan(a11A / a12A);
  }
  return static_cast<float>(theta);
}

// Whether a window position at scale sA stays within the scanner's 16-bit
// work positions.
bool reachable(float valueA, float scaleA) {
  // Positions are compared after division by the scale. A value of 40000 passes at scale 2 (20000)
  // but fails at scale 1.
  const float scaled = valueA / scaleA;
  return scaled > -32768.0f && scaled < 32767.0f;
}

// The scanner of the feature's window: scales from 1 without an upper limit.
void configureWindow(vpf_SatScanner& scannerA, const vgc_RectGenderFeature& featureA) {
  // The same window setup feeds both validation and scoring, so both see identical geometry.
  scannerA.patchWidthE = featureA.patchWidthE;
  scannerA.patchHeightE = featureA.patchHeightE;
  scannerA.minScaleE = 1.0f;
  scannerA.maxScaleE = -1.0f;
  scannerA.scaleStepE = featureA.scaleStepE;
  scannerA.borderWidthE = featureA.borderWidthE;
  scannerA.borderHeightE = featureA.borderHeightE;
}

}  // namespace

// By default the window is 28 x 28 with a 2-pixel border, and the sub-image is off.
vgc_RectGenderFeature::vgc_RectGenderFeature()
    : patchWidthE(28),
      patchHeightE(28),
      scaleStepE(1.18921f),
      borderWidthE(2),
      borderHeightE(2),
      useSubimageE(false) {}

// Delegating first gives every member a defined value before the assignment copies the fields.
vgc_RectGenderFeature::vgc_RectGenderFeature(const vgc_RectGenderFeature& featureA)
    : vgc_RectGenderFeature() {
  *this = featureA;
}

vgc_RectGenderFeature::vgc_RectGenderFeature(const ebs_Object& objectA) : vgc_RectGenderFeature() {
  *this = objectA;
}

ebs_Object& vgc_RectGenderFeature::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<vgc_RectGenderFeature>(
      *this, objectA, vgc_rectGenderFeatureRow(),
      "ebs_Object& vgc_RectGenderFeature::operator=( const ebs_Object& objectA ) ");
}

vgc_RectGenderFeature& vgc_RectGenderFeature::operator=(const vgc_RectGenderFeature& featureA) {
  if (this == &featureA) return *this;
  featureArrE = featureA.featureArrE;
  patchWidthE = featureA.patchWidthE;
  patchHeightE = featureA.patchHeightE;
  scaleStepE = featureA.scaleStepE;
  borderWidthE = featureA.borderWidthE;
  borderHeightE = featureA.borderHeightE;
  // The scanner, sub-image and histogram state are not copied, so each object keeps its own
  // working state.
  refGraphE = featureA.refGraphE;
  useSubimageE = featureA.useSubimageE;
  return *this;
}

bool vgc_RectGenderFeature::operator==(const ebs_Object& objectA) const {
  return ebs_Object::operator==(objectA);
}

const ebs_ClassId& vgc_RectGenderFeature::pid() const { return vgc_rectGenderFeatureRow(); }

esm_OutStream& vgc_RectGenderFeature::write(esm_OutStream& outA) const {
  ebs_writeShortHeader(outA, *this, kRectGenderFeatureVersion);
  ebs_writeField(outA, "feature arr = ", featureArrE);
  ebs_writeField(outA, "patch width = ", patchWidthE);
  ebs_writeField(outA, "patch height = ", patchHeightE);
  ebs_writeField(outA, "scale step = ", scaleStepE);
  ebs_writeField(outA, "border width = ", borderWidthE);
  ebs_writeField(outA, "border height = ", borderHeightE);
  ebs_writeField(outA, "ref graph = ", refGraphE);
  ebs_writeField(outA, "use subimage = ", useSubimageE);
  return outA;
}

esm_InStream& vgc_RectGenderFeature::read(esm_InStream& inA) {
  // The returned version decides below whether "use subimage" is present.
  const int32 version = ebs_readShortHeader(inA, *this, kRectGenderFeatureVersion);
  // Fields are read into this copy, which starts from the current values. The copy is assigned
  // back only after the fault check.
  vgc_RectGenderFeature in(*this);
  ebs_readField(inA, "feature arr =", in.featureArrE);
  ebs_readField(inA, "patch width =", in.patchWidthE);
  ebs_readField(inA, "patch height =", in.patchHeightE);
  ebs_readField(inA, "scale step =", in.scaleStepE);
  ebs_readField(inA, "border width =", in.borderWidthE);
  ebs_readField(inA, "border height =", in.borderHeightE);
  ebs_readField(inA, "ref graph =", in.refGraphE);
  if (version >= 101) ebs_readField(inA, "use subimage =", in.useSubimageE);
  const std::string fault = in.configurationFault();
  // The fault text is handed to parseError with the function signature as its prefix.
  if (!fault.empty()) inA.parseError("%s:\n%s", kRectRead, fault.c_str());
  *this = in;
  return inA;
}

std::string vgc_RectGenderFeature::configurationFault() const {
  // A local scanner lets the check run in a const method without touching scannerE.
  vpf_SatScanner scanner;
  configureWindow(scanner, *this);
  try {
    // The window is checked before the feature array, so a window fault is reported first. The
    // thrown ert_Error becomes the returned message.
    scanner.checkConfiguration("the scanner window");
  } catch (const ert_Error& error) {
    return error.msg();
  }
  return vgc_featureArrFault(featureArrE, patchWidthE, patchHeightE);
}

float vgc_RectGenderFeature::calculateGenderScore(const eim_ByteImage& imageA,
                                                  const egp_SpatialGraph& graphA) const {
  const vpf_Feature& feature =
      vgc_scoringFeature(featureArrE, patchWidthE, patchHeightE, kRectScore);
  // The rigid map's translation is the image of the window's corner, and its determinant is the
  // square of its scale.
  const ets_Float2DAlt alt = egp_float2DAlt(refGraphE, graphA, ets_RIGID);
  const float theta = rotationAngle(alt.matE.a11E, alt.matE.a12E);
  // The window is reconfigured on every call because the public fields may have changed since the
  // last one.
  configureWindow(scannerE, *this);
  // Example: a determinant of 4 gives s = 2. The negated test below also returns 0 for a NaN
  // scale.
  const float s = std::sqrt(std::fabs(alt.matE.det()));
  if (!(s >= 1.0f)) return 0.0f;
  const float pw = static_cast<float>(patchWidthE);
  const float ph = static_cast<float>(patchHeightE);
  // Example: a 28 x 28 window at s = 2 needs an image of at least 56 x 56.
  if (pw * s > static_cast<float>(imageA.width()) || ph * s > static_cast<float>(imageA.height())) {
    return 0.0f;
  }
  // c is the image of the window's centre (14, 14) under the alignment.
  const ets_Float2DVec c = alt * ets_Float2DVec(0.5f * pw, 0.5f * ph);
  ets_Float2DAlt r;
  r.setRotation(theta, c);
  // Turning the translation by the angle about the centre removes the face's in-plane rotation
  // from the window's corner.
  const ets_Float2DVec p = r * alt.vecE;
  if (!reachable(p.xE, s) || !reachable(p.yE, s)) return 0.0f;

  ets_Float3DVec position(p.xE, p.yE, s);
  if (!useSubimageE) {
    scannerE.assign(imageA, ets_IntRect());
  } else {
    const int32 bw = ebs_truncToInt32(static_cast<float>(borderWidthE) * s);
    const int32 bh = ebs_truncToInt32(static_cast<float>(borderHeightE) * s);
    // Example: s = 2 with a border of 2 and a patch of 28 gives bw = 4 and w = 8 + 56 = 64.
    const int32 w = 2 * bw + ebs_truncToInt32(pw * s);
    const int32 h = 2 * bh + ebs_truncToInt32(ph * s);
    subImageOriginE = ets_Int2DVec(ebs_truncToInt32(p.xE) - bw, ebs_truncToInt32(p.yE) - bh);
    subImageE.size(w, h);
    // Zero filling leaves every pixel that falls outside the image at 0.
    subImageE.init(0);
    const int32 x0 = subImageOriginE.xE > 0 ? subImageOriginE.xE : 0;
    const int32 y0 = subImageOriginE.yE > 0 ? subImageOriginE.yE : 0;
    // int64 keeps origin plus size from overflowing before it is clamped to the image.
    const int64 right = static_cast<int64>(subImageOriginE.xE) + w;
    const int64 bottom = static_cast<int64>(subImageOriginE.yE) + h;
    const int32 x1 = right < imageA.width() ? static_cast<int32>(right) : imageA.width();
    const int32 y1 = bottom < imageA.height() ? static_cast<int32>(bottom) : imageA.height();
    if (x0 < x1 && y0 < y1) {
      // Only the overlap is copied. Example: an origin x of -4 gives x0 = 0 and a destination
      // offset of 4.
      subImageE.copy(x0 - subImageOriginE.xE, y0 - subImageOriginE.yE, imageA,
                     ets_IntRect(x0, y0, x1, y1));
    }
    histEqualizationE.equalize(subImageE, subImageE);
    scannerE.assign(subImageE, ets_IntRect());
    // The position becomes relative to the sub-image's corner, which is now the scanner's image.
    position = ets_Float3DVec(p.xE - static_cast<float>(subImageOriginE.xE),
                              p.yE - static_cast<float>(subImageOriginE.yE), s);
  }
  float activity = 0.0f;
  // The scanner keeps its scale when it cannot reach the asked one, and its
  // window test is made for its summed-area tables, which are one row and
  // column larger than the work image whose pixels are read here.
  const bool placed = scannerE.goTo(position) && scannerE.scale() == s && scannerE.x() >= 0 &&
                      scannerE.y() >= 0 &&
                      static_cast<int64>(scannerE.x()) + patchWidthE <= scannerE.workWidth() &&
                      static_cast<int64>(scannerE.y()) + patchHeightE <= scannerE.workHeight();
  if (placed) {
    // The window's first pixel is found row-major in the work image, whose row step is passed as
    // the stride.
    const uint8* window = scannerE.workImage().pixels() +
                          static_cast<int64>(scannerE.y()) * scannerE.workWidth() + scannerE.x();
    activity = feature.activity(window, scannerE.workWidth());
  }
  // Temporary scanner data is released on every call, whether or not the window was placed.
  scannerE.freeTempData();
  return placed ? vgc_activityScore(activity) : 0.0f;
}
