/*
 * Implements the linear scalar map and the chain of a scalar map followed by an optional scalar
 * operator. Assignment from a same-class object copies its fields; the ebs_Object and
 * ets_ScalarMap overloads go through ebs_assignAs against the class's own row, so any other class
 * is refused. Records use version 100. Text is written as a block whose keys may be read in any
 * order, while binary holds the fields in fixed order. After reading, the chain checks that each
 * non-empty reference holds the right kind, then uses them in map.
 */
#include "vision/zendrik_legacy/vop/SclMap.h"

#include "vision/zendrik_legacy/ebs/InnerProduct.h"
#include "vision/zendrik_legacy/ets/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/Record.h"

namespace {

// vop_readHeader refuses records newer than this version.
constexpr int32 kSclMapVersion = 100;

// The interface rows of the tensor module's class table.
const ebs_ClassId& scalarMapRow() { return ets_classIdArrG[0x2D]; }
// Both rows serve the checks in read and in map.
const ebs_ClassId& scalarOperatorRow() { return ets_classIdArrG[0x31]; }

// A reference read from data must be empty or hold a T; otherwise it is
// emptied and the read fails.
template <class T>
void checkHeld(esm_InStream& inA, ebs_ObjectRef& refA, const ebs_ClassId& rowA,
               const char* keyA) {
  // An empty reference passes here; the chain's map rejects an empty map only when it is called.
  if (refA.empty() || ebs_heldAs<T>(refA, rowA) != nullptr) return;
  // The held class's name is taken before free, because freeing drops the object it comes from.
  const char* held = refA.ptr()->pid().name();
  // Emptied so that the refused object is never used afterwards.
  refA.free();
  inA.parseError("%s:\n'%s' holds class '%s', which is not a '%s'",
                 "esm_InStream& vop_SclMapSclOpChnSclMap::read( esm_InStream& inA )", keyA, held,
                 rowA.name());
}

}  // namespace

// ---------------------------------------------------------------------------
// vop_LinSclMap

vop_LinSclMap& vop_LinSclMap::operator=(const vop_LinSclMap& mapA) {
  // The base part is copied first, then this class's fields.
  ets_ScalarMap::operator=(mapA);
  vecE = mapA.vecE;
  offsE = mapA.offsE;
  return *this;
}

ebs_Object& vop_LinSclMap::operator=(const ebs_Object& objectA) {
  // Refuses any objectA that is not of this class (or derived) with a "cannot convert" error
  // prefixed by this signature.
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vop_LinSclMap::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarMap& vop_LinSclMap::operator=(const ets_ScalarMap& mapA) {
  // Forwards to the ebs_Object overload, so the same class check applies.
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

// Row 0x12 corresponds to class id 0x42C012.
const ebs_ClassId& vop_LinSclMap::pid() const { return vop_classIdArrG[0x12]; }

esm_OutStream& vop_LinSclMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kSclMapVersion);
  ebs_beginBlock(outA);
  // Both keys are seven characters long, so the two values line up.
  vop_writeField(outA, "vec =  ", vecE);
  vop_writeField(outA, "offs = ", offsE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vop_LinSclMap::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kSclMapVersion);
  // Binary records have no keys, so the fields must come in write order.
  if (!inA.ascii()) {
    vecE.read(inA);
    inA.read(offsE);
    return inA;
  }
  // Fields of a text block may come in any order, and a field that is left out keeps its current
  // value.
  ebs_readBlock(inA, [&] {
    ebs_readBlockField(inA, "vec", vecE);
    ebs_readBlockField(inA, "offs", offsE);
  });
  return inA;
}

float vop_LinSclMap::map(const ets_FloatVec& vecA) const {
  // A size mismatch raises an error instead of reading past either array.
  if (vecA.size() != vecE.size()) {
    throw ert_Error("%s:\ninput vector size (%i) deviates from expected size (%i)\n",
                    "float vop_LinSclMap::map( const ets_FloatVec& vecA ) const", vecA.size(),
                    vecE.size());
  }
  return ebs_dotProduct_uSSE(vecE.arrPtr(), vecA.arrPtr(), vecE.size()) + offsE;
}

// ---------------------------------------------------------------------------
// vop_SclMapSclOpChnSclMap

vop_SclMapSclOpChnSclMap::vop_SclMapSclOpChnSclMap(const ets_ScalarMap& mapA,
                                                   const ets_ScalarOperator& opA) {
  // Each reference is assigned through ebs_Object, so it stores a copy of the argument.
  sclMapE = static_cast<const ebs_Object&>(mapA);
  sclOpE = static_cast<const ebs_Object&>(opA);
}

vop_SclMapSclOpChnSclMap& vop_SclMapSclOpChnSclMap::operator=(
    const vop_SclMapSclOpChnSclMap& mapA) {
  ets_ScalarMap::operator=(mapA);
  sclMapE = mapA.sclMapE;
  sclOpE = mapA.sclOpE;
  return *this;
}

ebs_Object& vop_SclMapSclOpChnSclMap::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(
      *this, objectA, pid(),
      "ebs_Object& vop_SclMapSclOpChnSclMap::operator=( const ebs_Object& objectA ) ");
}

ets_ScalarMap& vop_SclMapSclOpChnSclMap::operator=(const ets_ScalarMap& mapA) {
  operator=(static_cast<const ebs_Object&>(mapA));
  return *this;
}

const ebs_ClassId& vop_SclMapSclOpChnSclMap::pid() const { return vop_classIdArrG[0x13]; }

esm_OutStream& vop_SclMapSclOpChnSclMap::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kSclMapVersion);
  ebs_beginBlock(outA);
  // Both keys are ten characters long, so the references line up.
  vop_writeField(outA, "scl map = ", sclMapE);
  vop_writeField(outA, "scl op =  ", sclOpE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vop_SclMapSclOpChnSclMap::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kSclMapVersion);
  if (!inA.ascii()) {
    sclMapE.read(inA);
    sclOpE.read(inA);
  } else {
    ebs_readBlock(inA, [&] {
      ebs_readBlockField(inA, "scl map", sclMapE);
      ebs_readBlockField(inA, "scl op", sclOpE);
    });
  }
  // These checks run after either format, so binary data is checked too. The map is checked first,
  // so a bad map is reported before the operator is examined.
  checkHeld<ets_ScalarMap>(inA, sclMapE, scalarMapRow(), "scl map");
  checkHeld<ets_ScalarOperator>(inA, sclOpE, scalarOperatorRow(), "scl op");
  return inA;
}

float vop_SclMapSclOpChnSclMap::map(const ets_FloatVec& vecA) const {
  // Yields null both for an empty reference and for one holding another kind.
  const ets_ScalarMap* sclMap = ebs_heldAs<ets_ScalarMap>(sclMapE, scalarMapRow());
  if (sclMap == nullptr) {
    throw ert_Error("%s:\nno scalar map ('scl map' is empty)",
                    "float vop_SclMapSclOpChnSclMap::map( const ets_FloatVec& vecA ) const");
  }
  float value = sclMap->map(vecA);
  const ets_ScalarOperator* sclOp = ebs_heldAs<ets_ScalarOperator>(sclOpE, scalarOperatorRow());
  // With no operator, the map's value is returned as it is.
  return sclOp == nullptr ? value : sclOp->map(value);
}
