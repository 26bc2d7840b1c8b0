/*
 * Implements the class-level behaviour shared by the abstract map, operator and relation
 * interfaces, plus the name conversions of ets_AltType. Each interface's pid() returns a fixed
 * entry of ets_classIdArrG, and its object assignment and family test check against that same
 * entry, so subclasses still pass through ebs_ClassId::is. The one-argument map forms build a
 * default result and defer to the pure two-argument form, so a concrete class implements only that
 * one. ets_string and ets_altType both search kAltTypeNames, and the stream operators use them for
 * text records.
 */
#include "vision/zendrik_legacy/ets/VectorMap.h"

#include "vision/zendrik_legacy/ebs/EnumNames.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

namespace {

// Whether objectA's class is rowA or derives from it.
bool ofFamily(const ebs_Object& objectA, const ebs_ClassId& rowA) { return objectA.pid().is(rowA); }

// Pairs each ets_AltType value with its enumerator's spelling. ets_string searches it by value and
// ets_altType by name, so a new enumerator needs an entry here or both directions raise ert_Error
// for it.
const ebs_EnumName kAltTypeNames[] = {
    {1, "ets_IDENTITY"}, {2, "ets_TRANS"},        {3, "ets_TRANS_SCALE"},
    {4, "ets_RIGID"},    {5, "ets_LINEAR"},       {6, "ets_TRANS_SCALE_XYZ"},
    {7, "ets_RIGID_MIRROR"}, {8, "ets_RIGID_L2"}, {9, "ets_RIGID_MIRROR_L2"}};

}  // namespace

// ---------------------------------------------------------------------------
// ets_VectorMap

ebs_Object& ets_VectorMap::operator=(const ebs_Object& objectA) {
  // Passes the family check and the typed copy to ebs_assignAs with this interface's class entry.
  // The text is the method signature, the same kind of text ets_VectorMap3D passes to
  // ebs_refuseConversion.
  return ebs_assignAs<ets_VectorMap>(
      *this, objectA, ets_classIdArrG[0x23],
      "ebs_Object& ets_VectorMap::operator=( const ebs_Object& objectA ) ");
}

bool ets_VectorMap::operator==(const ebs_Object& objectA) const {
  // Looks only at objectA's class, never at *this or at any data, so two different concrete vector
  // maps compare equal here.
  return ofFamily(objectA, ets_classIdArrG[0x23]);
}

const ebs_ClassId& ets_VectorMap::pid() const { return ets_classIdArrG[0x23]; }

ets_VectorMap& ets_VectorMap::operator=(const ets_VectorMap&) { return *this; }

// A default-constructed vector is filled by the pure two-argument map, so the result's size is
// whatever that override gives it.
ets_FloatVec ets_VectorMap::map(const ets_FloatVec& inA) const {
  ets_FloatVec result;
  map(inA, result);
  return result;
}

// Calls the virtual one-argument map, so an override of that form also changes this operator.
ets_FloatVec ets_VectorMap::operator()(const ets_FloatVec& inA) const { return map(inA); }

// ---------------------------------------------------------------------------
// ets_VectorMap2D

ebs_Object& ets_VectorMap2D::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<ets_VectorMap2D>(
      *this, objectA, ets_classIdArrG[0x21],
      "ebs_Object& ets_VectorMap2D::operator=( const ebs_Object& objectA )");
}

bool ets_VectorMap2D::operator==(const ebs_Object& objectA) const {
  // Because pid() is virtual, this compares the exact concrete classes of both sides, unlike the
  // family test used by ets_VectorMap.
  return objectA.pid().id() == pid().id();
}

const ebs_ClassId& ets_VectorMap2D::pid() const { return ets_classIdArrG[0x21]; }

// The record is only the base object's, since the interface adds no fields.
esm_OutStream& ets_VectorMap2D::write(esm_OutStream& outA) const { return ebs_Object::write(outA); }

esm_InStream& ets_VectorMap2D::read(esm_InStream& inA) { return ebs_Object::read(inA); }

ets_VectorMap2D& ets_VectorMap2D::operator=(const ets_VectorMap2D&) { return *this; }

// Gives the same result as the virtual one-argument map, so it follows any override of that form.
ets_Float2DVec ets_VectorMap2D::operator*(const ets_Float2DVec& inA) const { return map(inA); }

ets_Float2DVec ets_VectorMap2D::map(const ets_Float2DVec& inA) const {
  ets_Float2DVec result;
  map(inA, result);
  return result;
}

ets_Float2DVec ets_VectorMap2D::operator()(const ets_Float2DVec& inA) const { return map(inA); }

// ---------------------------------------------------------------------------
// ets_VectorMap3D

ebs_Object& ets_VectorMap3D::operator=(const ebs_Object& objectA) {
  if (!ofFamily(objectA, ets_classIdArrG[0x22])) {
    ebs_refuseConversion("ebs_Object& ets_VectorMap3D::operator=( const ebs_Object& objectA )",
                         objectA.pid(), pid());
  }
  return *this;
}

bool ets_VectorMap3D::operator==(const ebs_Object& objectA) const {
  return objectA.pid().id() == pid().id();
}

const ebs_ClassId& ets_VectorMap3D::pid() const { return ets_classIdArrG[0x22]; }

esm_OutStream& ets_VectorMap3D::write(esm_OutStream& outA) const { return ebs_Object::write(outA); }

esm_InStream& ets_VectorMap3D::read(esm_InStream& inA) { return ebs_Object::read(inA); }

// operator* and operator() each call the virtual one-argument map rather than each other, so
// overriding map(inA) changes all three.
ets_Float3DVec ets_VectorMap3D::operator*(const ets_Float3DVec& inA) const { return map(inA); }

