/*
 * Gives erf_Feature and erf_ScanFeature default bodies that raise ert_Error naming the call and
 * the object's class, so a concrete feature overrides only what it supports. erf_ScanFeatureData
 * copies scan data out of any scan feature through those same virtual getters. Lookups from
 * references and arrays go through ebs_objectAs against the feature class row and return null
 * instead of throwing, which lets erf_checkFeatures report the index that failed.
 */
#include "vision/zendrik_legacy/erf/Feature.h"

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/erf/ClassRows.h"

namespace {

// Marked [[noreturn]], which lets the non-void defaults below end without a return statement.
[[noreturn]] void notAvailable(const char* functionA, const ebs_Object& objectA) {
  throw ert_Error("%s:\nFunction is not available in %s", functionA, objectA.pid().name());
}

}  // namespace

const erf_Feature* erf_featureOf(const ebs_ObjectRef& refA) {
  if (refA.empty()) return nullptr;
  // ebs_objectAs matches against the erf_Feature row, so objects of derived feature classes pass
  // as well.
  return ebs_objectAs<erf_Feature>(*refA.ptr(), erf_featureRow());
}

// Stops at the first element that fails; an empty array passes.
void erf_checkFeatures(const ebs_ObjectArr& arrA, const char* functionA) {
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (erf_featureOf(arrA[i]) == nullptr) {
      throw ert_Error("%s:\nelement %i of the feature array holds no erf_Feature", functionA, i);
    }
  }
}

ebs_Object& erf_Feature::operator=(const ebs_Object& objectA) {
  const erf_Feature* source = ebs_objectAs<erf_Feature>(objectA, erf_featureRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& erf_Feature::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), pid());
  }
  // Virtual call: a derived override of operator=(const erf_Feature&) runs here instead of the
  // empty base body.
  return operator=(*source);
}

const ebs_ClassId& erf_Feature::pid() const { return erf_featureRow(); }

erf_Feature& erf_Feature::operator=(const erf_Feature&) { return *this; }

const ege_Cluster2D& erf_Feature::refCluster() const {
  notAvailable("const ege_Cluster2D& erf_Feature::refCluster() const", *this);
}

const ebs_IntArr& erf_Feature::refIdArr() const {
  notAvailable("const ebs_IntArr& erf_Feature::refIdArr() const", *this);
}

int32 erf_Feature::patchWidth() const {
  notAvailable("int32 erf_Feature::patchWidth() const", *this);
}

int32 erf_Feature::patchHeight() const {
  notAvailable("int32 erf_Feature::patchHeight() const", *this);
}

void erf_Feature::paint(eim_FloatImage&) const {
  notAvailable("void erf_Feature::paint( eim_FloatImage& ) const", *this);
}

// Builds its message from pid() directly instead of through notAvailable, so this text ends in a
// newline.
float erf_Feature::activity(const eim_IntImage&, int32, int32, float, uint32) const {
  throw ert_Error("%s:\nFunction is not available in %s\n",
                  "float erf_Feature::activity( const eim_IntImage& imageA, int32 xA, int32 yA, "
                  "float scaleA, uint32 mirrorA ) const",
                  pid().name());
}

float erf_Feature::activity(const eim_IntImage&, float) const {
  throw ert_Error("%s:\nFunction is not available in %s\n",
                  "float erf_Feature::activity( const eim_IntImage& patchA, float scaleA ) const",
                  pid().name());
}

const ebs_ClassId& erf_ScanFeature::pid() const { return erf_scanFeatureRow(); }

erf_ScanFeature& erf_ScanFeature::operator=(const erf_ScanFeature&) { return *this; }

const erf_ScanParam& erf_ScanFeature::preferredScanParam() const {
  notAvailable("const erf_ScanParam& erf_ScanFeature::preferredScanParam() const", *this);
}

void erf_ScanFeature::paint(eim_FloatImage&) const {
  notAvailable("void erf_ScanFeature::paint( eim_FloatImage& imageA ) const", *this);
}

void erf_ScanFeatureData::patchSize(int32 widthA, int32 heightA) {
  widthE = widthA;
  heightE = heightA;
}

// Reads through the virtual getters, so the source may be any erf_ScanFeature; if one getter is
// not provided, ert_Error leaves the fields assigned before it already changed.
void erf_ScanFeatureData::scanData(const erf_ScanFeature& featureA) {
  refClusterE = featureA.refCluster();
  refIdArrE = featureA.refIdArr();
  widthE = featureA.patchWidth();
  heightE = featureA.patchHeight();
  scanParamE = featureA.preferredScanParam();
}

// The patch size and scan parameters stay as they are.
void erf_ScanFeatureData::freeReference() {
  refClusterE.free();
  refIdArrE.size(0, false);
}
