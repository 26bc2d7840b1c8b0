// vcl_ScorerModule (class 0x42A007): the processing module that scores a face
// from the attributes earlier modules left in the carrier.
//
// in() gathers the face's attribute set (vcl_getAllAttributes, Euler
// convention 0), turns the attributes its selection names into a feature
// vector (vcl_attrVec), maps the vector to one number with its scalar map
// and stores that number as the carrier's confidence and, when the score
// tag is not empty, under that tag in epi_ATTRIBUTES. Attribute sets that
// hold a tag of the retired emotion modules ("<joy>", "<surprise>",
// "<sorrow>") are refused. The module answers no commands.
//
// Record after the module base: the version 1.00 alone, then in text a
// block "{ attr selection = <reference> scalar map = <reference> score tag =
// <string> }" whose entries are read in any order and may be missing;
// binary the two references and the string.
#ifndef VISION_ZENDRIK_LEGACY_VCL_SCORER_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VCL_SCORER_MODULE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/epi/Module.h"

class vcl_ScorerModule : public epi_Module {
 public:
  vcl_ScorerModule() {}
  vcl_ScorerModule(const vcl_ScorerModule& moduleA);
  explicit vcl_ScorerModule(const ebs_Object& objectA);
  ~vcl_ScorerModule() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual vcl_ScorerModule& operator=(const vcl_ScorerModule& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // A missing or unusable selection or map, an old emotion tag and the
  // failures of the attribute vector raise ert_Error before the carrier
  // changes.
  void inProcess() const override;

  // An ebs_ObjectCollection of selection records (see vcl/Attributes.h).
  ebs_ObjectRef attrSelectionE;
  // An ets_ScalarMap from the feature vector to the score.
  ebs_ObjectRef scalarMapE;
  ebs_String scoreTagE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCL_SCORER_MODULE_H_
