/*
 * Wraps the gray opinion values as a serialisable ebs_Object of the colour module. Copying and
 * assignment go through vlf_OpinionValues, and write and read frame those values with the
 * ebs_Object header and a version entry.
 */
#include "vision/zendrik_legacy/vcf/Opinion.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"

namespace {

const ebs_ClassId& colorOpinionRow() { return vcf_classIdArrG[5]; }

constexpr int32 kColorOpinionVersion = 100;

}  // namespace

// The ebs_Object part is copied from opinionA, and the values go through the vlf_OpinionValues
// copy.
vcf_Opinion::vcf_Opinion(const vcf_Opinion& opinionA)
    : ert_RefCounter(), ebs_Object(opinionA), vlf_OpinionValues(opinionA) {}

vcf_Opinion::vcf_Opinion(const ebs_Object& objectA) : vcf_Opinion() { *this = objectA; }

// ebs_assignAs checks the class of objectA against this class's id before it assigns.
ebs_Object& vcf_Opinion::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorOpinionRow(),
                      "ebs_Object& vcf_Opinion::operator=( const ebs_Object& objectA ) ");
}

bool vcf_Opinion::operator==(const ebs_Object& objectA) const {
  return objectA.pid().is(colorOpinionRow());
}

const ebs_ClassId& vcf_Opinion::pid() const { return colorOpinionRow(); }

// Only the opinion values are assigned; the ebs_Object part stays as it is.
vcf_Opinion& vcf_Opinion::operator=(const vcf_Opinion& opinionA) {
  vlf_OpinionValues::operator=(opinionA);
  return *this;
}

esm_OutStream& vcf_Opinion::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kColorOpinionVersion, true);
  writeValues(outA);
  return outA;
}

// Read mirrors write step for step (object header, version, values), so the two must change
// together.
esm_InStream& vcf_Opinion::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kColorOpinionVersion, true);
  readValues(inA);
  return inA;
}
