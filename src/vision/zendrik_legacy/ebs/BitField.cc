/*
 * Implements the flag word, the boolean array and the boxed boolean declared in BitField.h.
 * ebs_BitField works directly on its uint32 and streams it as a single hex word. The other two
 * classes hand filling, appending and equality to the ArrTemplates helpers. Their assignment from
 * ebs_Object goes through ebs_assignAs with entries 2 and 29 of ebs_classIdArrG, the same rows
 * their pid() returns. Stream writes put the ebs_Object header before the data and reads consume
 * them in that order, while writeData and readData handle the data alone.
 */
#include "vision/zendrik_legacy/ebs/BitField.h"

#include "vision/zendrik_legacy/ebs/ArrTemplates.h"
#include "vision/zendrik_legacy/ebs/ClassRegistry.h"
#include "vision/zendrik_legacy/ebs/NumberObj.h"
#include "vision/zendrik_legacy/esm/ArrayForm.h"
#include "vision/zendrik_legacy/esm/OutStreamRef.h"

// ---------------------------------------------------------------------------
// ebs_BitField

int32 ebs_BitField::msp() const {
  // Scans from the top bit down, so 0x14 gives 4 and an empty word falls through to -1.
  for (int32 i = 31; i >= 0; --i) {
    if (bit(i)) return i;
  }
  return -1;
}

int32 ebs_BitField::lsp() const {
  // Scans from bit 0 up, so 0x14 gives 2 and an empty word gives 32.
  for (int32 i = 0; i < 32; ++i) {
    if (bit(i)) return i;
  }
  return 32;
}

// The index is masked to 0 to 31, so setBit(33, true) sets bit 1.
void ebs_BitField::setBit(int32 indexA, bool valueA) { set(uint32(1) << (indexA & 31), valueA); }

ebs_BitField& ebs_BitField::set(uint32 maskA, bool valueA) {
  // Setting ORs the mask in; clearing ANDs with its complement, so bits outside the mask never
  // change.
  bitsE = valueA ? bitsE | maskA : bitsE & ~maskA;
  return *this;
}

esm_OutStream& ebs_BitField::write(esm_OutStream& outA) const {
  outA.writeHex(bitsE);
  return outA;
}

esm_InStream& ebs_BitField::read(esm_InStream& inA) {
  inA.read(bitsE);
  return inA;
}

void ebs_BitField::write(const char* fileA, esm_IOType ioTypeA) const {
  ebs_writeValueFile(*this, fileA, ioTypeA);
}

void ebs_BitField::read(const char* fileA) { ebs_readValueFile(*this, fileA); }

// ---------------------------------------------------------------------------
// ebs_BoolArr

ebs_BoolArr::ebs_BoolArr(const ebs_BoolArr& arrA)
    : ert_RefCounter(), ert_TmplArr<bool>(arrA), ebs_Object(arrA) {}
// Built through operator=(const ebs_Object&), so construction accepts exactly what that assignment
// accepts.
ebs_BoolArr::ebs_BoolArr(const ebs_Object& objectA) { *this = objectA; }

ebs_BoolArr& ebs_BoolArr::operator=(const ebs_BoolArr& arrA) {
  // Only the element array is copied; the ebs_Object base part of this object stays as it was.
  ert_TmplArr<bool>::operator=(arrA);
  return *this;
}

ebs_Object& ebs_BoolArr::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[2],
                      "ebs_Object& ebs_BoolArr::operator=( const ebs_Object& objectA ) ");
}

bool ebs_BoolArr::operator==(const ebs_BoolArr& arrA) const { return ebs_equalArr(*this, arrA); }

const ebs_ClassId& ebs_BoolArr::pid() const { return ebs_classIdArrG[2]; }

esm_OutStream& ebs_BoolArr::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  return writeData(outA);
}

esm_InStream& ebs_BoolArr::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  return readData(inA);
}

esm_OutStream& ebs_BoolArr::writeData(esm_OutStream& outA) const {
  esm_writeArr(outA, *this);
  return outA;
}

esm_InStream& ebs_BoolArr::readData(esm_InStream& inA) {
  esm_readArr<bool>(inA, *this, true);
  return inA;
}

void ebs_BoolArr::free() { ert_TmplArr<bool>::free(); }

ebs_BoolArr& ebs_BoolArr::init(bool valueA) {
  ebs_initArr(*this, valueA);
  return *this;
}

ebs_BoolArr& ebs_BoolArr::add(bool valueA) {
  ebs_appendElement(*this, valueA);
  return *this;
}

ebs_BoolArr& ebs_BoolArr::add(const ebs_BoolArr& arrA) {
  // Appending the array to itself is allowed and leaves its old contents twice.
  ebs_appendArr(*this, arrA);
  return *this;
}

int32 ebs_BoolArr::count(bool valueA) const {
  int32 count = 0;
  for (int32 i = 0; i < size(); ++i) {
    // A plain equality count: for the array {true, false, true}, count(true) gives 2.
    if ((*this)[i] == valueA) ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------
// ebs_BoolObj

ebs_Object& ebs_BoolObj::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, ebs_classIdArrG[29],
                      "ebs_Object& ebs_BoolObj::operator=( const ebs_Object& objectA )");
}

bool ebs_BoolObj::operator==(const ebs_Object& objectA) const {
  // Equal only for the same class id and the same value, so another boxed class holding false is
  // not equal.
  return ebs_sameBoxed(*this, objectA);
}

const ebs_ClassId& ebs_BoolObj::pid() const { return ebs_classIdArrG[29]; }

esm_OutStream& ebs_BoolObj::write(esm_OutStream& outA) const {
  return ebs_writeBoxed(*this, outA, valueE, false);
}

esm_InStream& ebs_BoolObj::read(esm_InStream& inA) { return ebs_readBoxed(*this, inA, valueE); }
