// Member definitions of vlf_SequenceT (SequenceT.h), included by the
// sources that instantiate it: the gray and the colour stage sequences.
#ifndef VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_T_IMPL_H_
#define VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_T_IMPL_H_

#include "vision/zendrik_legacy/ebs/FieldRecord.h"
#include "vision/zendrik_legacy/vlf/SequenceT.h"

template <class Types>
void vlf_SequenceT<Types>::assignMembers(const vlf_SequenceT& sequenceA) {
  // Self-assignment returns at once; otherwise the array's own assignment copies the members and
  // the active size is copied as stored.
  if (this == &sequenceA) return;
  arrE = sequenceA.arrE;
  activeSizeE = sequenceA.activeSizeE;
}

template <class Types>
void vlf_SequenceT<Types>::writeMembers(esm_OutStream& outA) const {
  // The array comes before the active size; readMembers reads them back in this order.
  ebs_writeField(outA, "arr = ", arrE);
  ebs_writeField(outA, "active size = ", activeSizeE);
}

template <class Types>
void vlf_SequenceT<Types>::readMembers(esm_InStream& inA) {
  // Reads into locals and checks every member before touching arrE or activeSizeE. A refused
  // member, or an error thrown while reading the active size, leaves the sequence unchanged.
  ebs_ObjectArr members;
  ebs_readField(inA, "arr =", members);
  for (int32 i = 0; i < members.size(); ++i) {
    // An empty reference also yields null; the message then names it "NULL" instead of a class.
    if (Types::featureOf(members[i]) == nullptr) {
      throw ert_Error("%s:\nmember %i is a '%s', not a %s", Types::kRead, i,
                      members[i].empty() ? "NULL" : members[i].ptr()->pid().name(),
                      Types::featureRow().name());
    }
  }
  int32 activeSize = 0;
  ebs_readField(inA, "active size =", activeSize);
  arrE = members;
  activeSizeE = activeSize;
}

template <class Types>
auto vlf_SequenceT<Types>::feature(int32 indexA) const -> const Feature& {
  if (indexA < 0 || indexA >= arrE.size()) {
    throw ert_RangeError("%s: index %i outside 0 .. %i", Types::kFeature, indexA,
                         arrE.size() - 1);
  }
  // The dereference relies on each stored reference holding a module feature; readMembers and the
  // class-id addFeature check this.
  return *Types::featureOf(arrE[indexA]);
}

template <class Types>
auto vlf_SequenceT<Types>::feature(int32 indexA) -> Feature& {
  // Shares the range check of the const overload.
  return const_cast<Feature&>(static_cast<const vlf_SequenceT&>(*this).feature(indexA));
}

template <class Types>
void vlf_SequenceT<Types>::addFeature(const Feature& featureA) {
  arrE.add() = featureA;
  // The new member count replaces any earlier active size; stage limits already set on individual
  // members stay as they were.
  activeSizeE = arrE.size();
}

template <class Types>
void vlf_SequenceT<Types>::addFeature(const ebs_ClassId& classIdA) {
  // The class must be in the feature row, and the object it creates must also cast to the module's
  // feature. Either failure throws before the array grows.
  if (!classIdA.is(Types::featureRow())) {
    throw ert_Error("%s:\n'%s' is not a %s", Types::kAddFeature, classIdA.name(),
                    Types::featureRow().name());
  }
  ebs_ObjectRef member(classIdA);
  if (Types::featureOf(member) == nullptr) {
    throw ert_Error("%s:\n'%s' is not a %s", Types::kAddFeature, classIdA.name(),
                    Types::featureRow().name());
  }
  // Swapping moves the new object into the appended slot without a further copy.
  arrE.add().swap(member);
  activeSizeE = arrE.size();
}

template <class Types>
int32 vlf_SequenceT<Types>::evaluatedMembers() const {
  // Caps the active size at the count, e.g. an active size of 5 with 3 members evaluates 3.
  return activeSizeE < arrE.size() ? activeSizeE : arrE.size();
}

template <class Types>
int32 vlf_SequenceT<Types>::stride() const {
  return arrE.size() == 0 ? 1 : feature(0).stride();
}

template <class Types>
int32 vlf_SequenceT<Types>::atoms() const {
  int32 total = 0;
  for (int32 i = 0; i < arrE.size(); ++i) total += feature(i).atoms();
  return total;
}

template <class Types>
int32 vlf_SequenceT<Types>::stages() const {
  int32 total = 0;
  for (int32 i = 0; i < arrE.size(); ++i) total += feature(i).stages();
  return total;
}

template <class Types>
int32 vlf_SequenceT<Types>::activeStages() const {
  // -1 means every member counts.
  int32 k = activeSizeE == -1 ? arrE.size() : evaluatedMembers();
  int32 total = 0;
  for (int32 i = 0; i < k; ++i) total += feature(i).activeStages();
  return total;
}

