// vcl_MultiBinClassifier (class 0x42A008): a binary classifier made of
// several others.
//
// process() runs every member on the face, collects their confidences in a
// vector (createVec) and maps the vector to one confidence with the scalar
// map. A record may list whole binary classifier modules as members: reading
// replaces each by a clone of the classifier it holds, so that existing
// attribute models combine unchanged. After reading every member is a
// binary classifier; an empty member, another class and a module without a
// binary classifier are refused.
//
// Record after the class header: the version 1.00 alone, then in text a
// block "{ classifier arr = <object array> scalar map = <reference> class
// tag = <string> }" whose entries are read in any order and may be missing;
// binary the array, the reference and the string.
#ifndef VISION_ZENDRIK_LEGACY_VCL_MULTI_BIN_CLASSIFIER_H_
#define VISION_ZENDRIK_LEGACY_VCL_MULTI_BIN_CLASSIFIER_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"

class vcl_MultiBinClassifier : public vcl_BinClassifier {
 public:
  vcl_MultiBinClassifier() {}
  vcl_MultiBinClassifier(const vcl_MultiBinClassifier& classifierA);
  explicit vcl_MultiBinClassifier(const ebs_Object& objectA);
  ~vcl_MultiBinClassifier() override {}

  // Accepts vcl_MultiBinClassifier (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  vcl_BinClassifier& operator=(const vcl_BinClassifier& classifierA) override;
  virtual vcl_MultiBinClassifier& operator=(const vcl_MultiBinClassifier& classifierA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  const char* classTag() const override { return classTagE.cStr(); }
  // The scalar map of createVec; a missing map or one of another class
  // raises the reference's ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA) const override;
  // Element i: member i's confidence for the face.
  ets_FloatVec createVec(const eim_Image& imageA, const egp_SpatialGraph& graphA) const;

  ebs_ObjectArr classifierArrE;
  // An ets_ScalarMap from the members' confidences to the result.
  ebs_ObjectRef scalarMapE;
  ebs_String classTagE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCL_MULTI_BIN_CLASSIFIER_H_
