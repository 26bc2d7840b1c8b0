#include "vision/zendrik_legacy/vcf/ChannelArr.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ChannelArrTImpl.h"

namespace {

const ebs_ClassId& colorChannelArrRow() { return vcf_classIdArrG[13]; }

constexpr int32 kColorChannelArrVersion = 100;
constexpr char kColorChannelArrRead[] = "esm_InStream& vcf_ChannelArr::read( esm_InStream& inA )";

}  // namespace

void vcf_ChannelTypes::missingFeature() {
  throw ert_Error("%s:\nmissing feature", kColorChannelArrRead);
}

void vcf_ChannelTypes::invalidFeature(const char* classNameA) {
  throw ert_Error("%s:\ninvalid feature (%s); must inherit vcf_Feature", kColorChannelArrRead,
                  classNameA);
}

template class vlf_ChannelArrT<vcf_ChannelTypes>;

vcf_ChannelArr::vcf_ChannelArr(const vcf_ChannelArr& arrA)
    : ert_RefCounter(), vlf_ChannelArrT(arrA) {
  *this = arrA;
}

vcf_ChannelArr::vcf_ChannelArr(const ebs_Object& objectA) : vcf_ChannelArr() { *this = objectA; }

ebs_Object& vcf_ChannelArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorChannelArrRow(),
                      "ebs_Object& vcf_ChannelArr::operator=( const ebs_Object& objectA ) ");
}

bool vcf_ChannelArr::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(colorChannelArrRow());
}

const ebs_ClassId& vcf_ChannelArr::pid() const { return colorChannelArrRow(); }

vcf_ChannelArr& vcf_ChannelArr::operator=(const vcf_ChannelArr& arrA) {
  assignFeatures(arrA);
  return *this;
}

esm_OutStream& vcf_ChannelArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kColorChannelArrVersion, true);
  writeFeatures(outA);
  return outA;
}

esm_InStream& vcf_ChannelArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kColorChannelArrVersion, true);
  readFeatures(inA);
  return inA;
}
