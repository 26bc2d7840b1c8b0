// vlf_Sequence (class id 0x425004): one long cascade made of member
// features whose stages run one after another with one shared opinion; the
// first member that rejects or accepts early ends the evaluation. Only the
// first "active size" members take part (vlf_SequenceT).
//
// Record (version 1.00, number only): text "arr = " and the member array's
// record, a line feed, "active size = " int32 and a line feed; binary the
// array record and the int32. Every member must be a vlf_Feature; a record
// holding an empty member or an object of another class is refused.
#ifndef VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_H_
#define VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_H_

#include "vision/zendrik_legacy/vlf/Feature.h"
#include "vision/zendrik_legacy/vlf/Opinion.h"
#include "vision/zendrik_legacy/vlf/SequenceT.h"
#include "vision/zendrik_legacy/vlf/Specs.h"

struct vlf_SequenceTypes {
  using Feature = vlf_Feature;
  using Patch = vlf_Patch;
  using Opinion = vlf_Opinion;
  using Specs = vlf_Specs;
  static vlf_Feature* featureOf(const ebs_ObjectRef& refA) { return vlf_featureOf(refA); }
  static const ebs_ClassId& featureRow();
  static constexpr const char* kSpecsGet = "const vlf_Specs& vlf_Sequence::specs() const";
  static constexpr const char* kSpecsSet = "void vlf_Sequence::specs( const vlf_Specs& specsA )";
  static constexpr const char* kActiveStages =
      "void vlf_Sequence::activeStages( int32 stagesA )";
  static constexpr const char* kFeature =
      "const vlf_Feature& vlf_Sequence::feature( int32 indexA ) const";
  static constexpr const char* kAddFeature =
      "void vlf_Sequence::addFeature( const ebs_ClassId& classIdA )";
  static constexpr const char* kRead = "esm_InStream& vlf_Sequence::read( esm_InStream& inA )";
};

extern template class vlf_SequenceT<vlf_SequenceTypes>;

class vlf_Sequence : public vlf_SequenceT<vlf_SequenceTypes> {
 public:
  vlf_Sequence() {}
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
  virtual vlf_Sequence& operator=(const vlf_Sequence& sequenceA);
};

#endif  // VISION_ZENDRIK_LEGACY_VLF_SEQUENCE_H_
