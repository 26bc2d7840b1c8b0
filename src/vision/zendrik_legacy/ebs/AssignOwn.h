// The usual operator=(const ebs_Object&) of a class T that accepts its own
// class and the classes derived from it, with the conversion error naming
// "ebs_Object& <class>::operator=( const ebs_Object& objectA ) " by the
// target's registered class name.
#ifndef VISION_ZENDRIK_LEGACY_EBS_ASSIGN_OWN_H_
#define VISION_ZENDRIK_LEGACY_EBS_ASSIGN_OWN_H_

#include <string>

#include "vision/zendrik_legacy/ebs/Object.h"

template <class T>
T& ebs_assignOwn(T& targetA, const ebs_Object& objectA) {
  const ebs_ClassId& row = targetA.pid();
  const T* source = ebs_objectAs<T>(objectA, row);
  if (source == nullptr) {
    std::string function =
        std::string("ebs_Object& ") + row.name() + "::operator=( const ebs_Object& objectA ) ";
    ebs_refuseConversion(function.c_str(), objectA.pid(), row);
  }
  return targetA = *source;
}

#endif  // VISION_ZENDRIK_LEGACY_EBS_ASSIGN_OWN_H_
