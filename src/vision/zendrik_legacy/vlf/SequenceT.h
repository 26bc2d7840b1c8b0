// The stage sequence that the gray (vlf_Sequence) and colour (vcf_Sequence)
// modules share: member features whose stages run one after another with
// one shared opinion; the first member that rejects or accepts early ends
// the evaluation. Only the first "active size" members take part.
//
// Types describes the module: Feature, Patch, Opinion and Specs, featureOf
// (the feature a reference holds, or null), featureRow (the interface's
// class row) and the signatures its errors name (kSpecsGet, kSpecsSet,
// kActiveStages, kFeature, kAddFeature, kRead).
//
// The member definitions are in SequenceTImpl.h; each module instantiates
// its own types.
#ifndef VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_T_H_
#define VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_T_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/esm/InStream.h"
#include "vision/zendrik_legacy/esm/OutStream.h"

template <class Types>
class vlf_SequenceT : public Types::Feature {
 public:
  using Feature = typename Types::Feature;
  using Patch = typename Types::Patch;
  using Opinion = typename Types::Opinion;
  using Specs = typename Types::Specs;

  vlf_SequenceT() : activeSizeE(0) {}
  // The members are copied by the sequence's own assignment.
  vlf_SequenceT(const vlf_SequenceT& sequenceA)
      : ert_RefCounter(), Feature(sequenceA), activeSizeE(0) {}

  // 1 for an empty sequence, else the first member's.
  int32 stride() const override;
  // Sums over all members.
  int32 atoms() const override;
  int32 stages() const override;
  // The sum over the active members (all of them for an active size of -1).
  int32 activeStages() const override;
  // The last member's; an empty sequence raises ert_Error.
  const Specs& specs() const override;
  // 0 for an empty sequence, else the first member's.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  // Every member's.
  void specs(const Specs& specsA) override;
  // Limits the cascade to its first stagesA stages: the members these
  // stages fill entirely are reset, the member the limit falls into is
  // limited, and only these members stay active. stagesA <= 0 raises.
  void activeStages(int32 stagesA) override;
  void resetActiveStages() override;
  void checkIntegrity() const override;
  // The summed activity of the active members.
  float activity(const Patch& patchA) const override;
  // The active members in turn on the caller's opinion, stopping at the
  // first non-zero result; returns the opinion's status.
  int32 evaluate(const Patch& patchA, Opinion& opinionA) const override;
  // As above on the sequence's own scratch opinion, reset to status -1
  // first (one thread at a time).
  int32 evaluate(const Patch& patchA) const override;
  int32 evaluate(const Patch& patchA, float invDevA) const override;
  int32 evaluate(const Patch& patchA, float invDevA, Opinion& opinionA) const override;
  void roll(float angleA) override;
  void mirror(float angleA) override;

  // Appends a clone of the feature, or a new feature of a class (which must
  // be a feature class of the module); every member becomes active.
  void addFeature(const Feature& featureA);
  void addFeature(const ebs_ClassId& classIdA);

  int32 size() const { return arrE.size(); }
  const Feature& feature(int32 indexA) const;
  Feature& feature(int32 indexA);
  int32 activeSize() const { return activeSizeE; }

 protected:
  // Deep copy of the members and the active size.
  void assignMembers(const vlf_SequenceT& sequenceA);
  // Text "arr = " and the member array's record, a line feed,
  // "active size = " int32 and a line feed; binary the array record and the
  // int32. Reading refuses an empty member or one that is no feature of the
  // module, and changes nothing then.
  void writeMembers(esm_OutStream& outA) const;
  void readMembers(esm_InStream& inA);

 private:
  // The number of members evaluated: the active size, at most the count.
  int32 evaluatedMembers() const;
  int32 evaluateFrom(const Patch& patchA, const float* invDevA, Opinion& opinionA) const;

  ebs_ObjectArr arrE;
  int32 activeSizeE;
  mutable Opinion scratchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_T_H_
