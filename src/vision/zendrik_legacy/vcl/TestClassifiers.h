// A binary classifier of a test library (library 8, "uc") for the classifier
// module's tests: a fixed confidence under a fixed tag, with a record of
// its own ("confidence =", "tag ="), and a count of its runs with the class
// of the last image it saw.
#ifndef VISION_ZENDRIK_LEGACY_VCL_TEST_CLASSIFIERS_H_
#define VISION_ZENDRIK_LEGACY_VCL_TEST_CLASSIFIERS_H_

#include <string>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcl/ClassRegistry.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"

inline ebs_ClassId euc_classIdArrG[] = {
    ebs_ClassId(0x8000, "euc_NoClass", "euc_NoClass"),
    ebs_ClassId(0x8001, "euc_FixedClassifier", "vcl_BinClassifier"),
};

class euc_FixedClassifier : public vcl_BinClassifier {
 public:
  euc_FixedClassifier() {}
  euc_FixedClassifier(float confidenceA, const char* tagA) : confidenceE(confidenceA), tagE(tagA) {}
  euc_FixedClassifier(const euc_FixedClassifier& classifierA)
      : ert_RefCounter(), vcl_BinClassifier() {
    *this = classifierA;
  }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<euc_FixedClassifier>(*this, objectA, euc_classIdArrG[1],
                                             "euc_FixedClassifier::operator=");
  }
  euc_FixedClassifier& operator=(const euc_FixedClassifier& classifierA) {
    confidenceE = classifierA.confidenceE;
    tagE = classifierA.tagE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return euc_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_Object::write(outA);
    ebs_version(outA, pid(), 100, true);
    ebs_writeField(outA, "confidence = ", confidenceE);
    if (outA.ascii()) outA.write("tag = ");
    tagE.writeBlock(outA);
    if (outA.ascii()) outA.write('\n');
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), 100, true);
    ebs_readField(inA, "confidence =", confidenceE);
    if (inA.ascii()) inA.check("tag =");
    tagE.readBlock(inA);
    return inA;
  }

  const char* classTag() const override { return tagE.cStr(); }
  float process(const eim_Image& imageA, const egp_SpatialGraph&) const override {
    ++runsE;
    imageClassE = imageA.pid().name();
    return confidenceE;
  }

  float confidenceE = 0;
  ebs_String tagE;
  mutable int32 runsE = 0;
  mutable std::string imageClassE;
};

inline ebs_Object* euc_create(uint32 classIdA) {
  if (classIdA == 0x8001) return new euc_FixedClassifier();
  throw ert_Error("ebs_Object* euc_create( uint32 classIdA ): no class %u", classIdA);
}

// The classifier module's classes and the test library, registered once.
inline void euc_init() {
  static bool done = [] {
    vcl_init();
    ebs_registerLib(8, euc_classIdArrG, 2, &euc_create);
    return true;
  }();
  (void)done;
}

#endif  // VISION_ZENDRIK_LEGACY_VCL_TEST_CLASSIFIERS_H_
