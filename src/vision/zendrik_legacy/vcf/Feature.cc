/*
 * Gives the colour feature interface its identity, the vcf_Feature row of vcf_classIdArrG, and
 * supplies the default bodies that derived features inherit. Assignment from a plain ebs_Object
 * converts the source to vcf_Feature and then calls the virtual typed assignment, so the target's
 * class decides what is copied. Queries with no base implementation raise ert_Error naming the
 * function and the object's actual class. The evaluate overloads all reduce to the pure evaluate
 * with an opinion. Because the base specs() raises, the base stride() only works in a class that
 * overrides specs().
 */
#include "vision/zendrik_legacy/vcf/Feature.h"

#include <cmath>

#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vcf/Opinion.h"
#include "vision/zendrik_legacy/vcf/Specs.h"

namespace {

const ebs_ClassId& colorFeatureRow() { return vcf_classIdArrG[6]; }

// The two helpers differ only in the capital letter of the message. pid() is virtual, so the name
// printed is the derived class's.
[[noreturn]] void colorNotAvailable(const char* functionA, const vcf_Feature& featureA) {
  throw ert_Error("%s:\nfunction is not available in %s", functionA, featureA.pid().name());
}

[[noreturn]] void colorNotAvailableCapital(const char* functionA, const vcf_Feature& featureA) {
  throw ert_Error("%s:\nFunction is not available in %s", functionA, featureA.pid().name());
}

}  // namespace

vcf_Feature* vcf_featureOf(const ebs_ObjectRef& refA) {
  if (refA.empty()) return nullptr;
  // ebs_objectAs yields a const pointer; the const_cast lets callers change the feature through
  // the pointer returned.
  return const_cast<vcf_Feature*>(ebs_objectAs<vcf_Feature>(*refA.ptr(), colorFeatureRow()));
}

ebs_Object& vcf_Feature::operator=(const ebs_Object& objectA) {
  const vcf_Feature* source = ebs_objectAs<vcf_Feature>(objectA, colorFeatureRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& vcf_Feature::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), colorFeatureRow());
  }
  // The typed operator= is virtual, so the derived class's own assignment runs.
  return operator=(*source);
}

bool vcf_Feature::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(colorFeatureRow());
}

const ebs_ClassId& vcf_Feature::pid() const { return colorFeatureRow(); }

vcf_Feature& vcf_Feature::operator=(const vcf_Feature&) { return *this; }

int32 vcf_Feature::stride() const {
  // For example, trans dev 1.5 gives floor(3.0) = 3.
  return static_cast<int32>(std::floor(2.0 * static_cast<double>(specs().transDevE)));
}

int32 vcf_Feature::atoms() const {
  colorNotAvailable("int32 vcf_Feature::atoms() const", *this);
}

int32 vcf_Feature::stages() const {
  colorNotAvailable("int32 vcf_Feature::stages() const", *this);
}

int32 vcf_Feature::activeStages() const {
  colorNotAvailable("int32 vcf_Feature::activeStages() const", *this);
}

float vcf_Feature::fpr(int32) const {
  colorNotAvailable("float vcf_Feature::fpr( int32 stagesA ) const", *this);
}

const vcf_Specs& vcf_Feature::specs() const {
  colorNotAvailable("const vcf_Specs& vcf_Feature::specs() const", *this);
}

void vcf_Feature::specs(const vcf_Specs&) {
  throw ert_Error("%s:\ncannot set specs in %s",
                  "void vcf_Feature::specs( const vcf_Specs& specsA ) const", pid().name());
}

void vcf_Feature::activeStages(int32) {
  colorNotAvailableCapital("void vcf_Feature::activeStages( int32 stagesA )", *this);
}

void vcf_Feature::resetActiveStages() {
  colorNotAvailableCapital("void vcf_Feature::resetActiveStages()", *this);
}

void vcf_Feature::checkIntegrity() const {
  colorNotAvailableCapital("void vcf_Feature::checkIntegrity() const", *this);
}

int32 vcf_Feature::evaluate(const vcf_Patch& patchA) const {
  // Each call uses a fresh opinion, so nothing from earlier evaluations carries over and the
  // bookkeeping is discarded.
  vcf_Opinion opinion;
  return evaluate(patchA, opinion);
}

// The inverse deviation is dropped in this overload and the next one.
int32 vcf_Feature::evaluate(const vcf_Patch& patchA, float) const { return evaluate(patchA); }

int32 vcf_Feature::evaluate(const vcf_Patch& patchA, float, vcf_Opinion& opinionA) const {
  return evaluate(patchA, opinionA);
}
