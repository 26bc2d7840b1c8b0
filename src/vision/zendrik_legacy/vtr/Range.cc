/*
 * Gives vtr_Range its object-stream behaviour. It converts from any ebs_Object by class row,
 * compares equal by class alone, and writes and reads the two floats min and max. Writing always
 * emits the long record, while reading also accepts the short text form.
 */
#include "vision/zendrik_legacy/vtr/Range.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vtr/ClassRows.h"

namespace {

constexpr int32 kRangeVersion = 100;

}  // namespace

vtr_Range::vtr_Range(const vtr_Range& rangeA) : vtr_Range() { *this = rangeA; }

vtr_Range::vtr_Range(const ebs_Object& objectA) : vtr_Range() { *this = objectA; }

ebs_Object& vtr_Range::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, vtr_rangeRow(),
                      "ebs_Object& vtr_Range::operator=( const ebs_Object& objectA ) ");
}

vtr_Range& vtr_Range::operator=(const vtr_Range& rangeA) {
  minE = rangeA.minE;
  maxE = rangeA.maxE;
  return *this;
}

bool vtr_Range::operator==(const ebs_Object& objectA) const {
  return ebs_objectAs<vtr_Range>(objectA, vtr_rangeRow()) != nullptr;
}

const ebs_ClassId& vtr_Range::pid() const { return vtr_rangeRow(); }

esm_OutStream& vtr_Range::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kRangeVersion, true);
  ebs_writeField(outA, "min = ", minE);
  ebs_writeField(outA, "max = ", maxE);
  return outA;
}

esm_InStream& vtr_Range::read(esm_InStream& inA) {
  float minimum = 0;
  float maximum = 0;
  // Only a text stream whose next token is "[" takes the short form; binary streams and text that
  // starts with the class header go to the long record.
  if (inA.ascii() && inA.take("[")) {
    inA.read(minimum);
    inA.check(",");
    inA.read(maximum);
    inA.check("]");
  } else {
    ebs_Object::read(inA);
    ebs_version(inA, pid(), kRangeVersion, true);
    ebs_readField(inA, "min =", minimum);
    ebs_readField(inA, "max =", maximum);
  }
  // The fields change only after every read has returned, so a read that throws leaves the range
  // as it was.
  minE = minimum;
  maxE = maximum;
  return inA;
}
