/*
 * Implements two float-to-bool flag operators: a range test and a threshold test. Each copies its
 * fields after the base's assignment and takes other objects through ebs_assignAs keyed on its own
 * table row. Its record is written as a versioned block of padded fields. On ASCII input, read
 * first tries the short keyword forms and otherwise falls back to the named-field block. Binary
 * input holds the raw fields in write order with no names.
 */
#include "vision/zendrik_legacy/vop/FlagOp.h"

#include "vision/zendrik_legacy/vop/ClassRegistry.h"
#include "vision/zendrik_legacy/vop/Record.h"

namespace {

// Both classes write and require this same record version in their headers.
constexpr int32 kFlagOpVersion = 100;

}  // namespace

// ---------------------------------------------------------------------------
// vop_RangeFlagOp

vop_RangeFlagOp& vop_RangeFlagOp::operator=(const vop_RangeFlagOp& opA) {
  ets_FlagOperator::operator=(opA);
  minE = opA.minE;
  maxE = opA.maxE;
  insideE = opA.insideE;
  return *this;
}

ebs_Object& vop_RangeFlagOp::operator=(const ebs_Object& objectA) {
  // ebs_assignAs checks the object's class against this class's row and reports failures under the
  // given signature text.
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vop_RangeFlagOp::operator=( const ebs_Object& objectA ) ");
}

ets_FlagOperator& vop_RangeFlagOp::operator=(const ets_FlagOperator& opA) {
  // The flag-operator overload goes through the ebs_Object overload, so it gets the same class
  // check.
  operator=(static_cast<const ebs_Object&>(opA));
  return *this;
}

// Offset 0x15 is the table row with id 0x42C015, vop_RangeFlagOp.
const ebs_ClassId& vop_RangeFlagOp::pid() const { return vop_classIdArrG[0x15]; }

esm_OutStream& vop_RangeFlagOp::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kFlagOpVersion);
  ebs_beginBlock(outA);
  vop_writeField(outA, "min =    ", minE);
  vop_writeField(outA, "max =    ", maxE);
  vop_writeField(outA, "inside = ", insideE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vop_RangeFlagOp::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kFlagOpVersion);
  // Binary input holds min, max and the flag in write order, with no keywords.
  if (!inA.ascii()) {
    inA.read(minE);
    inA.read(maxE);
    inA.read(insideE);
    return inA;
  }
  // take returns true only when it consumes the word. The result for "inside" is kept before
  // "outside" is tried, so it alone decides the flag.
  bool inside = inA.take("inside");
  if (inside || inA.take("outside")) {
    inA.read(minE);
    inA.check("-");
    inA.read(maxE);
    insideE = inside;
    return inA;
  }
  ebs_readBlock(inA, [&] {
    ebs_readBlockField(inA, "min", minE);
    ebs_readBlockField(inA, "max", maxE);
    ebs_readBlockField(inA, "inside", insideE);
  });
  return inA;
}

bool vop_RangeFlagOp::map(float valA) const {
  // For min 0, max 1 and inside: 0 gives true and 1 gives false. A NaN makes both comparisons
  // false, so inRange is false.
  bool inRange = minE <= valA && valA < maxE;
  return inRange == insideE;
}

// ---------------------------------------------------------------------------
// vop_ThrFlagOp

vop_ThrFlagOp& vop_ThrFlagOp::operator=(const vop_ThrFlagOp& opA) {
  ets_FlagOperator::operator=(opA);
  thrE = opA.thrE;
  aboveE = opA.aboveE;
  return *this;
}

ebs_Object& vop_ThrFlagOp::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, pid(),
                      "ebs_Object& vop_ThrFlagOp::operator=( const ebs_Object& objectA ) ");
}

ets_FlagOperator& vop_ThrFlagOp::operator=(const ets_FlagOperator& opA) {
  operator=(static_cast<const ebs_Object&>(opA));
  return *this;
}

// Offset 0x14 is the table row with id 0x42C014, vop_ThrFlagOp.
const ebs_ClassId& vop_ThrFlagOp::pid() const { return vop_classIdArrG[0x14]; }

esm_OutStream& vop_ThrFlagOp::write(esm_OutStream& outA) const {
  vop_writeHeader(outA, *this, kFlagOpVersion);
  ebs_beginBlock(outA);
  vop_writeField(outA, "thr =   ", thrE);
  vop_writeField(outA, "above = ", aboveE);
  ebs_endBlock(outA);
  return outA;
}

esm_InStream& vop_ThrFlagOp::read(esm_InStream& inA) {
  vop_readHeader(inA, *this, kFlagOpVersion);
  if (!inA.ascii()) {
    inA.read(thrE);
    inA.read(aboveE);
    return inA;
  }
  // "above <thr>" sets the flag to true and "below <thr>" to false. Either form reads only the
  // threshold and skips the block.
  bool above = inA.take("above");
  if (above || inA.take("below")) {
    inA.read(thrE);
    aboveE = above;
    return inA;
  }
  ebs_readBlock(inA, [&] {
    ebs_readBlockField(inA, "thr", thrE);
    ebs_readBlockField(inA, "above", aboveE);
  });
  return inA;
}

// For threshold 0 and above: 0.5 gives true and 0 gives false, because the comparison is strict. A
// NaN gives false when above and true when below.
bool vop_ThrFlagOp::map(float valA) const { return valA > thrE ? aboveE : !aboveE; }
