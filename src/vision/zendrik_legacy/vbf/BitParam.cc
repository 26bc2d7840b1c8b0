/*
 * Implements the copy, comparison and stream serialisation of vbf_BitParam's two radii. Assignment
 * and comparison from a generic ebs_Object both look the object up against this class's registry
 * row, so only vbf_BitParam and its derived classes are accepted. write emits the base object, a
 * version tag of 101 and both radii. read accepts both that layout and the older one that holds
 * only the outer radius.
 */
#include "vision/zendrik_legacy/vbf/BitParam.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vbf/ClassRegistry.h"

namespace {

const ebs_ClassId& bitParamRow() { return vbf_classIdArrG[0x04]; }

constexpr int32 kBitParamVersion = 101;

}  // namespace

vbf_BitParam::vbf_BitParam(const vbf_BitParam& paramA)
    : ert_RefCounter(), ebs_Object(paramA) {
  // The two radii get their defaults first; the copy assignment then overwrites them.
  rawInit();
  *this = paramA;
}

vbf_BitParam::vbf_BitParam(const ebs_Object& objectA) : vbf_BitParam() { *this = objectA; }

ebs_Object& vbf_BitParam::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, bitParamRow(),
                      "ebs_Object& vbf_BitParam::operator=( const ebs_Object& objectA ) ");
}

vbf_BitParam& vbf_BitParam::operator=(const vbf_BitParam& paramA) {
  outerRadiusE = paramA.outerRadiusE;
  innerRadiusE = paramA.innerRadiusE;
  return *this;
}

bool vbf_BitParam::operator==(const ebs_Object& objectA) const {
  // ebs_objectAs gives null for an object of another class, so such an object compares unequal
  // instead of raising an error.
  const vbf_BitParam* other = ebs_objectAs<vbf_BitParam>(objectA, bitParamRow());
  return other != nullptr && other->outerRadiusE == outerRadiusE &&
         other->innerRadiusE == innerRadiusE;
}

const ebs_ClassId& vbf_BitParam::pid() const { return bitParamRow(); }

esm_OutStream& vbf_BitParam::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kBitParamVersion, true);
  ebs_writeField(outA, "outer radius = ", outerRadiusE);
  ebs_writeField(outA, "inner radius = ", innerRadiusE);
  return outA;
}

esm_InStream& vbf_BitParam::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  int32 version = ebs_version(inA, pid(), kBitParamVersion, true);
  // A record older than 101 holds only "radius =", read as the outer radius. The inner radius
  // keeps its current value, which is 0 for a freshly constructed object.
  if (version < 101) {
    ebs_readField(inA, "radius =", outerRadiusE);
    return inA;
  }
  ebs_readField(inA, "outer radius =", outerRadiusE);
  ebs_readField(inA, "inner radius =", innerRadiusE);
  return inA;
}

const vbf_BitParam* vbf_bitParamOf(const ebs_Object* objectA) {
  // A null reference gives null without being dereferenced.
  return objectA == nullptr ? nullptr : ebs_objectAs<vbf_BitParam>(*objectA, bitParamRow());
}
