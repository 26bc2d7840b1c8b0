// Counted pointer to a legacy object.
#ifndef VISION_ZENDRIK_LEGACY_EBS_OBJECT_PTR_H_
#define VISION_ZENDRIK_LEGACY_EBS_OBJECT_PTR_H_

#include "vision/zendrik_legacy/ert/TmplPtr.h"

class ebs_Object;

// Shares one legacy object: holding it counts one reference, and the last
// release deletes it.
class ebs_ObjectPtr : public ert_TmplPtr<ebs_Object> {
 public:
  ebs_ObjectPtr() {}
  explicit ebs_ObjectPtr(ebs_Object* objectA) : ert_TmplPtr<ebs_Object>(objectA) {}
  ebs_ObjectPtr(const ebs_ObjectPtr& ptrA) : ert_TmplPtr<ebs_Object>(ptrA) {}
  ebs_ObjectPtr& operator=(const ebs_ObjectPtr& ptrA) {
    ert_TmplPtr<ebs_Object>::operator=(ptrA);
    return *this;
  }
  ebs_ObjectPtr& operator=(ebs_Object* objectA) {
    ert_TmplPtr<ebs_Object>::operator=(objectA);
    return *this;
  }
  ~ebs_ObjectPtr() override {}
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_OBJECT_PTR_H_
