/*
 * Supplies the behaviour every gray cascade feature inherits: class identity, assignment from a
 * generic object that reaches the derived class's typed assignment, and the scan stride derived
 * from specs(). Every other operation defaults to raising ert_Error with the operation's signature
 * and the object's class name unless a derived class overrides it. The evaluation overloads
 * without an opinion, or with an inverse deviation, all end in the pure virtual evaluate with an
 * opinion, which is the one a derived class must implement.
 */
#include "vision/zendrik_legacy/vlf/Feature.h"

#include <algorithm>
#include <cmath>

#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

namespace {

// Both helpers throw; they differ only in the capital letter of "function", so which helper an
// operation uses fixes its message text.
[[noreturn]] void notAvailable(const char* functionA, const vlf_Feature& featureA) {
  throw ert_Error("%s:\nfunction is not available in %s", functionA, featureA.pid().name());
}

[[noreturn]] void notAvailableCapital(const char* functionA, const vlf_Feature& featureA) {
  throw ert_Error("%s:\nFunction is not available in %s", functionA, featureA.pid().name());
}

}  // namespace

// An empty reference yields null before its pointer is touched; otherwise the held object is
// converted through the feature class id and handed back non-const.
vlf_Feature* vlf_featureOf(const ebs_ObjectRef& refA) {
  if (refA.empty()) return nullptr;
  return const_cast<vlf_Feature*>(ebs_objectAs<vlf_Feature>(*refA.ptr(), vlf_featureRow()));
}

ebs_Object& vlf_Feature::operator=(const ebs_Object& objectA) {
  const vlf_Feature* source = ebs_objectAs<vlf_Feature>(objectA, vlf_featureRow());
  if (source == nullptr) {
    ebs_refuseConversion("ebs_Object& vlf_Feature::operator=( const ebs_Object& objectA ) ",
                         objectA.pid(), vlf_featureRow());
  }
  // The typed operator= is virtual, so this runs the target's own class assignment rather than the
  // empty one of this interface.
  return operator=(*source);
}

bool vlf_Feature::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(vlf_featureRow());
}

const ebs_ClassId& vlf_Feature::pid() const { return vlf_featureRow(); }

vlf_Feature& vlf_Feature::operator=(const vlf_Feature&) { return *this; }

// Example: trans dev 0.5 gives floor(1.0) = 1 and 0.74 gives floor(1.48) = 1, while an infinite
// trans dev clamps to the int32 maximum. Since specs() raises in this class, stride works only
// where a derived class provides specs.
int32 vlf_Feature::stride() const {
  // Saturated to the int32 range (0 for a trans dev that is not a number).
  const double stride = std::floor(2.0 * static_cast<double>(specs().transDevE));
  if (std::isnan(stride)) return 0;
  return static_cast<int32>(std::max(-2147483648.0, std::min(stride, 2147483647.0)));
}

int32 vlf_Feature::atoms() const { notAvailable("int32 vlf_Feature::atoms() const", *this); }

int32 vlf_Feature::stages() const { notAvailable("int32 vlf_Feature::stages() const", *this); }

int32 vlf_Feature::activeStages() const {
  notAvailable("int32 vlf_Feature::activeStages() const", *this);
}

float vlf_Feature::fpr(int32) const {
  notAvailable("float vlf_Feature::fpr( int32 stagesA ) const", *this);
}

const vlf_Specs& vlf_Feature::specs() const {
  notAvailable("const vlf_Specs& vlf_Feature::specs() const", *this);
}

int32 vlf_Feature::patchWidth() const {
  notAvailableCapital("virtual int32 vlf_Feature::patchWidth() const", *this);
}

int32 vlf_Feature::patchHeight() const {
  notAvailableCapital("virtual int32 vlf_Feature::patchHeight() const", *this);
}

void vlf_Feature::specs(const vlf_Specs&) {
  throw ert_Error("%s:\ncannot set specs in %s",
                  "void vlf_Feature::specs( const vlf_Specs& specsA ) const", pid().name());
}

void vlf_Feature::activeStages(int32) {
  notAvailableCapital("void vlf_Feature::activeStages( int32 stagesA )", *this);
}

void vlf_Feature::resetActiveStages() {
  notAvailableCapital("void vlf_Feature::resetActiveStages()", *this);
}

void vlf_Feature::checkIntegrity() const {
  notAvailableCapital("void vlf_Feature::checkIntegrity() const", *this);
}

// A default-constructed opinion carries the running values and is discarded after the call, so
// only the status survives.
int32 vlf_Feature::evaluate(const vlf_Patch& patchA) const {
  vlf_Opinion opinion;
  return evaluate(patchA, opinion);
}

// Both inverse-deviation overloads drop the value, so a derived class that wants it must override
// them.
int32 vlf_Feature::evaluate(const vlf_Patch& patchA, float) const { return evaluate(patchA); }

int32 vlf_Feature::evaluate(const vlf_Patch& patchA, float, vlf_Opinion& opinionA) const {
  return evaluate(patchA, opinionA);
}
