// vcl_MultiClassifierModule (class 0x42A004): the processing module that runs
// one multi-class face classifier on the carrier's face.
//
// in() takes the face image and graph from the carrier (vcl_getImageGraph)
// and runs the classifier. Every class score goes into the carrier's class
// information set (epi_CLASS_INFO, keyed by class type), the best class's
// type into epi_CLASS_TYPE, its score into epi_CLASS_VALUE (and into the slot
// "class value dcr id" names, when that is not negative), and the decision's
// confidence becomes the carrier's confidence. A class's type is the number
// the "class type assoc" gives its tag, or 0x8000 + its index.
//
// Commands: "get number of classes" (no argument), "get class tag" and "get
// class type" (a pointer to an int32 class index). Without a classifier or
// with a null argument they return their failure value (null, or "" for the
// tag) and touch nothing; integer results stay valid until the next command.
//
// Record after the module base: the version 1.00 alone, "classifier =
// " and the reference, "class type assoc = " and the reference, "pass color
// image = " and the bool, "class value dcr id = " and the int32 (optional
// when read as text, where it may also be a quoted slot name such as
// "epi_USER1").
#ifndef VISION_ZENDRIK_LEGACY_VCL_MULTI_CLASSIFIER_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VCL_MULTI_CLASSIFIER_MODULE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/vcl/Classifier.h"

class vcl_MultiClassifierModule : public epi_Module {
 public:
  vcl_MultiClassifierModule() : passColorImageE(false), classValueDcrIdE(-1), resultE(0) {}
  vcl_MultiClassifierModule(const vcl_MultiClassifierModule& moduleA);
  explicit vcl_MultiClassifierModule(const ebs_Object& objectA);
  ~vcl_MultiClassifierModule() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The configuration (not the command result).
  virtual vcl_MultiClassifierModule& operator=(const vcl_MultiClassifierModule& moduleA);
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

  // The class type of a class index: without an association 0x8000 +
  // classIdxA; with one the associated number of the class's tag (0x8000 +
  // classIdxA for a tag it lacks), the index checked against the
  // classifier's classes.
  int32 classType(int32 classIdxA) const;

  void inProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  ebs_ObjectRef classifierE;
  ebs_ObjectRef classTypeAssocE;
  bool passColorImageE;
  int32 classValueDcrIdE;

 private:
  // The attached classifier, null when there is none; another class raises
  // "incorrect classifier attached" under functionA.
  const vcl_MultiClassifier* classifier(const char* functionA) const;

  int32 resultE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCL_MULTI_CLASSIFIER_MODULE_H_
