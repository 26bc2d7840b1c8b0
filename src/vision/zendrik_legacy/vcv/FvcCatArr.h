// vcv_FvcCatArr (class id 0x42E004): a feature-vector creator that runs its
// member creators on the same face, appends their vectors in order and
// optionally passes the result through one vector map. Its confidence is
// the plain mean of the members' confidences (0 without members).
//
// Record after the class header: the version 1.00 (number only), then text
// "arr =     " and the object array, "vec map = " and the reference, one a
// line (a missing "vec map =" line keeps the map); binary the array and the
// reference. Members must be feature-vector creators and the map a vector
// map: a record that breaks this is refused and the object keeps its
// settings.
#ifndef VISION_ZENDRIK_LEGACY_VCV_FVC_CAT_ARR_H_
#define VISION_ZENDRIK_LEGACY_VCV_FVC_CAT_ARR_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/vcv/Creators.h"

class vcv_FvcCatArr : public vcv_FeatureVectorCreator {
 public:
  vcv_FvcCatArr() {}
  vcv_FvcCatArr(const vcv_FvcCatArr& arrA);
  explicit vcv_FvcCatArr(const ebs_Object& objectA);
  ~vcv_FvcCatArr() override {}

  // Accepts this class and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vcv_FeatureVectorCreator& operator=(const vcv_FeatureVectorCreator& creatorA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using vcv_FeatureVectorCreator::process;
  // Members that are no feature-vector creators raise ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                ets_FloatVec& vecA) const override;
  // The members and the map; the work vectors are not copied.
  virtual vcv_FvcCatArr& operator=(const vcv_FvcCatArr& arrA);

  // Every member is a feature-vector creator and the map, when set, a
  // vector map; else ert_Error naming the first offender.
  void checkConsistency() const;

  ebs_ObjectArr arrE;
  ebs_ObjectRef vecMapE;

 private:
  mutable ets_FloatVec partE;
  mutable ets_FloatVec catE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCV_FVC_CAT_ARR_H_
