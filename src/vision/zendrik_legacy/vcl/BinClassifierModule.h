// vcl_BinClassifierModule (class 0x42A002): the processing module that runs
// one binary face-attribute classifier on the carrier's face.
//
// in() takes the face image and graph from the carrier (vcl_getImageGraph),
// runs the classifier and stores its confidence as the carrier's confidence
// and, when the classifier names a tag, under that tag in the carrier's
// attribute set (epi_ATTRIBUTES). The module does not change the approval.
// Its one command, "get class tag" (argument null or a pointer to the index
// 0), returns the classifier's tag.
//
// Record after the module base: the version 1.00 alone, "classifier =
// " and the reference, "pass color image = " and the bool (optional when
// read as text; binary always holds both).
#ifndef VISION_ZENDRIK_LEGACY_VCL_BIN_CLASSIFIER_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VCL_BIN_CLASSIFIER_MODULE_H_

#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/epi/Module.h"

// The face image and landmark graph a classifier module works on: the
// carrier's byte image (or, with colorImagePreferredA and a chrominance slot,
// a luminance/chrominance image over both, shared) and main graph when it
// holds both; otherwise the images and graph of its pre-template; otherwise
// ert_Error ("Data carrier does not contain the required input data...").
void vcl_getImageGraph(epi_CommonDCR& dcrA, ebs_ObjectPtr& imagePtrA, ebs_ObjectPtr& graphPtrA,
                       bool colorImagePreferredA);

class vcl_BinClassifierModule : public epi_Module {
 public:
  vcl_BinClassifierModule() : passColorImageE(false) {}
  vcl_BinClassifierModule(const vcl_BinClassifierModule& moduleA);
  explicit vcl_BinClassifierModule(const ebs_Object& objectA);
  ~vcl_BinClassifierModule() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  virtual vcl_BinClassifierModule& operator=(const vcl_BinClassifierModule& moduleA);
  // The same class.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void collectivate() override;
  void freeTempData() override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  ebs_ObjectRef classifierE;
  bool passColorImageE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCL_BIN_CLASSIFIER_MODULE_H_
