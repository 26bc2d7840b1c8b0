// vgc_VclClassifier (class 0x424005): a gender module on any binary
// classifier. It runs the attached vcl_BinClassifier on the carrier's byte
// image (or, with "pass color image" and a chrominance slot, on a
// luminance/chrominance image over both) and main graph, and stores the
// class values under keys 1 and 2 of epi_CLASS_INFO: the confidence c and
// 1 - c, swapped when "class type" is 2. A pre-template is not accepted as
// input, and the carrier's confidence does not change. The module handles
// no command.
//
// Record after the module base: the version 1.00 alone, then
// "bin classifier =   " and the reference, "class type =       " and the
// int32, "pass color image = " and the bool, all required.
#ifndef VISION_ZENDRIK_LEGACY_VGC_VCL_CLASSIFIER_H_
#define VISION_ZENDRIK_LEGACY_VGC_VCL_CLASSIFIER_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/Module.h"

class vgc_VclClassifier : public epi_Module {
 public:
  vgc_VclClassifier() : classTypeE(0), passColorImageE(false) {}
  vgc_VclClassifier(const vgc_VclClassifier& moduleA);
  explicit vgc_VclClassifier(const ebs_Object& objectA);
  ~vgc_VclClassifier() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The module base, a clone of the classifier, the class type and the flag.
  virtual vgc_VclClassifier& operator=(const vgc_VclClassifier& moduleA);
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

  // Requires a vcl_BinClassifier ("detector is missing", "incorrect
  // classifier attached") and epi_MAIN_SPATIAL_GRAPH.
  void inProcess() const override;
  using epi_Module::execute;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override {
    return epi_Module::execute(commandA, argPtrA);
  }
  bool executes(const ebs_String&) const override { return false; }

  ebs_ObjectRef binClassifierE;
  int32 classTypeE;
  bool passColorImageE;
};

#endif  // VISION_ZENDRIK_LEGACY_VGC_VCL_CLASSIFIER_H_
