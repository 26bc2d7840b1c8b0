/*
 * Implements copying, the class check and the text and binary record of vlf_PatchSize. Reading
 * first tries the short text form "(" width "," height ")" through vlf_readShortSize. Otherwise it
 * reads the full record: base object, version check, then the two fields. Writing always puts out
 * the full record.
 */
#include "vision/zendrik_legacy/vlf/PatchSize.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"

namespace {

const ebs_ClassId& sizeRow() { return vlf_classIdArrG[5]; }

// The version number given to ebs_version both when writing and when reading the record.
constexpr int32 kPatchSizeVersion = 100;

}  // namespace

// Builds both bases, then copies the two fields through the vlf_PatchSize assignment.
vlf_PatchSize::vlf_PatchSize(const vlf_PatchSize& sizeA) : ert_RefCounter(), ebs_Object(sizeA) {
  *this = sizeA;
}

vlf_PatchSize::vlf_PatchSize(const ebs_Object& objectA) : vlf_PatchSize() { *this = objectA; }

ebs_Object& vlf_PatchSize::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sizeRow(),
                      "ebs_Object& vlf_PatchSize::operator=( const ebs_Object& objectA ) ");
}

bool vlf_PatchSize::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(sizeRow());
}

const ebs_ClassId& vlf_PatchSize::pid() const { return sizeRow(); }

vlf_PatchSize& vlf_PatchSize::operator=(const vlf_PatchSize& sizeA) {
  widthE = sizeA.widthE;
  heightE = sizeA.heightE;
  return *this;
}

esm_OutStream& vlf_PatchSize::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kPatchSizeVersion, true);
  ebs_writeField(outA, "width =           ", widthE);
  ebs_writeField(outA, "height =          ", heightE);
  return outA;
}

bool vlf_readShortSize(esm_InStream& inA, int32& widthA, int32& heightA) {
  // Binary streams, and text that does not start with "(", return false so that read() goes on to
  // the full record.
  if (!inA.ascii() || !inA.take("(")) return false;
  inA.read(widthA);
  inA.check(",");
  inA.read(heightA);
  inA.check(")");
  return true;
}

esm_InStream& vlf_PatchSize::read(esm_InStream& inA) {
  // In the short form, neither the base object nor the version header is read.
  if (vlf_readShortSize(inA, widthE, heightE)) return inA;
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kPatchSizeVersion, true);
  ebs_readField(inA, "width =", widthE);
  ebs_readField(inA, "height =", heightE);
  return inA;
}
