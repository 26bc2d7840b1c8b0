/*
 * Instantiates the shared sequence template for vlf_Feature members and adds the vlf_Sequence
 * object interface. That interface covers class checks, assignment through the template's member
 * copy, and a record made of the version header followed by the template's member fields.
 */
#include "vision/zendrik_legacy/vlf/Sequence.h"

#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"
#include "vision/zendrik_legacy/vlf/SequenceTImpl.h"

const ebs_ClassId& vlf_SequenceTypes::featureRow() { return vlf_featureRow(); }

template class vlf_SequenceT<vlf_SequenceTypes>;

namespace {

const ebs_ClassId& sequenceRow() { return vlf_classIdArrG[4]; }

constexpr int32 kSequenceVersion = 100;

}  // namespace

// After the base copy, the typed assignment runs assignMembers.
vlf_Sequence::vlf_Sequence(const vlf_Sequence& sequenceA)
    : ert_RefCounter(), vlf_SequenceT(sequenceA) {
  *this = sequenceA;
}

vlf_Sequence::vlf_Sequence(const ebs_Object& objectA) : vlf_Sequence() { *this = objectA; }

ebs_Object& vlf_Sequence::operator=(const ebs_Object& objectA) {
  return ebs_assignAs(*this, objectA, sequenceRow(),
                      "ebs_Object& vlf_Sequence::operator=( const ebs_Object& objectA ) ");
}

vlf_Feature& vlf_Sequence::operator=(const vlf_Feature& featureA) {
  operator=(static_cast<const ebs_Object&>(featureA));
  return *this;
}

vlf_Sequence& vlf_Sequence::operator=(const vlf_Sequence& sequenceA) {
  assignMembers(sequenceA);
  return *this;
}

const ebs_ClassId& vlf_Sequence::pid() const { return sequenceRow(); }

esm_OutStream& vlf_Sequence::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSequenceVersion, true);
  writeMembers(outA);
  return outA;
}

// The version is checked before the template reads the member array and the active size.
esm_InStream& vlf_Sequence::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSequenceVersion, true);
  readMembers(inA);
  return inA;
}
