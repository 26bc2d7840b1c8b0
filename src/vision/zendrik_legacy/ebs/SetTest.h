// The keyed-set self-tests of the basic module.
//
// ebs_ObjectISetTest (0x2A) and ebs_ObjectSSetTest (0x28) fill a keyed
//   object set with `size` pseudo-random keys (ebs_random32 from 0; int64
//   keys holding ebs_IntObj values, or the keys' "%010i" texts holding
//   ebs_StringObj values), check every entry, round-trip the set through
//   binary and text memory streams and, with the remove test, remove every
//   key again. With verbose they print the item count and the fill, access
//   and remove times to eout. The basic module's factory does not build
//   them.
//
// Record after the class header: the base's version "1.00" (number only,
// binary int32 100), the test's own version "1.00", then "size =    ",
// "verbose = " and "remove test = " lines (binary int32 and two bool bytes).
#ifndef VISION_ZENDRIK_LEGACY_EBS_SET_TEST_H_
#define VISION_ZENDRIK_LEGACY_EBS_SET_TEST_H_

#include "vision/zendrik_legacy/ebs/KeyedSet.h"
#include "vision/zendrik_legacy/ebs/Test.h"

// The fields, record and run() shared by the two keyed-set tests; Keys is
// the key policy of the set under test (ebs_Int64Keys or ebs_StringKeys).
template <class Keys>
class ebs_TmplSetTest : public ebs_Test {
 public:
  ebs_TmplSetTest() { rawInit(); }
  ebs_TmplSetTest(const ebs_TmplSetTest& testA) : ert_RefCounter(), ebs_Test(testA) {
    rawInit();
    assign(testA);
  }
  ~ebs_TmplSetTest() override {}
  // Size 20000, verbose, remove test.
  void rawInit();

  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void run() const override;

  int32 sizeE;
  bool verboseE;
  bool removeTestE;

 protected:
  // Copies size, verbose and remove test.
  void assign(const ebs_TmplSetTest& testA);
};

class ebs_ObjectISetTest : public ebs_TmplSetTest<ebs_Int64Keys> {
 public:
  ebs_ObjectISetTest() {}
  ebs_ObjectISetTest(const ebs_ObjectISetTest& testA)
      : ert_RefCounter(), ebs_TmplSetTest<ebs_Int64Keys>(testA) {}
  explicit ebs_ObjectISetTest(const ebs_Object& objectA) { *this = objectA; }
  ~ebs_ObjectISetTest() override {}

  // Accepts ebs_ObjectISetTest and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ebs_Test& operator=(const ebs_Test& testA) override;
  virtual ebs_ObjectISetTest& operator=(const ebs_ObjectISetTest& testA);
  const ebs_ClassId& pid() const override;
};

class ebs_ObjectSSetTest : public ebs_TmplSetTest<ebs_StringKeys> {
 public:
  ebs_ObjectSSetTest() {}
  ebs_ObjectSSetTest(const ebs_ObjectSSetTest& testA)
      : ert_RefCounter(), ebs_TmplSetTest<ebs_StringKeys>(testA) {}
  explicit ebs_ObjectSSetTest(const ebs_Object& objectA) { *this = objectA; }
  ~ebs_ObjectSSetTest() override {}

  // Accepts ebs_ObjectSSetTest and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ebs_Test& operator=(const ebs_Test& testA) override;
  virtual ebs_ObjectSSetTest& operator=(const ebs_ObjectSSetTest& testA);
  const ebs_ClassId& pid() const override;
};

#endif  // VISION_ZENDRIK_LEGACY_EBS_SET_TEST_H_
