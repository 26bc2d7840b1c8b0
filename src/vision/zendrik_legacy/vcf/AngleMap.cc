#include "vision/zendrik_legacy/vcf/AngleMap.h"

#include "vision/zendrik_legacy/vcf/ClassRegistry.h"

namespace {

const ebs_ClassId& colorAngleMapRow() { return vcf_classIdArrG[14]; }

}  // namespace

vcf_AngleMap::vcf_AngleMap(const ebs_FloatArr& srcArrA, const ebs_FloatArr& dstArrA)
    : vlf_AngleAnchors(srcArrA, dstArrA,
                       "vcf_AngleMap::vcf_AngleMap( const ebs_FloatArr& srcArrA, const "
                       "ebs_FloatArr& dstArrA )") {}

vcf_AngleMap::vcf_AngleMap(const vcf_AngleMap& mapA)
    : ert_RefCounter(), ebs_Object(mapA), vlf_AngleAnchors(mapA) {}

vcf_AngleMap::vcf_AngleMap(const ebs_Object& objectA) : vcf_AngleMap() { *this = objectA; }

ebs_Object& vcf_AngleMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorAngleMapRow(),
                      "ebs_Object& vcf_AngleMap::operator=( const ebs_Object& objectA ) ");
}

bool vcf_AngleMap::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(colorAngleMapRow());
}

const ebs_ClassId& vcf_AngleMap::pid() const { return colorAngleMapRow(); }

vcf_AngleMap& vcf_AngleMap::operator=(const vcf_AngleMap& mapA) {
  vlf_AngleAnchors::operator=(mapA);
  return *this;
}

esm_OutStream& vcf_AngleMap::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  writeAnchors(outA, pid());
  return outA;
}

esm_InStream& vcf_AngleMap::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  readAnchors(inA, pid(), "esm_InStream& vcf_AngleMap::read( esm_InStream& inA )");
  return inA;
}
