// The reference count that counted legacy objects carry.
//
// A new object holds 1; copying an object does not copy its count. Counted
// pointers (`ert_TmplPtr`) add one while they hold the object and delete it
// through the virtual destructor when their release brings the count to 0.
// The count is a plain integer: an object and every pointer to it belong to
// one thread at a time.
#ifndef VISION_ZENDRIK_LEGACY_ERT_REF_COUNTER_H_
#define VISION_ZENDRIK_LEGACY_ERT_REF_COUNTER_H_

#include "vision/zendrik_legacy/ert/Types.h"

class ert_RefCounter {
 public:
  ert_RefCounter() : refCounterE(1) {}
  ert_RefCounter(const ert_RefCounter&) : refCounterE(1) {}
  ert_RefCounter& operator=(const ert_RefCounter&) { return *this; }
  virtual ~ert_RefCounter() {}

  int32 refCounter() const { return refCounterE; }
  void refCounter(int32 countA) { refCounterE = countA; }
  void incRefCounter() { ++refCounterE; }
  // Returns the count after the decrement.
  int32 decRefCounter() { return --refCounterE; }

 private:
  int32 refCounterE;
};

#endif  // VISION_ZENDRIK_LEGACY_ERT_REF_COUNTER_H_
