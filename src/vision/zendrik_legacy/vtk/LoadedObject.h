// What the toolkit's handles share when they load their object from a file
// or from a memory block of the caller.
#ifndef VISION_ZENDRIK_LEGACY_VTK_LOADED_OBJECT_H_
#define VISION_ZENDRIK_LEGACY_VTK_LOADED_OBJECT_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/esm/InMemStream.h"
#include "vision/zendrik_legacy/vtk/Error.h"

// Reads one object from the caller's block (text or binary, type detected)
// into refA; the stream's errors pass.
inline void vtk_readBlock(ebs_ObjectRef& refA, const void* bufferPtrA, vtk_int64 bufferSizeA) {
  esm_InMemStream in(bufferPtrA, bufferSizeA, esm_IO_AUTO);
  refA.read(in);
}

// The object refA holds as a T of the row's class. Otherwise vtk_Error
// "<signature>:\nInvalid object\n" for none, or "<signature>:\nInvalid
// object (<class>)\n" for another class; with fileA not null both end in
// " in file '<file>'\n" instead.
template <class T>
T& vtk_loadedAs(const ebs_ObjectRef& refA, const ebs_ClassId& rowA, const char* signatureA,
                const char* fileA) {
  ebs_Object* object = refA.ptr();
  if (object == nullptr) {
    if (fileA != nullptr) throw vtk_Error("%s:\nInvalid object in file '%s'\n", signatureA, fileA);
    throw vtk_Error("%s:\nInvalid object\n", signatureA);
  }
  T* loaded = ebs_objectAs<T>(*object, rowA);
  if (loaded == nullptr) {
    if (fileA != nullptr) {
      throw vtk_Error("%s:\nInvalid object (%s) in file '%s'\n", signatureA, object->pid().name(),
                      fileA);
    }
    throw vtk_Error("%s:\nInvalid object (%s)\n", signatureA, object->pid().name());
  }
  return *loaded;
}

#endif  // VISION_ZENDRIK_LEGACY_VTK_LOADED_OBJECT_H_
