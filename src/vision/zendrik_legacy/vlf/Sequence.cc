#include "vision/zendrik_legacy/vlf/Sequence.h"

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/ebs/VersionHeader.h"
#include "vision/zendrik_legacy/vlf/ClassRegistry.h"
#include "vision/zendrik_legacy/vlf/ClassRows.h"

namespace {

const ebs_ClassId& sequenceRow() { return vlf_classIdArrG[4]; }

constexpr int32 kSequenceVersion = 100;

// Raises ert_Error naming functionA when an element of the array is empty
// or not a vlf_Feature.
void checkMembers(const ebs_ObjectArr& arrA, const char* functionA) {
  for (int32 i = 0; i < arrA.size(); ++i) {
    if (vlf_featureOf(arrA[i]) == nullptr) {
      throw ert_Error("%s:\nmember %i is a '%s', not a vlf_Feature", functionA, i,
                      arrA[i].empty() ? "NULL" : arrA[i].ptr()->pid().name());
    }
  }
}

}  // namespace

vlf_Sequence::vlf_Sequence(const vlf_Sequence& sequenceA)
    : ert_RefCounter(), vlf_Feature(sequenceA), activeSizeE(0) {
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
  if (this == &sequenceA) return *this;
  arrE = sequenceA.arrE;
  activeSizeE = sequenceA.activeSizeE;
  return *this;
}

const ebs_ClassId& vlf_Sequence::pid() const { return sequenceRow(); }

esm_OutStream& vlf_Sequence::write(esm_OutStream& outA) const {
  ebs_Object::write(outA);
  ebs_version(outA, pid(), kSequenceVersion, true);
  ebs_writeField(outA, "arr = ", arrE);
  ebs_writeField(outA, "active size = ", activeSizeE);
  return outA;
}

esm_InStream& vlf_Sequence::read(esm_InStream& inA) {
  ebs_Object::read(inA);
  ebs_version(inA, pid(), kSequenceVersion, true);
  ebs_ObjectArr members;
  ebs_readField(inA, "arr =", members);
  checkMembers(members, "esm_InStream& vlf_Sequence::read( esm_InStream& inA )");
  int32 activeSize = 0;
  ebs_readField(inA, "active size =", activeSize);
  arrE = members;
  activeSizeE = activeSize;
  return inA;
}

const vlf_Feature& vlf_Sequence::feature(int32 indexA) const {
  if (indexA < 0 || indexA >= arrE.size()) {
    throw ert_RangeError("const vlf_Feature& vlf_Sequence::feature( int32 indexA ) const: "
                         "index %i outside 0 .. %i", indexA, arrE.size() - 1);
  }
  return *static_cast<const vlf_Feature*>(vlf_featureOf(arrE[indexA]));
}

vlf_Feature& vlf_Sequence::feature(int32 indexA) {
  return const_cast<vlf_Feature&>(static_cast<const vlf_Sequence&>(*this).feature(indexA));
}

void vlf_Sequence::addFeature(const vlf_Feature& featureA) {
  arrE.add() = featureA;
  activeSizeE = arrE.size();
}

void vlf_Sequence::addFeature(const ebs_ClassId& classIdA) {
  if (!classIdA.is(vlf_featureRow())) {
    throw ert_Error("%s:\n'%s' is not a vlf_Feature",
                    "void vlf_Sequence::addFeature( const ebs_ClassId& classIdA )",
                    classIdA.name());
  }
  ebs_ObjectRef member(classIdA);
  if (vlf_featureOf(member) == nullptr) {
    throw ert_Error("%s:\n'%s' is not a vlf_Feature",
                    "void vlf_Sequence::addFeature( const ebs_ClassId& classIdA )",
                    classIdA.name());
  }
  arrE.add().swap(member);
  activeSizeE = arrE.size();
}

int32 vlf_Sequence::evaluatedMembers() const {
  return activeSizeE < arrE.size() ? activeSizeE : arrE.size();
}

