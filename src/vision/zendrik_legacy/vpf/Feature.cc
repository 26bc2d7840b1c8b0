/*
 * Supplies the shared defaults of the weak-feature interface: pixel statistics helpers, the class
 * check for assignment, and lookup of a feature from a reference. Fallback methods either report
 * no support or throw ert_Error naming the feature's class. The byte-patch and sample activity
 * overloads compute or fetch the mean and inverse deviation, then forward to the pure
 * four-argument activity that a derived feature defines.
 */
#include "vision/zendrik_legacy/vpf/Feature.h"

#include <cmath>

#include "vision/zendrik_legacy/vpf/ClassRegistry.h"
#include "vision/zendrik_legacy/vpf/ClassRows.h"
#include "vision/zendrik_legacy/vpf/Sample.h"

namespace {

[[noreturn]] void notImplemented(const char* functionA, const vpf_Feature& featureA) {
  throw ert_Error("%s:\nFunction is not implemented in %s", functionA, featureA.pid().name());
}

}  // namespace

void vpf_statistics(uint32 sumA, uint32 squaresA, int32 countA, float& meanA, float& invDevA) {
  // With no pixels the division below would be by zero, so both results are 0.
  if (countA <= 0) {
    meanA = 0.0f;
    invDevA = 0.0f;
    return;
  }
  float k = static_cast<float>(1.0 / static_cast<double>(countA));
  meanA = static_cast<float>(sumA) * k;
  // Float rounding can leave v at or below 0 for a flat patch, hence the guard. For pixels 2 and
  // 4: sum 6, squares 20, k 0.5, mean 3, v 1, inverse deviation 1.
  float v = static_cast<float>(squaresA) * k - meanA * meanA;
  invDevA = v > 0.0f ? 1.0f / std::sqrt(v) : 0.0f;
}

void vpf_patchStatistics(const uint8* patchA, int32 strideA, int32 widthA, int32 heightA,
                         float& meanA, float& invDevA) {
  uint32 sum = 0;
  uint32 squares = 0;
  for (int32 y = 0; y < heightA; ++y) {
    // The row offset is formed in 64 bits, so y times the stride is not limited to the int32
    // range.
    const uint8* row = patchA + static_cast<int64>(y) * strideA;
    for (int32 x = 0; x < widthA; ++x) {
      uint32 p = row[x];
      sum += p;
      squares += p * p;
    }
  }
  vpf_statistics(sum, squares, widthA * heightA, meanA, invDevA);
}

vpf_Feature* vpf_featureOf(const ebs_ObjectRef& refA) {
  if (refA.empty()) return nullptr;
  // ebs_objectAs yields a const pointer; the cast lets the caller change the referenced feature.
  return const_cast<vpf_Feature*>(ebs_objectAs<vpf_Feature>(*refA.ptr(), vpf_featureRow()));
}

ebs_Object& vpf_Feature::operator=(const ebs_Object& objectA) {
  const vpf_Feature* source = ebs_objectAs<vpf_Feature>(objectA, vpf_featureRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& vpf_Feature::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), vpf_featureRow());
  }
  // The typed operator= is virtual, so the target's class decides what is copied.
  return operator=(*source);
}

bool vpf_Feature::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vpf_featureRow());
}

const ebs_ClassId& vpf_Feature::pid() const { return vpf_featureRow(); }

vpf_Feature& vpf_Feature::operator=(const vpf_Feature&) { return *this; }

bool vpf_Feature::hasGraph() const { return false; }

const egp_SpatialGraph& vpf_Feature::graph() const {
  throw ert_Error("%s:\nfunction is not implemented in %s",
                  "const egp_SpatialGraph& vpf_Feature::graph() const", pid().name());
}

bool vpf_Feature::supportsRoll() const { return false; }

float vpf_Feature::activity(const uint32*, int32, float) const {
  throw ert_Error("%s:\nfunction is not implemented in '%s'",
                  "float vpf_Feature::activity( const uint32* iPatchA, int32 iWidthA, float "
                  "invDevA ) const",
                  pid().name());
}

float vpf_Feature::activity(const uint8* patchA, int32 imageWidthA) const {
  float mean = 0.0f;
  float invDev = 0.0f;
  vpf_patchStatistics(patchA, imageWidthA, patchWidth(), patchHeight(), mean, invDev);
  return activity(patchA, imageWidthA, mean, invDev);
}

float vpf_Feature::activity(const vpf_Sample& sampleA) const {
  int64 needed = static_cast<int64>(patchWidth()) * patchHeight();
  // The sizes are multiplied in 64 bits; a 24 x 24 patch needs at least 576 sample pixels.
  if (patchWidth() < 0 || patchHeight() < 0 || sampleA.data().size() < needed) {
    throw ert_Error("%s:\nsample of %i pixels for a patch of %i x %i",
                    "float vpf_Feature::activity( const vpf_Sample& sampleA ) const",
                    sampleA.data().size(), patchWidth(), patchHeight());
  }
  // The patch width doubles as the row step, so the sample is read as tightly packed rows.
  return activity(sampleA.data().arrPtr(), patchWidth(), sampleA.avg(), sampleA.invDev());
}

void vpf_Feature::rotateRight90() { notImplemented("void vpf_Feature::rotateRight90()", *this); }

void vpf_Feature::rotateLeft90() { notImplemented("void vpf_Feature::rotateLeft90()", *this); }

void vpf_Feature::mirrorX() { notImplemented("void vpf_Feature::mirrorX()", *this); }

void vpf_Feature::mirrorY() { notImplemented("void vpf_Feature::mirrorY()", *this); }
