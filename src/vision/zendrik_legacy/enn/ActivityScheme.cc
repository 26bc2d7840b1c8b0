/*
 * Holds five training-pattern settings as a serialisable object that can be copied, converted from
 * any ebs_Object, compared field by field and written as a text or binary record. Assignment
 * between two schemes copies the five fields directly. Conversion and comparison first check the
 * other object's class against the enn_ActivityScheme row. write and read handle the base part,
 * then a version, then the fields in one fixed order, so that order must stay the same in both.
 */
#include "vision/zendrik_legacy/enn/ActivityScheme.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/enn/ClassRows.h"

namespace {

// The version that write stamps into every record and read checks on the way in.
constexpr int32 kActivitySchemeVersion = 100;

}  // namespace

enn_ActivityScheme::enn_ActivityScheme(const enn_ActivityScheme& schemeA)
    : ert_RefCounter(), ebs_Object(schemeA) {
  // The fields are zeroed first and then overwritten by the assignment, so the copy ends up equal
  // to the source in all five fields.
  rawInit();
  *this = schemeA;
}

// Delegating to the default constructor zeroes the fields before the conversion. If objectA is of
// another class, ebs_assignAs fails and the constructor fails with it.
enn_ActivityScheme::enn_ActivityScheme(const ebs_Object& objectA) : enn_ActivityScheme() {
  *this = objectA;
}

void enn_ActivityScheme::rawInit() {
  posDistanceE = 0.0f;
  negDistanceE = 0.0f;
  patternTypeE = 0;
  positionsE = 0;
  borderDistanceE = 0.0f;
}

enn_ActivityScheme& enn_ActivityScheme::operator=(const enn_ActivityScheme& schemeA) {
  posDistanceE = schemeA.posDistanceE;
  negDistanceE = schemeA.negDistanceE;
  patternTypeE = schemeA.patternTypeE;
  positionsE = schemeA.positionsE;
  borderDistanceE = schemeA.borderDistanceE;
  return *this;
}

ebs_Object& enn_ActivityScheme::operator=(const ebs_Object& objectA) {
  // ebs_assignAs takes this class or a class derived from it and refuses any other class; the
  // error carries the function name given here.
  return ebs_assignAs(*this, objectA, activitySchemeRow(),
                      "ebs_Object& enn_ActivityScheme::operator=( const ebs_Object& objectA ) ");
}

bool enn_ActivityScheme::operator==(const ebs_Object& objectA) const {
  // A null result means objectA is of another class, and that makes the comparison false before
  // any field is read.
  const enn_ActivityScheme* other = ebs_objectAs<enn_ActivityScheme>(objectA, activitySchemeRow());
  return other != nullptr && posDistanceE == other->posDistanceE &&
         negDistanceE == other->negDistanceE && patternTypeE == other->patternTypeE &&
         positionsE == other->positionsE && borderDistanceE == other->borderDistanceE;
}

const ebs_ClassId& enn_ActivityScheme::pid() const { return activitySchemeRow(); }

esm_OutStream& enn_ActivityScheme::write(esm_OutStream& outA) const {
  // The base part is written before the version, and read consumes it in the same order.
  ebs_Object::write(outA);
  ebs_version(outA, activitySchemeRow(), kActivitySchemeVersion, false);
  // The trailing spaces only line up the values in text records; read names the same keys without
  // them.
  ebs_writeField(outA, "pos distance =    ", posDistanceE);
  ebs_writeField(outA, "neg distance =    ", negDistanceE);
  ebs_writeField(outA, "pattern type =    ", patternTypeE);
  ebs_writeField(outA, "positions =        ", positionsE);
  ebs_writeField(outA, "border distance = ", borderDistanceE);
  return outA;
}

esm_InStream& enn_ActivityScheme::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, activitySchemeRow(), kActivitySchemeVersion, false);
  ebs_readField(inA, "pos distance =", posDistanceE);
  ebs_readField(inA, "neg distance =", negDistanceE);
  ebs_readField(inA, "pattern type =", patternTypeE);
  ebs_readField(inA, "positions =", positionsE);
  ebs_readField(inA, "border distance =", borderDistanceE);
  return inA;
}
