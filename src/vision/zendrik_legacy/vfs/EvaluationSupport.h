// Helpers shared by the sources of the offline measurement functions.
#ifndef VISION_ZENDRIK_LEGACY_VFS_EVALUATION_SUPPORT_H_
#define VISION_ZENDRIK_LEGACY_VFS_EVALUATION_SUPPORT_H_

#include <cmath>

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ebs/ObjectSet.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/FloatVecArr.h"

namespace vfs_eval {

inline const ebs_ClassId& objectSetRow() { return ebs_classIdArrG[0x20]; }
inline const ebs_ClassId& floatVecRow() { return ets_classIdArrG[0x14]; }
inline const ebs_ClassId& floatVecArrRow() { return ets_classIdArrG[0x1D]; }

// Sample i of the collection, class-checked.
inline ebs_ObjectSet& sampleAt(ebs_ObjectCollection& samplesA, int32 indexA,
                               const char* functionA) {
  ebs_Object& object = samplesA.object(indexA);
  ebs_ObjectSet* sample = ebs_objectAs<ebs_ObjectSet>(object, objectSetRow());
  if (sample == nullptr) {
    throw ert_Error("%s:\nsample %i is of class '%s', not a sample record", functionA, indexA,
                    object.pid().name());
  }
  return *sample;
}
inline const ebs_ObjectSet& sampleAt(const ebs_ObjectCollection& samplesA, int32 indexA,
                                     const char* functionA) {
  return sampleAt(const_cast<ebs_ObjectCollection&>(samplesA), indexA, functionA);
}

// The feature vector of a sample (key 514), class-checked.
inline ets_FloatVec& featureVec(ebs_ObjectSet& sampleA) {
  return static_cast<ets_FloatVec&>(sampleA.objectRef(514).object(floatVecRow()));
}
inline const ets_FloatVec& featureVec(const ebs_ObjectSet& sampleA) {
  return static_cast<const ets_FloatVec&>(sampleA.objectRef(514).object(floatVecRow()));
}

// Group g of a group array, class-checked.
inline const ets_FloatVecArr& groupAt(const ebs_ObjectCollection& groupsA, int32 indexA,
                                      const char* functionA) {
  const ebs_Object& object = groupsA.object(indexA);
  const ets_FloatVecArr* group = ebs_objectAs<ets_FloatVecArr>(object, floatVecArrRow());
  if (group == nullptr) {
    throw ert_Error("%s:\ngroup %i is of class '%s', not a vector array", functionA, indexA,
                    object.pid().name());
  }
  return *group;
}

// The dot product over the first vector's length; a shorter second vector
// limits it to its own length.
inline float dotOverFirst(const ets_FloatVec& aA, const ets_FloatVec& bA) {
  const int32 n = aA.size() < bA.size() ? aA.size() : bA.size();
  return ebs_dotProduct_uSSE(aA.arrPtr(), bA.arrPtr(), n);
}

// valueA rounded to the nearest integer (ties to even) and limited to
// [loA, hiA] before it is narrowed; not-a-number gives loA.
inline int32 roundClamped(double valueA, int32 loA, int32 hiA) {
  if (std::isnan(valueA)) return loA;
  const double r = std::nearbyint(valueA);
  if (r < loA) return loA;
  if (r > hiA) return hiA;
  return static_cast<int32>(r);
}

}  // namespace vfs_eval

#endif  // VISION_ZENDRIK_LEGACY_VFS_EVALUATION_SUPPORT_H_
