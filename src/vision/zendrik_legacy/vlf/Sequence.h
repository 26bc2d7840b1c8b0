// vlf_Sequence (class id 0x425004): one long cascade made of member
// features whose stages run one after another with one shared opinion; the
// first member that rejects or accepts early ends the evaluation. Only the
// first "active size" members take part.
//
// Record (version 1.00, number only): text "arr = " and the member array's
// record, a line feed, "active size = " int32 and a line feed; binary the
// array record and the int32. Every member must be a vlf_Feature; a record
// holding an empty member or an object of another class is refused.
#ifndef VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_H_
#define VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"

class vlf_Sequence : public vlf_Feature {
 public:
  vlf_Sequence() : activeSizeE(0) {}
  // Deep copy of the members and the active size.
  vlf_Sequence(const vlf_Sequence& sequenceA);
  explicit vlf_Sequence(const ebs_Object& objectA);
  ~vlf_Sequence() override {}

  // Accepts vlf_Sequence and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vlf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vlf_Feature& operator=(const vlf_Feature& featureA) override;
  // 1 for an empty sequence, else the first member's.
  int32 stride() const override;
  // Sums over all members.
  int32 atoms() const override;
  int32 stages() const override;
  // The sum over the active members (all of them for an active size of -1).
  int32 activeStages() const override;
  // The last member's; an empty sequence raises ert_Error.
  const vlf_Specs& specs() const override;
  // 0 for an empty sequence, else the first member's.
  int32 patchWidth() const override;
  int32 patchHeight() const override;
  // Every member's.
  void specs(const vlf_Specs& specsA) override;
  // Limits the cascade to its first stagesA stages: the members these
  // stages fill entirely are reset, the member the limit falls into is
  // limited, and only these members stay active. stagesA <= 0 raises.
  void activeStages(int32 stagesA) override;
  void resetActiveStages() override;
  void checkIntegrity() const override;
  // The summed activity of the active members.
  float activity(const vlf_Patch& patchA) const override;
  // The active members in turn on the caller's opinion, stopping at the
  // first non-zero result; returns the opinion's status.
  int32 evaluate(const vlf_Patch& patchA, vlf_Opinion& opinionA) const override;
  // As above on the sequence's own scratch opinion, reset to status -1
  // first (one thread at a time).
  int32 evaluate(const vlf_Patch& patchA) const override;
  int32 evaluate(const vlf_Patch& patchA, float invDevA) const override;
  int32 evaluate(const vlf_Patch& patchA, float invDevA, vlf_Opinion& opinionA) const override;
  void roll(float angleA) override;
  void mirror(float angleA) override;

  virtual vlf_Sequence& operator=(const vlf_Sequence& sequenceA);

  // Appends a clone of the feature, or a new feature of a class (which must
  // be a vlf_Feature class); every member becomes active.
  void addFeature(const vlf_Feature& featureA);
  void addFeature(const ebs_ClassId& classIdA);

  int32 size() const { return arrE.size(); }
  const vlf_Feature& feature(int32 indexA) const;
  vlf_Feature& feature(int32 indexA);
  int32 activeSize() const { return activeSizeE; }

 private:
  // The number of members evaluated: the active size, at most the count.
  int32 evaluatedMembers() const;
  int32 evaluateFrom(const vlf_Patch& patchA, const float* invDevA, vlf_Opinion& opinionA) const;

  ebs_ObjectArr arrE;
  int32 activeSizeE;
  mutable vlf_Opinion scratchE;
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_H_
