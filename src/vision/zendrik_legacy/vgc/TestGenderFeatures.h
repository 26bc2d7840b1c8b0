// A boosted feature of a test library (library 9, "cm") for the gender
// module's tests: ecm_FixedFeature answers a fixed activity on a byte patch
// of its size and keeps the first pixel and the row step of the last patch
// it saw, with the number of its runs. Record: the version 1.00 alone,
// "activity = ", "width = ", "height = " (binary: float, int32, int32).
#ifndef VISION_ZENDRIK_LEGACY_VGC_TEST_GENDER_FEATURES_H_
#define VISION_ZENDRIK_LEGACY_VGC_TEST_GENDER_FEATURES_H_

#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

inline ebs_ClassId ecm_classIdArrG[] = {
    ebs_ClassId(0x9000, "ecm_NoClass", "ecm_NoClass"),
    ebs_ClassId(0x9001, "ecm_FixedFeature", "vpf_Feature"),
};

class ecm_FixedFeature : public vpf_Feature {
 public:
  ecm_FixedFeature() {}
  ecm_FixedFeature(float activityA, int32 widthA, int32 heightA)
      : activityE(activityA), widthE(widthA), heightE(heightA) {}
  ecm_FixedFeature(const ecm_FixedFeature& featureA) : ert_RefCounter(), vpf_Feature() {
    *this = featureA;
  }

  ebs_Object& operator=(const ebs_Object& objectA) override {
    return ebs_assignAs<ecm_FixedFeature>(*this, objectA, ecm_classIdArrG[1],
                                          "ecm_FixedFeature::operator=");
  }
  vpf_Feature& operator=(const vpf_Feature& featureA) override {
    operator=(static_cast<const ebs_Object&>(featureA));
    return *this;
  }
  ecm_FixedFeature& operator=(const ecm_FixedFeature& featureA) {
    activityE = featureA.activityE;
    widthE = featureA.widthE;
    heightE = featureA.heightE;
    return *this;
  }
  const ebs_ClassId& pid() const override { return ecm_classIdArrG[1]; }
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override {
    ebs_writeShortHeader(outA, *this, 100);
    ebs_writeField(outA, "activity = ", activityE);
    ebs_writeField(outA, "width = ", widthE);
    ebs_writeField(outA, "height = ", heightE);
    return outA;
  }
  esm_InStream& read(esm_InStream& inA) override {
    ebs_readShortHeader(inA, *this, 100);
    ebs_readField(inA, "activity =", activityE);
    ebs_readField(inA, "width =", widthE);
    ebs_readField(inA, "height =", heightE);
    return inA;
  }

  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint8* patchA, int32 strideA, float, float) const override {
    ++runsE;
    firstPixelE = patchA[0];
    strideE = strideA;
    return activityE;
  }
  using vpf_Feature::activity;

  float activityE = 0;
  int32 widthE = 1;
  int32 heightE = 1;
  mutable int32 runsE = 0;
  mutable int32 firstPixelE = -1;
  mutable int32 strideE = -1;
};

inline ebs_Object* ecm_create(uint32 classIdA) {
  if (classIdA == 0x9001) return new ecm_FixedFeature();
  throw ert_Error("ebs_Object* ecm_create( uint32 classIdA ): no class %u", classIdA);
}

// Registers the test library once.
inline void ecm_init() {
  static bool done = [] {
    ebs_registerLib(9, ecm_classIdArrG, 2, &ecm_create);
    return true;
  }();
  (void)done;
}

#endif  // VISION_ZENDRIK_LEGACY_VGC_TEST_GENDER_FEATURES_H_
