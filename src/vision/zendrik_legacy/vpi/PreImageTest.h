// vpi_PreImageTest (0x42D007): the self-test of a configured pre-image
// creator. run() codes a synthetic 300 x 256 colour picture, expects it back
// within a root mean square deviation of 20 over the three channels, and
// expects every size from 0 x 0 to 3 x 3 to come back unchanged.
//
// Record: the ebs_Test record, then version 1.00 as a number only and the
// "pre image creator = " reference (binary the reference alone).
#ifndef VISION_ZENDRIK_LEGACY_VPI_PRE_IMAGE_TEST_H_
#define VISION_ZENDRIK_LEGACY_VPI_PRE_IMAGE_TEST_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/Test.h"

class vpi_PreImageTest : public ebs_Test {
 public:
  vpi_PreImageTest() {}
  vpi_PreImageTest(const vpi_PreImageTest& testA);
  explicit vpi_PreImageTest(const ebs_Object& objectA);
  ~vpi_PreImageTest() override {}

  // Accepts vpi_PreImageTest (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  ebs_Test& operator=(const ebs_Test& testA) override;
  // The first failed check raises ert_Error; so does a reference that holds
  // no pre-image creator.
  void run() const override;
  virtual vpi_PreImageTest& operator=(const vpi_PreImageTest& testA);

  ebs_ObjectRef preImageCreatorE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPI_PRE_IMAGE_TEST_H_
