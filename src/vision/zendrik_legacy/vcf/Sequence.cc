/*
 * Defines the colour sequence feature on top of the vlf_SequenceT template. The template's feature
 * row and the sequence's own row are two different entries of vcf_classIdArrG. Copying, member
 * assignment and member I/O go to the template. This file adds the generic assignment check, pid
 * and a version header written and read between the base object and the members.
 */
#include "vision/zendrik_legacy/vcf/Sequence.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vcf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/SequenceTImpl.h"

// Row 6 serves the template as its feature row. It is separate from row 7, which identifies the
// sequence itself.
const ebs_ClassId& vcf_SequenceTypes::featureRow() { return vcf_classIdArrG[6]; }

template class vlf_SequenceT<vcf_SequenceTypes>;

namespace {

const ebs_ClassId& colorSequenceRow() { return vcf_classIdArrG[7]; }

constexpr int32 kColorSequenceVersion = 100;

}  // namespace

vcf_Sequence::vcf_Sequence(const vcf_Sequence& sequenceA)
    : ert_RefCounter(), vlf_SequenceT(sequenceA) {
  *this = sequenceA;
}

// The default state is built first, then the assignment checks the source against the sequence
// row.
vcf_Sequence::vcf_Sequence(const ebs_Object& objectA) : vcf_Sequence() { *this = objectA; }

ebs_Object& vcf_Sequence::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, colorSequenceRow(),
                      "ebs_Object& vcf_Sequence::operator=( const ebs_Object& objectA ) ");
}

vcf_Feature& vcf_Sequence::operator=(const vcf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vcf_Sequence& vcf_Sequence::operator=(const vcf_Sequence& sequenceA) {
  assignMembers(sequenceA);
  return *this;
}

const ebs_ClassId& vcf_Sequence::pid() const { return colorSequenceRow(); }

esm_OutStream& vcf_Sequence::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  // Version 100 is written here and required by read. Both place it after the base object and
  // before the members.
  ebs_version(outA, pid(), kColorSequenceVersion, true);
  writeMembers(outA);
  return outA;
}

esm_InStream& vcf_Sequence::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kColorSequenceVersion, true);
  readMembers(inA);
  return inA;
}