template <class Types>
auto vlf_SequenceT<Types>::specs() const -> const Specs& {
  if (arrE.size() == 0) throw ert_Error("%s:\nsequence is empty", Types::kSpecsGet);
  return feature(arrE.size() - 1).specs();
}

template <class Types>
int32 vlf_SequenceT<Types>::patchWidth() const {
  return arrE.size() == 0 ? 0 : feature(0).patchWidth();
}

template <class Types>
int32 vlf_SequenceT<Types>::patchHeight() const {
  return arrE.size() == 0 ? 0 : feature(0).patchHeight();
}

template <class Types>
void vlf_SequenceT<Types>::specs(const Specs& specsA) {
  if (arrE.size() == 0) throw ert_Error("%s:\nsequence is empty", Types::kSpecsSet);
  // Every member gets the same specs, but the getter reads them back from the last member only.
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).specs(specsA);
}

template <class Types>
void vlf_SequenceT<Types>::activeStages(int32 stagesA) {
  if (stagesA <= 0) {
    throw ert_Error("%s:\n%i active stages: a sequence needs at least 1", Types::kActiveStages,
                    stagesA);
  }
  // Example: member stages 3, 4, 5 and stagesA 5. Member 0 reaches 3 and is reset; member 1
  // reaches 7 > 5 and is limited to 2, so the active size is 2. With stagesA 7, member 1 ends
  // exactly at the limit, is reset, and the active size is again 2.
  int32 active = 0;
  int32 total = 0;
  for (int32 i = 0; i < arrE.size(); ++i) {
    Feature& member = feature(i);
    int32 before = total;
    total += member.stages();
    ++active;
    // The limit falls strictly inside this member, which keeps stagesA - before of its stages.
    if (total > stagesA) {
      member.activeStages(stagesA - before);
      break;
    }
    member.resetActiveStages();
    // This member ends exactly at the limit, so it runs all its stages and none after it are
    // active.
    if (total == stagesA) break;
  }
  // If stagesA is larger than the total, every member is reset and all are active.
  activeSizeE = active;
}

template <class Types>
void vlf_SequenceT<Types>::resetActiveStages() {
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).resetActiveStages();
  activeSizeE = arrE.size();
}

template <class Types>
void vlf_SequenceT<Types>::checkIntegrity() const {
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).checkIntegrity();
}

template <class Types>
float vlf_SequenceT<Types>::activity(const Patch& patchA) const {
  float total = 0.0f;
  int32 k = evaluatedMembers();
  for (int32 i = 0; i < k; ++i) total += feature(i).activity(patchA);
  return total;
}

template <class Types>
int32 vlf_SequenceT<Types>::evaluateFrom(const Patch& patchA, const float* invDevA,
                                         Opinion& opinionA) const {
  // A single opinion passes through the members, so each member continues from the stage and
  // confidence left by the one before.
  int32 k = evaluatedMembers();
  for (int32 i = 0; i < k; ++i) {
    const Feature& member = feature(i);
    int32 result = invDevA == nullptr ? member.evaluate(patchA, opinionA)
                                      : member.evaluate(patchA, *invDevA, opinionA);
    // The first non-zero result ends the sequence, e.g. a reject in member 1 means members 2 and
    // later never run.
    if (result != 0) break;
  }
  // The opinion's status is returned, not the last member's result.
  return opinionA.statusE;
}

template <class Types>
int32 vlf_SequenceT<Types>::evaluate(const Patch& patchA, Opinion& opinionA) const {
  return evaluateFrom(patchA, nullptr, opinionA);
}

template <class Types>
int32 vlf_SequenceT<Types>::evaluate(const Patch& patchA, float invDevA,
                                     Opinion& opinionA) const {
  return evaluateFrom(patchA, &invDevA, opinionA);
}

template <class Types>
int32 vlf_SequenceT<Types>::evaluate(const Patch& patchA) const {
  // Only the scratch overloads reset the opinion; callers passing their own opinion must reset it
  // themselves.
  scratchE.reset(-1);
  return evaluateFrom(patchA, nullptr, scratchE);
}

template <class Types>
int32 vlf_SequenceT<Types>::evaluate(const Patch& patchA, float invDevA) const {
  scratchE.reset(-1);
  return evaluateFrom(patchA, &invDevA, scratchE);
}

template <class Types>
void vlf_SequenceT<Types>::roll(float angleA) {
  // Applies to every member, active or not, so a later reset or a wider limit finds them all
  // transformed alike.
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).roll(angleA);
}

template <class Types>
void vlf_SequenceT<Types>::mirror(float angleA) {
  for (int32 i = 0; i < arrE.size(); ++i) feature(i).mirror(angleA);
}

#endif  // VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_T_IMPL_H_
