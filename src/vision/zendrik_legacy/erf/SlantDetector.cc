/*
 * Estimates the in-plane slant of a window. It runs every stored feature on the window and takes
 * the angle paired with the strongest response; that response's lead over the mean response is the
 * confidence. The four parallel arrays (features, thresholds, angles, tags) grow together through
 * add and are read together from a record, where only the angle count is checked against the
 * feature count. Features are evaluated in the orientation asked for, and turnBack maps the
 * winning angle back out of that orientation. The plain activity calls are refused, so slantAngle
 * is the only way to evaluate a detector.
 */
#include "vision/zendrik_legacy/erf/SlantDetector.h"

#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/erf/ClassRows.h"
#include "vision/zendrik_legacy/erf/Functions.h"

namespace {

// Shows as "version = 1.00" in ASCII records; write and read pass the same value to ebs_version.
constexpr int32 kSlantVersion = 100;

// Both activity overloads report this four-argument signature, so the two-argument overload names
// it too.
const char kSlantActivity[] =
    "float erf_SlantDetector::activity( const eim_IntImage& imageA, int32 xA, int32 yA, float "
    "scaleA ) const";

// The slant of a feature seen in orientation mirrorA, turned back.
float turnBack(float angleA, uint32 mirrorA) {
  // Bits are undone in the order 0, 1, 2, each acting on the previous result; higher bits are
  // never read, so orientation 8 leaves 0.3 at 0.3.
  if (mirrorA & 1) angleA = -angleA;
  // Example: 0.3 with bit 1 gives pi - 0.3 = 2.8415926; with bits 0 and 1 it first becomes -0.3
  // and then -pi + 0.3 = -2.8415926.
  if (mirrorA & 2) {
    angleA = static_cast<float>(angleA >= 0.0f ? M_PI - angleA : -M_PI - angleA);
  }
  // Example: 0.3 gives pi / 2 - 0.3 = 1.2707963. For -2.0 the result pi / 2 + 2 = 3.5707963 is
  // above pi, so 2 pi is taken off, giving -2.7123890; the work is done in double and rounded to
  // float once.
  if (mirrorA & 4) {
    double turned = M_PI_2 - angleA;
    if (angleA < -M_PI_2) turned -= 2.0 * M_PI;
    angleA = static_cast<float>(turned);
  }
  return angleA;
}

}  // namespace

erf_SlantDetector::erf_SlantDetector() {}

// The bases are copied from detectorA, and the assignment then copies the arrays and scan data.
// The reference counter starts fresh and is not copied.
erf_SlantDetector::erf_SlantDetector(const erf_SlantDetector& detectorA)
    : ert_RefCounter(), ebs_Object(detectorA), erf_ScanFeatureData(detectorA) {
  *this = detectorA;
}

// Delegates to the default constructor so that every member exists before the class-checked
// assignment through operator=(const ebs_Object&).
erf_SlantDetector::erf_SlantDetector(const ebs_Object& objectA) : erf_SlantDetector() {
  *this = objectA;
}

erf_SlantDetector& erf_SlantDetector::operator=(const erf_SlantDetector& detectorA) {
  if (this == &detectorA) return *this;
  // The arrays stay parallel: index i of each one belongs to feature i.
  featureArrE = detectorA.featureArrE;
  thrArrE = detectorA.thrArrE;
  angleArrE = detectorA.angleArrE;
  tagArrE = detectorA.tagArrE;
  // scanData copies the erf_ScanFeatureData part of detectorA.
  scanData(detectorA);
  return *this;
}

ebs_Object& erf_SlantDetector::operator=(const ebs_Object& objectA) {
  // ebs_assignAs matches objectA against the slant class row; the string is this function's name,
  // passed for error reporting.
  return ebs_assignAs(*this, objectA, erf_slantRow(),
                      "ebs_Object& erf_SlantDetector::operator=( const ebs_Object& objectA ) ");
}

