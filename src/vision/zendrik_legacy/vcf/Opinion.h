// vcf_Opinion (class id 0x427005): the record a colour cascade feature fills
// while it evaluates a patch, as the gray opinion without hit: the running
// activity, the stages passed and evaluated, the status (0 accepted so far,
// -1 rejected, +1 accepted early) and the margin of the passed stages, with
// the same ranking (globalConfidence) and reset.
//
// Record (version 1.00, number only): text "activity =   " float,
// "stage =      " uint32, "stages =     " uint32, "status =     " int32,
// "confidence = " float, one a line; binary the same values.
#ifndef VISION_ZENDRIK_LEGACY_VCF_OPINION_H_
#define VISION_ZENDRIK_LEGACY_VCF_OPINION_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"

class vcf_Opinion : public ebs_Object, public vlf_OpinionValues {
 public:
  vcf_Opinion() {}
  vcf_Opinion(const vcf_Opinion& opinionA);
  explicit vcf_Opinion(const ebs_Object& objectA);
  ~vcf_Opinion() override {}

  // Accepts vcf_Opinion and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vcf_Opinion; no field is compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vcf_Opinion& operator=(const vcf_Opinion& opinionA);
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_OPINION_H_
