// vcf_Sequence (class id 0x427007): the colour stage sequence, the gray
// sequence's twin over colour features (vlf_SequenceT): member features
// whose stages run one after another with one shared opinion; the first
// member that rejects or accepts early ends the evaluation.
//
// Record (version 1.00, number only): text "arr = " and the member array's
// record, a line feed, "active size = " int32 and a line feed; binary the
// array record and the int32. Every member must be a vcf_Feature; a record
// holding an empty member or an object of another class is refused.
#ifndef VISION_ZENDRIK_LEGACY_VCF_SEQUENCE_H_
#define VISION_ZENDRIK_LEGACY_VCF_SEQUENCE_H_

#include "vision/zendrik_legacy/vcf/Feature.h"
#include "vision/zendrik_legacy/vcf/Opinion.h"
#include "vision/zendrik_legacy/vcf/Specs.h"
#include "vision/zendrik_legacy/vlf/SequenceT.h"

struct vcf_SequenceTypes {
  using Feature = vcf_Feature;
  using Patch = vcf_Patch;
  using Opinion = vcf_Opinion;
  using Specs = vcf_Specs;
  static vcf_Feature* featureOf(const ebs_ObjectRef& refA) { return vcf_featureOf(refA); }
  static const ebs_ClassId& featureRow();
  static constexpr const char* kSpecsGet = "const vcf_Specs& vcf_Sequence::specs() const";
  static constexpr const char* kSpecsSet = "void vcf_Sequence::specs( const vcf_Specs& specsA )";
  static constexpr const char* kActiveStages =
      "void vcf_Sequence::activeStages( int32 stagesA )";
  static constexpr const char* kFeature =
      "const vcf_Feature& vcf_Sequence::feature( int32 indexA ) const";
  static constexpr const char* kAddFeature =
      "void vcf_Sequence::addFeature( const ebs_ClassId& classIdA )";
  static constexpr const char* kRead = "esm_InStream& vcf_Sequence::read( esm_InStream& inA )";
};

extern template class vlf_SequenceT<vcf_SequenceTypes>;

class vcf_Sequence : public vlf_SequenceT<vcf_SequenceTypes> {
 public:
  vcf_Sequence() {}
  // Deep copy of the members and the active size.
  vcf_Sequence(const vcf_Sequence& sequenceA);
  explicit vcf_Sequence(const ebs_Object& objectA);
  ~vcf_Sequence() override {}

  // Accepts vcf_Sequence and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vcf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vcf_Feature& operator=(const vcf_Feature& featureA) override;
  virtual vcf_Sequence& operator=(const vcf_Sequence& sequenceA);
};

#endif  // VISION_ZENDRIK_LEGACY_VCF_SEQUENCE_H_
