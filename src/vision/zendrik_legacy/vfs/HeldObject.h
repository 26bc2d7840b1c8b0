// How the feature-space module's classes reach the objects they hold: a
// reference or array element read from a module file may hold any class,
// so each use checks it against the class the holder needs.
#ifndef VISION_ZENDRIK_LEGACY_VFS_HELD_OBJECT_H_
#define VISION_ZENDRIK_LEGACY_VFS_HELD_OBJECT_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ert/Error.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"

// The interface rows of the tensor module's class table.
inline const ebs_ClassId& vfs_vectorMapRow() { return ets_classIdArrG[0x23]; }
inline const ebs_ClassId& vfs_scalarMapRow() { return ets_classIdArrG[0x2D]; }
inline const ebs_ClassId& vfs_scalarRelationRow() { return ets_classIdArrG[0x29]; }

// The held object as a T (class rowA or derived), null when the reference
// is empty; another class raises ert_Error "<functionA>:\n'<keyA>' holds
// class '<class>', which is not a '<row name>'".
template <class T>
const T* vfs_heldAs(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* functionA,
                    const char* keyA) {
  if (refA.empty()) return nullptr;
  const T* held = ebs_objectAs<T>(*refA.ptr(), rowA);
  if (held == nullptr) {
    throw ert_Error("%s:\n'%s' holds class '%s', which is not a '%s'", functionA, keyA,
                    refA.ptr()->pid().name(), rowA.name());
  }
  return held;
}

// The same for a reference that must not be empty: "<functionA>:\n'<keyA>'
// is empty".
template <class T>
const T& vfs_requiredAs(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* functionA,
                        const char* keyA) {
  const T* held = vfs_heldAs<T>(refA, rowA, functionA, keyA);
  if (held == nullptr) throw ert_Error("%s:\n'%s' is empty", functionA, keyA);
  return *held;
}

// refA holds a clone of the object, or nothing for null.
inline void vfs_holdClone(ebs_ObjectRef& refA, const ebs_Object* objectPtrA) {
  if (objectPtrA == nullptr) {
    refA.free();
  } else {
    refA = *objectPtrA;
  }
}

#endif  // VISION_ZENDRIK_LEGACY_VFS_HELD_OBJECT_H_
