// A feature-vector creator for tests, in a library of its own (index 5):
// eap_ConstCreator gives lengthE copies of valueE with confidence
// confidenceE. vcv_registerTestCreators() plants the library once per test
// program.
#ifndef VISION_ZENDRIK_LEGACY_VCV_TEST_CREATORS_H_
#define VISION_ZENDRIK_LEGACY_VCV_TEST_CREATORS_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/vcv/Creators.h"

// Rows for library 5: row 0 is a placeholder, and row 1 names vcv_FeatureVectorCreator as its
// base.
inline ebs_ClassId* vcv_testClassIdArr() {
  static ebs_ClassId rowsG[] = {
      ebs_ClassId(0x5000, "eap_NoClass", "eap_NoClass"),
      ebs_ClassId(0x5001, "eap_ConstCreator", "vcv_FeatureVectorCreator"),
  };
  return rowsG;
}

class eap_ConstCreator : public vcv_FeatureVectorCreator {
 public:
  // With the default arguments, process returns an empty vector and confidence 0.
  eap_ConstCreator(int32 lengthA = 0, float valueA = 0, float confidenceA = 0)
      : lengthE(lengthA), valueE(valueA), confidenceE(confidenceA) {}
  const ebs_ClassId& pid() const override { return vcv_testClassIdArr()[1]; }
  ebs_Object& operator=(const ebs_Object& objectA) override {
    // Throws std::bad_cast when objectA is not an eap_ConstCreator.
    const auto& other = dynamic_cast<const eap_ConstCreator&>(objectA);
    lengthE = other.lengthE;
    valueE = other.valueE;
    confidenceE = other.confidenceE;
    return *this;
  }
  using vcv_FeatureVectorCreator::process;
  // Ignores the image and graph: with lengthE 3 and valueE 0.5 it yields {0.5, 0.5, 0.5} and
  // returns confidenceE.
  float process(const eim_Image&, const egp_SpatialGraph&, ets_FloatVec& vecA) const override {
    vecA.size(lengthE, false);
    for (int32 i = 0; i < lengthE; ++i) vecA[i] = valueE;
    return confidenceE;
  }
  int32 lengthE;
  float valueE;
  float confidenceE;
};

inline ebs_Object* vcv_createTestCreator(uint32 classIdA) {
  // Only id 0x5001 is created. Any other id is passed to ebs_refuseCreation.
  if (classIdA == 0x5001) return new eap_ConstCreator();
  static const uint16 notCreatable[] = {0};
  ebs_refuseCreation("ebs_Object* eap_create( uint32 classIdA )", vcv_testClassIdArr(), 2,
                     notCreatable, 1, classIdA);
}

inline void vcv_registerTestCreators() {
  // Set before the library is registered, so later calls return at once and the library is
  // registered once.
  static bool registeredG = false;
  if (registeredG) return;
  registeredG = true;
  ebs_registerLib(5, vcv_testClassIdArr(), 2, &vcv_createTestCreator);
}

#endif  // VISION_ZENDRIK_LEGACY_VCV_TEST_CREATORS_H_