int32 vlf_Sequence::stride() const { return arrE.size() == 0 ? 1 : feature(0).stride(); }

int32 vlf_Sequence::atoms() const {
  int32 total = 0;
  for (int32 i = 0; i < arrE.size(); ++i) total += feature(i).atoms();
  return total;
}

int32 vlf_Sequence::stages() const {
  int32 total = 0;
  for (int32 i = 0; i < arrE.size(); ++i) total += feature(i).stages();
  return total;
}

int32 vlf_Sequence::activeStages() const {
  int32 k = activeSizeE == -1 ? arrE.size() : evaluatedMembers();
  int32 total = 0;
  for (int32 i = 0; i < k; ++i) total += feature(i).activeStages();
  return total;
}

const vlf_Specs& vlf_Sequence::specs() const {
  if (arrE.size() == 0) {
    throw ert_Error("%s:\nsequence is empty", "const vlf_Specs& vlf_Sequence::specs() const");
  }
  return feature(arrE.size() - 1).specs();
}

int32 vlf_Sequence::patchWidth() const { return arrE.size() == 0 ? 0 : feature(0).patchWidth(); }

int32 vlf_Sequence::patchHeight() const {
  return arrE.size() == 0 ? 0 : feature(0).patchHeight();
}

void vlf_Sequence::specs(const vlf_Specs& specsA) {
  if (arrE.size() == 0) {
    throw ert_Error("%s:\nsequence is empty",
                    "void vlf_Sequence::specs( const vlf_Specs& specsA )");
  }
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).specs(specsA);
}

void vlf_Sequence::activeStages(int32 stagesA) {
  if (stagesA <= 0) {
    throw ert_Error("%s:\nstagesA <= 0", "void vlf_Sequence::activeStages( int32 stagesA )");
  }
  int32 active = 0;
  int32 total = 0;
  for (int32 i = 0; i < arrE.size(); ++i) {
    vlf_Feature& member = feature(i);
    int32 before = total;
    total += member.stages();
    ++active;
    if (total > stagesA) {
      member.activeStages(stagesA - before);
      break;
    }
    member.resetActiveStages();
    if (total == stagesA) break;
  }
  activeSizeE = active;
}

void vlf_Sequence::resetActiveStages() {
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).resetActiveStages();
  activeSizeE = arrE.size();
}

void vlf_Sequence::checkIntegrity() const {
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).checkIntegrity();
}

float vlf_Sequence::activity(const vlf_Patch& patchA) const {
  float total = 0.0f;
  int32 k = evaluatedMembers();
  for (int32 i = 0; i < k; ++i) total += feature(i).activity(patchA);
  return total;
}

int32 vlf_Sequence::evaluateFrom(const vlf_Patch& patchA, const float* invDevA,
                                 vlf_Opinion& opinionA) const {
  int32 k = evaluatedMembers();
  for (int32 i = 0; i < k; ++i) {
    const vlf_Feature& member = feature(i);
    int32 result = invDevA == nullptr ? member.evaluate(patchA, opinionA)
                                      : member.evaluate(patchA, *invDevA, opinionA);
    if (result != 0) break;
  }
  return opinionA.statusE;
}

int32 vlf_Sequence::evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const {
  return evaluateFrom(patchA, nullptr, opinionA);
}

int32 vlf_Sequence::evaluate(const vlf_Patch& patchA, float invDevA,
                             vlf_Opinion& opinionA) const {
  return evaluateFrom(patchA, &invDevA, opinionA);
}

int32 vlf_Sequence::evaluate(const vlf_Patch& patchA) const {
  scratchE.reset(-1);
  return evaluateFrom(patchA, nullptr, scratchE);
}

int32 vlf_Sequence::evaluate(const vlf_Patch& patchA, float invDevA) const {
  scratchE.reset(-1);
  return evaluateFrom(patchA, &invDevA, scratchE);
}

void vlf_Sequence::roll(float angleA) {
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).roll(angleA);
}

void vlf_Sequence::mirror(float angleA) {
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).mirror(angleA);
}
