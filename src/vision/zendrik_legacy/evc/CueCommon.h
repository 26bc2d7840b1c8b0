// Pieces several cue sources share: the row of the cue base class, the header size of an
// exported cue array and the assignment of the typed pointers.
#ifndef VISION_ZENDRIK_LEGACY_EVC_CUE_COMMON_H_
#define VISION_ZENDRIK_LEGACY_EVC_CUE_COMMON_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/evc/ClassRegistry.h"

namespace {

inline const ebs_ClassId& cueRow() { return evc_classIdArrG[1]; }
constexpr int32 kArrHeaderWords = 4;

}  // namespace

// Shares ptrA's object into targetA when it is null or of class rowA (or
// derived), else refuses with errorA (one %s: the object's class).
template <class T>
void evc_sharePtr(ert_TmplPtr<T>& targetA, const ebs_ObjectPtr& ptrA, const ebs_ClassId& rowA,
                  const char* errorA) {
  if (ptrA.null()) {
    targetA.free();
    return;
  }
  const T* object = ebs_objectAs<T>(*ptrA, rowA);
  if (object == nullptr) throw ert_Error(errorA, ptrA->pid().name());
  targetA.ptr(const_cast<T*>(object));
}

// The converting assignment of the interface classes that hold no data:
// accepts the class rowA and its derived classes, copies nothing; another
// class raises the conversion error naming functionA and the target's class.
inline ebs_Object& evc_acceptClass(ebs_Object& targetA, const ebs_Object& objectA,
                                   const ebs_ClassId& rowA, const char* functionA) {
  if (!objectA.pid().is(rowA)) ebs_refuseConversion(functionA, objectA.pid(), targetA.pid());
  return targetA;
}

#endif  // VISION_ZENDRIK_LEGACY_EVC_CUE_COMMON_H_
