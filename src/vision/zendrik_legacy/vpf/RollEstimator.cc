/*
 * Turns a set of summed-area features into a roll estimate by scanning 4n angle steps, n per
 * quarter turn. angleDeg keeps the steps that lie inside the requested interval and asks activity
 * for each one. activity maps a step to a stored feature and a number of quarter turns; for the
 * later quarters it turns a mutable scratch copy before evaluating it. That scratch object is made
 * once, from the class of the first feature, and every turned evaluation overwrites it. read
 * checks the class of every element before it replaces the stored array.
 */
#include "vision/zendrik_legacy/vpf/RollEstimator.h"

#include <cfloat>
#include <cmath>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"

namespace {

constexpr int32 kRollEstimatorVersion = 100;

}  // namespace

// The ebs_Object base is built from the source, then the typed assignment copies the feature
// array.
vpf_RollEstimator::vpf_RollEstimator(const vpf_RollEstimator& estimatorA)
    : ert_RefCounter(), ebs_Object(estimatorA) {
  *this = estimatorA;
}

vpf_RollEstimator::vpf_RollEstimator(const ebs_Object& objectA) : vpf_RollEstimator() {
  *this = objectA;
}

ebs_Object& vpf_RollEstimator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vpf_estimatorRow(),
                      "ebs_Object& vpf_RollEstimator::operator=( const ebs_Object& objectA ) ");
}

bool vpf_RollEstimator::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vpf_estimatorRow());
}

const ebs_ClassId& vpf_RollEstimator::pid() const { return vpf_estimatorRow(); }

vpf_RollEstimator& vpf_RollEstimator::operator=(const vpf_RollEstimator& estimatorA) {
  if (this != &estimatorA) featureArrE = estimatorA.featureArrE;
  return *this;
}

esm_OutStream& vpf_RollEstimator::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kRollEstimatorVersion, true);
  ebs_writeField(outA, "feature arr = ", featureArrE);
  return outA;
}

esm_InStream& vpf_RollEstimator::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kRollEstimatorVersion, true);
  // Elements are read into a local array first, so featureArrE is replaced only after the loop has
  // checked every element.
  ebs_ObjectArr features;
  ebs_readField(inA, "feature arr =", features);
  for (int32 i = 0; i < features.size(); ++i) {
    if (vpf_featureOf(features[i]) == nullptr) {
      inA.parseError("%s:\nelement %i of the feature array is a '%s', not a vpf_Feature",
                     "esm_InStream& vpf_RollEstimator::read( esm_InStream& inA )", i,
                     features[i].empty() ? "NULL" : features[i].ptr()->pid().name());
    }
  }
  featureArrE = features;
  return inA;
}

const vpf_Feature& vpf_RollEstimator::feature(int32 indexA) const {
  if (indexA < 0 || indexA >= featureArrE.size()) {
    throw ert_RangeError("const vpf_Feature& vpf_RollEstimator::feature( int32 indexA ) const: "
                         "index %i outside 0 .. %i", indexA, featureArrE.size() - 1);
  }
  return *vpf_featureOf(featureArrE[indexA]);
}

void vpf_RollEstimator::addFeature(const vpf_Feature& featureA) { featureArrE.add() = featureA; }

float vpf_RollEstimator::activity(int32 indexA, const uint32* satA, int32 strideA,
                                  float invDevA) const {
  int32 n = featureArrE.size();
  // indexA / n > 3 rejects step 4n and beyond: with n = 3, step 12 gives 4 and answers 0.
  if (n == 0 || indexA < 0 || indexA / n > 3) return 0.0f;
  // The scratch object takes the class of feature 0 and is created on the first call only; later
  // features are assigned into it.
  if (scratchE.null()) scratchE.create(feature(0).pid());
  // Step indexA is feature indexA mod n turned by quarter quarter turns: with n = 3, step 7 is
  // feature 1 turned right twice.
  int32 quarter = indexA / n;
  const vpf_Feature& source = feature(indexA - quarter * n);
  if (quarter == 0) return source.activity(satA, strideA, invDevA);
  vpf_Feature* scratch = dynamic_cast<vpf_Feature*>(scratchE.ptr());
  if (scratch == nullptr) {
    throw ert_Error("%s:\nthe turned copy is a '%s', not a vpf_Feature",
                    "float vpf_RollEstimator::activity( int32 indexA, const uint32* satA, int32 "
                    "strideA, float invDevA ) const",
                    scratchE->pid().name());
  }
  vpf_Feature& turned = *scratch;
  // Assigning through ebs_Object copies the unturned source into the scratch object, so each call
  // turns a fresh copy and the stored features never change.
  turned = static_cast<const ebs_Object&>(source);
  // Three right turns equal one left turn, so a single left turn is used.
  if (quarter == 3) {
    turned.rotateLeft90();
  } else {
    for (int32 i = 0; i < quarter; ++i) turned.rotateRight90();
  }
  return turned.activity(satA, strideA, invDevA);
}

float vpf_RollEstimator::angleDeg(const uint32* satA, int32 strideA, float invDevA,
                                  float midDegA, float rangeDegA, float* bestActivityA) const {
  int32 n = featureArrE.size();
  float best = -FLT_MAX;
  float bestAngle = 0.0f;
  if (n >= 1) {
    // With n = 3 the step is 30 degrees, and the 12 steps cover 0 to 330.
    float step = static_cast<float>(90.0 / n);
    float half = rangeDegA * 0.5f;
    for (int32 i = 0; i < 4 * n; ++i) {
      float a = static_cast<float>(i) * step;
      // Steps at 180 degrees and above are mapped to negative angles: 210 becomes -150.
      float angle = a < 180.0f ? a : a - 360.0f;
      float d = std::fabs(angle - midDegA);
      // The distance to midDegA is taken around the circle, so 170 and -170 are 20 apart.
      if (d > 180.0f) d = 360.0f - d;
      // Only steps strictly closer than half the range are evaluated. With midDegA 0, rangeDegA 60
      // and n = 3, only step 0 is left, since 30 and -30 sit exactly on the bound. A NaN distance
      // also skips the step.
      if (!(half > d)) continue;
      float act = activity(i, satA, strideA, invDevA);
      if (act > best) {
        best = act;
        bestAngle = angle;
      }
    }
  }
  if (bestActivityA != nullptr) *bestActivityA = best;
  return bestAngle;
}