ets_Float3DVec ets_VectorMap3D::operator()(const ets_Float3DVec& inA) const { return map(inA); }

ets_Float3DVec ets_VectorMap3D::map(const ets_Float3DVec& inA) const {
  ets_Float3DVec result;
  map(inA, result);
  return result;
}

// ---------------------------------------------------------------------------
// Scalar maps, operators and relations

ebs_Object& ets_ScalarMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<ets_ScalarMap>(
      *this, objectA, ets_classIdArrG[0x2D],
      "ebs_Object& ets_ScalarMap::operator=( const ebs_Object& objectA ) ");
}

bool ets_ScalarMap::operator==(const ebs_Object& objectA) const {
  return ofFamily(objectA, ets_classIdArrG[0x2D]);
}

const ebs_ClassId& ets_ScalarMap::pid() const { return ets_classIdArrG[0x2D]; }

ets_ScalarMap& ets_ScalarMap::operator=(const ets_ScalarMap&) { return *this; }

ebs_Object& ets_ScalarOperator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<ets_ScalarOperator>(
      *this, objectA, ets_classIdArrG[0x31],
      "ebs_Object& ets_ScalarOperator::operator=( const ebs_Object& objectA ) ");
}

bool ets_ScalarOperator::operator==(const ebs_Object& objectA) const {
  return ofFamily(objectA, ets_classIdArrG[0x31]);
}

const ebs_ClassId& ets_ScalarOperator::pid() const { return ets_classIdArrG[0x31]; }

ets_ScalarOperator& ets_ScalarOperator::operator=(const ets_ScalarOperator&) { return *this; }

ebs_Object& ets_FlagOperator::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<ets_FlagOperator>(
      *this, objectA, ets_classIdArrG[0x32],
      "ebs_Object& ets_FlagOperator::operator=( const ebs_Object& objectA ) ");
}

bool ets_FlagOperator::operator==(const ebs_Object& objectA) const {
  return ofFamily(objectA, ets_classIdArrG[0x32]);
}

const ebs_ClassId& ets_FlagOperator::pid() const { return ets_classIdArrG[0x32]; }

ets_FlagOperator& ets_FlagOperator::operator=(const ets_FlagOperator&) { return *this; }

ebs_Object& ets_ScalarRelation::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<ets_ScalarRelation>(
      *this, objectA, ets_classIdArrG[0x29],
      "ebs_Object& ets_ScalarRelation::operator=( const ebs_Object& objectA ) ");
}

bool ets_ScalarRelation::operator==(const ebs_Object& objectA) const {
  return ofFamily(objectA, ets_classIdArrG[0x29]);
}

const ebs_ClassId& ets_ScalarRelation::pid() const { return ets_classIdArrG[0x29]; }

ets_ScalarRelation& ets_ScalarRelation::operator=(const ets_ScalarRelation&) { return *this; }

bool ets_ScalarRelation::linear() const { return false; }

// Passes aA as both arguments: for a kernel k it returns k(aA, aA). A subclass can override this
// form alone.
float ets_ScalarRelation::relation(const ets_FloatVec& aA) const { return relation(aA, aA); }

ebs_Object& ets_VectorRelation::operator=(const ebs_Object& objectA) {
  return ebs_assignAs<ets_VectorRelation>(
      *this, objectA, ets_classIdArrG[0x2E],
      "ebs_Object& ets_VectorRelation::operator=( const ebs_Object& objectA ) ");
}

bool ets_VectorRelation::operator==(const ebs_Object& objectA) const {
  return ofFamily(objectA, ets_classIdArrG[0x2E]);
}

const ebs_ClassId& ets_VectorRelation::pid() const { return ets_classIdArrG[0x2E]; }

ets_VectorRelation& ets_VectorRelation::operator=(const ets_VectorRelation&) { return *this; }

// Forwards aA as both operands, and outA is filled by the pure three-argument form.
void ets_VectorRelation::relation(const ets_FloatVec& aA, ets_FloatVec& outA) const {
  relation(aA, aA, outA);
}

// ---------------------------------------------------------------------------
// ets_AltType

ebs_String ets_string(ets_AltType altTypeA) {
  // ebs_enumName gives nullptr when no entry has this value. For example, 4 yields "ets_RIGID",
  // while 0 or 10 cast to ets_AltType reach the throw.
  const char* name = ebs_enumName(kAltTypeNames, altTypeA);
  if (name == nullptr) {
    throw ert_Error("ebs_String ets_string( ets_AltType altTypeA ): invalid type number '%i'",
                    static_cast<int32>(altTypeA));
  }
  return ebs_String(name);
}

ets_AltType ets_altType(ebs_String stringA) {
  int32 value = 0;
  // On a match such as "ets_LINEAR", value becomes 5 and is cast back. Otherwise the throw below
  // runs.
  if (ebs_enumValue(kAltTypeNames, stringA.cStr(), value)) return static_cast<ets_AltType>(value);
  throw ert_Error("ets_AltType ets_altType( ebs_String stringA ): invalid string '%s'",
                  stringA.cStr());
}

esm_OutStream& operator<<(esm_OutStream& outA, ets_AltType altTypeA) {
  // Writes the name unquoted, for example ets_RIGID_L2, and an invalid value throws before
  // anything is written.
  outA.write(ets_string(altTypeA).cStr());
  return outA;
}

esm_InStream& operator>>(esm_InStream& inA, ets_AltType& altTypeA) {
  ebs_String word;
  // One word is enough because no name in the table contains a blank. An unknown word throws
  // before altTypeA is assigned, so it keeps its old value.
  word.readWord(inA);
  altTypeA = ets_altType(word);
  return inA;
}
