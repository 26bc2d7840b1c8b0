// Counted pointer to a legacy object.
#ifndef VISION_ZENDRIK_LEGACY_EBS_OBJECT_PTR_H_
#define VISION_ZENDRIK_LEGACY_EBS_OBJECT_PTR_H_

// The pointer's inline members count and delete the objects they hold, so
// ebs_Object must be complete before it (Object.h includes this header once
// ebs_Object is defined).
#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ert/TmplPtr.h"

class ebs_ClassId;
class ebs_ObjectFRPtr;
class esm_InStream;

// Shares one legacy object: holding it counts one reference, and the last
// release deletes it. load is the library's polymorphic object reader: it
// peeks the class header of what follows, creates an object of that class
// and lets it read itself.
class ebs_ObjectPtr : public ert_TmplPtr<ebs_Object> {
 public:
  ebs_ObjectPtr() {}
  explicit ebs_ObjectPtr(ebs_Object* objectA) : ert_TmplPtr<ebs_Object>(objectA) {}
  explicit ebs_ObjectPtr(ebs_Object& objectA) : ert_TmplPtr<ebs_Object>(&objectA) {}
  ebs_ObjectPtr(const ebs_ObjectPtr& ptrA) : ert_TmplPtr<ebs_Object>(ptrA) {}
  // As load(inA).
  explicit ebs_ObjectPtr(esm_InStream& inA) { load(inA); }
  ebs_ObjectPtr& operator=(const ebs_ObjectPtr& ptrA) {
    ert_TmplPtr<ebs_Object>::operator=(ptrA);
    return *this;
  }
  ebs_ObjectPtr& operator=(ebs_Object* objectA) {
    ert_TmplPtr<ebs_Object>::operator=(objectA);
    return *this;
  }
  // Loads the file pointer's object when absent, then shares it.
  ebs_ObjectPtr& operator=(const ebs_ObjectFRPtr& ptrA);
  ~ebs_ObjectPtr() override {}

  // The object whose record follows in the stream (any registered class; a
  // file reference there is followed). Parse errors name the stream.
  esm_InStream& load(esm_InStream& inA);
  // The object in the named file (found along VORN_PATH; an extension of
  // the extension table decides the class, else the file's class header).
  ebs_ObjectPtr& load(const char* fileA);
  // A new object of the class, which must be ebs_Object or derived from it.
  ebs_ObjectPtr& create(const ebs_ClassId& classIdA);
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_OBJECT_PTR_H_
