/*
 * Implements the concatenating feature-vector creator: its records, assignment, a class check of
 * the members and the map, and process. process runs every member on the same face into one work
 * vector and appends that to a second work vector, then maps the result when a map is set. Both
 * read and process call checkConsistency first, so every member lookup and the map cast succeed.
 */
#include "vision/zendrik_legacy/vcv/FvcCatArr.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"
#include "vision/zendrik_legacy/vcv/ClassRegistry.h"

namespace {

constexpr int32 kCatArrVersion = 100;

const ebs_ClassId& catArrRow() { return vcv_classIdArrG[4]; }
const ebs_ClassId& vectorMapRowOfEts() { return ets_classIdArrG[0x23]; }

}  // namespace

// The bases copy first; the member operator= then takes the array and the map.
vcv_FvcCatArr::vcv_FvcCatArr(const vcv_FvcCatArr& arrA)
    : ert_RefCounter(), ebs_Object(arrA), vcv_FeatureVectorCreator(arrA) {
  *this = arrA;
}

vcv_FvcCatArr::vcv_FvcCatArr(const ebs_Object& objectA) : vcv_FvcCatArr() { *this = objectA; }

ebs_Object& vcv_FvcCatArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, catArrRow(),
                      "ebs_Object& vcv_FvcCatArr::operator=( const ebs_Object& objectA ) ");
}

vcv_FeatureVectorCreator& vcv_FvcCatArr::operator=(const vcv_FeatureVectorCreator& creatorA) {
  operator=(static_cast<const ebs_Object&>(creatorA));
  return *this;
}

vcv_FvcCatArr& vcv_FvcCatArr::operator=(const vcv_FvcCatArr& arrA) {
  if (this == &arrA) return *this;
  arrE = arrA.arrE;
  vecMapE = arrA.vecMapE;
  return *this;
}

const ebs_ClassId& vcv_FvcCatArr::pid() const { return catArrRow(); }

esm_OutStream& vcv_FvcCatArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kCatArrVersion, true);
  ebs_writeField(outA, "arr =     ", arrE);
  ebs_writeField(outA, "vec map = ", vecMapE);
  return outA;
}

esm_InStream& vcv_FvcCatArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kCatArrVersion, true);
  // The record is read into a copy, so a record that checkConsistency refuses leaves this object
  // as it was.
  vcv_FvcCatArr in(*this);
  ebs_readField(inA, "arr =", in.arrE);
  // A binary record always holds the reference. Text reads it only when the label is present;
  // otherwise in keeps the map copied from this object.
  if (!inA.ascii()) {
    in.vecMapE.read(inA);
  } else if (inA.take("vec map =")) {
    in.vecMapE.read(inA);
  }
  in.checkConsistency();
  *this = in;
  return inA;
}

void vcv_FvcCatArr::checkConsistency() const {
  constexpr const char* kFunction = "void vcv_FvcCatArr::checkConsistency() const";
  vcv_checkCreators(arrE, kFunction);
  if (!vecMapE.empty() && !vecMapE.ptr()->pid().is(vectorMapRowOfEts())) {
    throw ert_Error("%s:\nthe vec map is a '%s', not an %s", kFunction,
                    vecMapE.ptr()->pid().name(), vectorMapRowOfEts().name());
  }
}

float vcv_FvcCatArr::process(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                             ets_FloatVec& vecA) const {
  // Checked on every call, since members can change after reading and vcv_creatorAt would yield
  // null for a foreign one.
  checkConsistency();
  // Empties the concatenation before the members append to it; partE is overwritten by each member
  // in turn.
  catE.size(0, false);
  float sum = 0.0f;
  for (int32 i = 0; i < arrE.size(); ++i) {
    sum += vcv_creatorAt(arrE, i)->process(imageA, graphA, partE);
    catE.add(partE);
  }
  if (vecMapE.empty()) {
    vecA = catE;
  } else {
    vecA = dynamic_cast<const ets_VectorMap&>(*vecMapE.ptr())(catE);
  }
  // The plain mean confidence: members at 0.5 and 1.0 give 0.75, and no members give 0.
  return arrE.size() > 0 ? sum / static_cast<float>(arrE.size()) : 0.0f;
}