erf_Feature& erf_SlantDetector::operator=(const erf_Feature& featureA) {
  // Routed through the ebs_Object overload so that every kind of assignment gets the same class
  // check.
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

erf_ScanFeature& erf_SlantDetector::operator=(const erf_ScanFeature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

const ebs_ClassId& erf_SlantDetector::pid() const { return erf_slantRow(); }

void erf_SlantDetector::free() {
  // Only reference data and patch size are reset. The features stay, so slantAngle still evaluates
  // them, now on a window of size 0 x 0.
  freeReference();
  patchSize(0, 0);
}

float erf_SlantDetector::activity(const eim_IntImage&, int32, int32, float) const {
  throw ert_Error("%s:\nFunction is not supported", kSlantActivity);
}

float erf_SlantDetector::activity(const eim_IntImage&, float) const {
  throw ert_Error("%s:\nFunction is not supported", kSlantActivity);
}

float erf_SlantDetector::slantAngle(const eim_IntImage& imageA, int32 xA, int32 yA, float scaleA,
                                    uint32 mirrorA, float* confidenceA) const {
  const int32 n = featureArrE.size();
  // Checked before the window, so an empty detector fails even on a window that does not fit the
  // image.
  if (n == 0) {
    throw ert_Error("%s:\nthe detector has no features",
                    "float erf_SlantDetector::slantAngle( const eim_IntImage& imageA, int32 xA, "
                    "int32 yA, float scaleA, uint32 mirrorA, float* confidenceA ) const");
  }
  float angle = 0.0f;
  float confidence = 0.0f;
  // The window's far corners are the patch size times the scale, rounded by ebs_roundEvenToInt32.
  // Example: a 3 x 2 patch at (0, 0) with scale 1 ends at (3, 2).
  const int64 right = static_cast<int64>(xA) +
                      static_cast<int16>(ebs_roundEvenToInt32(static_cast<float>(widthE) * scaleA));
  const int64 bottom = static_cast<int64>(yA) + static_cast<int16>(ebs_roundEvenToInt32(
                                                     static_cast<float>(heightE) * scaleA));
  // The comparison is strict: the 3 x 2 window at (0, 0) needs imageA.width() above 3 and height
  // above 2. Otherwise slant and confidence stay 0.
  if (xA >= 0 && yA >= 0 && right < imageA.width() && bottom < imageA.height()) {
    ebs_FloatArr activities;
    activities.size(n, false);
    for (int32 i = 0; i < n; ++i) {
      // Each feature sees the window in orientation mirrorA. Its threshold from thrArrE is not
      // applied here.
      activities[i] = erf_featureOf(featureArrE[i])->activity(imageA, xA, yA, scaleA, mirrorA);
    }
    // Ties go to the first index, as the uniform-image test relies on when every feature answers
    // 0.
    const int32 best = activities.maxIndex();
    angle = angleArrE[best];
    // Example: activities 1, 0 and 0 give a mean of 1/3 and a confidence of 2/3; equal activities
    // give a confidence of 0.
    confidence = activities[best] - activities.mean();
  }
  if (confidenceA != nullptr) *confidenceA = confidence;
  // The 0 of a window outside the image is also turned back, so bit 1 turns it into pi.
  return turnBack(angle, mirrorA);
}

void erf_SlantDetector::add(const erf_Feature& featureA, float thresholdA, float angleA,
                            const char* tagA) {
  // Appending to all four arrays in one call keeps index i of each array on the same feature.
  erf_add(featureArrE, featureA);
  erf_add(thrArrE, thresholdA);
  erf_add(angleArrE, angleA);
  tagArrE.add(tagA);
}

esm_OutStream& erf_SlantDetector::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSlantVersion, false);
  ebs_writeField(outA, "feature arr =          ", featureArrE);
  ebs_writeField(outA, "thr arr =              ", thrArrE);
  ebs_writeField(outA, "angle arr =            ", angleArrE);
  // The tag list is written as a block rather than through ebs_writeField, so its label is written
  // here, and only for ASCII streams.
  if (outA.ascii()) outA.write("tag arr = ");
  tagArrE.writeBlock(outA);
  ebs_writeField(outA, "ref cluster =          ", refClusterE);
  ebs_writeField(outA, "ref id arr =           ", refIdArrE);
  ebs_writeField(outA, "patch width =          ", widthE);
  ebs_writeField(outA, "patch height =         ", heightE);
  ebs_writeField(outA, "preferred scan param = ", scanParamE);
  return outA;
}

esm_InStream& erf_SlantDetector::read(esm_InStream& inA) {
  const char* function = "esm_InStream& erf_SlantDetector::read( esm_InStream& inA )";
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSlantVersion, false);
  // Fields go into a fresh detector that is assigned only after every check passes, so a failing
  // read leaves this detector as it was.
  erf_SlantDetector in;
  ebs_readField(inA, "feature arr =", in.featureArrE);
  ebs_readField(inA, "thr arr =", in.thrArrE);
  ebs_readField(inA, "angle arr =", in.angleArrE);
  // Mirrors write: the tag label is checked only in ASCII.
  if (inA.ascii()) inA.check("tag arr =");
  in.tagArrE.readBlock(inA);
  ebs_readField(inA, "ref cluster =", in.refClusterE);
  ebs_readField(inA, "ref id arr =", in.refIdArrE);
  ebs_readField(inA, "patch width =", in.widthE);
  ebs_readField(inA, "patch height =", in.heightE);
  ebs_readField(inA, "preferred scan param =", in.scanParamE);
  // The features must be erf_Feature objects, and the angle count must match the feature count;
  // the threshold and tag counts are not compared.
  erf_checkFeatures(in.featureArrE, function);
  if (in.angleArrE.size() != in.featureArrE.size()) {
    throw ert_Error("%s:\n%i angles do not fit %i features", function, in.angleArrE.size(),
                    in.featureArrE.size());
  }
  *this = in;
  return inA;
}
