#include "vision/zendrik_legacy/vlf/ChannelArr.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ChannelArrTImpl.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const ebs_ClassId& grayChannelArrRow() { return vlf_classIdArrG[16]; }

constexpr int32 kGrayChannelArrVersion = 100;
constexpr char kGrayChannelArrRead[] = "esm_InStream& vlf_ChannelArr::read( esm_InStream& inA )";

}  // namespace

void vlf_ChannelTypes::missingFeature() {
  throw ert_Error("%s:\nmissing feature", kGrayChannelArrRead);
}

void vlf_ChannelTypes::invalidFeature(const char* classNameA) {
  throw ert_Error("%s:\nincorrect feature (%s)", kGrayChannelArrRead, classNameA);
}

template class vlf_ChannelArrT<vlf_ChannelTypes>;

vlf_ChannelArr::vlf_ChannelArr(const vlf_ChannelArr& arrA)
    : ert_RefCounter(), vlf_ChannelArrT(arrA) {
  *this = arrA;
}

vlf_ChannelArr::vlf_ChannelArr(const ebs_Object& objectA) : vlf_ChannelArr() { *this = objectA; }

ebs_Object& vlf_ChannelArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, grayChannelArrRow(),
                      "ebs_Object& vlf_ChannelArr::operator=( const ebs_Object& objectA ) ");
}

bool vlf_ChannelArr::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(grayChannelArrRow());
}

const ebs_ClassId& vlf_ChannelArr::pid() const { return grayChannelArrRow(); }

vlf_ChannelArr& vlf_ChannelArr::operator=(const vlf_ChannelArr& arrA) {
  assignFeatures(arrA);
  return *this;
}

esm_OutStream& vlf_ChannelArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kGrayChannelArrVersion, true);
  writeFeatures(outA);
  return outA;
}

esm_InStream& vlf_ChannelArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kGrayChannelArrVersion, true);
  readFeatures(inA);
  return inA;
}
