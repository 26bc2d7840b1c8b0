/*
 * Holds the out-of-line members of the four boxed number classes: conversions from a float box,
 * assignment from any ebs_Object, equality, class identity and stream form. Each class's pid()
 * returns a row of ebs_classIdArrG, and assignment passes that same row to ebs_assignAs or
 * ebs_objectAs as the class a source must have, so the two indices must stay in step. write and
 * read both go through ebs_writeBoxed and ebs_readBoxed, which put the base class header before
 * the value, so what one writes the other reads back in the same order.
 */
#include "vision/zendrik_legacy/ebs/NumberObj.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/FloatConv.h"

// ---------------------------------------------------------------------------
// ebs_IntObj

ebs_IntObj::ebs_IntObj(const ebs_FloatObj& objA) : valueE(ebs_truncToInt32(objA.value())) {}

ebs_IntObj& ebs_IntObj::operator=(const ebs_FloatObj& objA) {
  valueE = ebs_truncToInt32(objA.value());
  return *this;
}

ebs_Object& ebs_IntObj::operator=(const ebs_Object& objectA) {
  // Only a source whose class is row 26 or derives from it is copied; an ebs_FloatObj passed as an
  // ebs_Object is refused, although the typed operator= takes one.
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[26],
                      "ebs_Object& ebs_IntObj::operator=( const ebs_Object& objectA )");
}

bool ebs_IntObj::operator==(const ebs_Object& objectA) const {
  // Class ids must be identical, so ebs_IntObj(5) is not equal to ebs_Int64Obj(5) or
  // ebs_FloatObj(5).
  return ebs_sameBoxed(*this, objectA);
}

const ebs_ClassId& ebs_IntObj::pid() const { return ebs_classIdArrG[26]; }

esm_OutStream& ebs_IntObj::write(esm_OutStream& outA) const {
  // The true asks for one blank after the value in text streams, which separates it from whatever
  // is written next.
  return ebs_writeBoxed(*this, outA, valueE, true);
}

esm_InStream& ebs_IntObj::read(esm_InStream& inA) { return ebs_readBoxed(*this, inA, valueE); }

// ---------------------------------------------------------------------------
// ebs_Int64Obj

ebs_Int64Obj::ebs_Int64Obj(const ebs_FloatObj& objA) : valueE(ebs_truncToInt64(objA.value())) {}

ebs_Int64Obj& ebs_Int64Obj::operator=(const ebs_IntObj& objA) {
  // An int32 widens to int64 without loss, so -7 stays -7.
  valueE = objA.value();
  return *this;
}

ebs_Int64Obj& ebs_Int64Obj::operator=(const ebs_FloatObj& objA) {
  valueE = ebs_truncToInt64(objA.value());
  return *this;
}

ebs_Object& ebs_Int64Obj::operator=(const ebs_Object& objectA) {
  // Sources are tried from the class's own row to the float row, and each match returns at once,
  // so only a source matching none of the three reaches the refusal.
  if (const ebs_Int64Obj* source = ebs_objectAs<ebs_Int64Obj>(objectA, ebs_classIdArrG[37])) {
    return *this = *source;
  }
  if (const ebs_IntObj* source = ebs_objectAs<ebs_IntObj>(objectA, ebs_classIdArrG[26])) {
    return *this = *source;
  }
  // A float source goes through ebs_truncToInt64, the same conversion the float constructor uses.
  if (const ebs_FloatObj* source = ebs_objectAs<ebs_FloatObj>(objectA, ebs_classIdArrG[25])) {
    return *this = *source;
  }
  // ebs_refuseConversion is noreturn and throws, so no return statement is needed after it.
  ebs_refuseConversion("ebs_Object& ebs_Int64Obj::operator=( const ebs_Object& objectA )",
                       objectA.pid(), pid());
}

bool ebs_Int64Obj::operator==(const ebs_Object& objectA) const {
  return ebs_sameBoxed(*this, objectA);
}

const ebs_ClassId& ebs_Int64Obj::pid() const { return ebs_classIdArrG[37]; }

esm_OutStream& ebs_Int64Obj::write(esm_OutStream& outA) const {
  return ebs_writeBoxed(*this, outA, valueE, true);
}

esm_InStream& ebs_Int64Obj::read(esm_InStream& inA) { return ebs_readBoxed(*this, inA, valueE); }

// ---------------------------------------------------------------------------
// ebs_FloatObj

ebs_Object& ebs_FloatObj::operator=(const ebs_Object& objectA) {
  // Only float sources are taken here; an int box must use the typed operator=(const ebs_IntObj&).
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[25],
                      "ebs_Object& ebs_FloatObj::operator=( const ebs_Object& objectA )");
}

bool ebs_FloatObj::operator==(const ebs_Object& objectA) const {
  return ebs_sameBoxed(*this, objectA);
}

const ebs_ClassId& ebs_FloatObj::pid() const { return ebs_classIdArrG[25]; }

esm_OutStream& ebs_FloatObj::write(esm_OutStream& outA) const {
  return ebs_writeBoxed(*this, outA, valueE, true);
}

esm_InStream& ebs_FloatObj::read(esm_InStream& inA) { return ebs_readBoxed(*this, inA, valueE); }

// ---------------------------------------------------------------------------
// ebs_DoubleObj

ebs_Object& ebs_DoubleObj::operator=(const ebs_Object& objectA) {
  // Only double sources are taken; an ebs_IntObj seen as an ebs_Object is refused, although the
  // typed overload accepts it.
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[31],
                      "ebs_Object& ebs_DoubleObj::operator=( const ebs_Object& objectA )");
}

bool ebs_DoubleObj::operator==(const ebs_Object& objectA) const {
  return ebs_sameBoxed(*this, objectA);
}

const ebs_ClassId& ebs_DoubleObj::pid() const { return ebs_classIdArrG[31]; }

esm_OutStream& ebs_DoubleObj::write(esm_OutStream& outA) const {
  return ebs_writeBoxed(*this, outA, valueE, true);
}

esm_InStream& ebs_DoubleObj::read(esm_InStream& inA) { return ebs_readBoxed(*this, inA, valueE); }
