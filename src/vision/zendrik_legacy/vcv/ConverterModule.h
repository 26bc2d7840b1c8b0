// vcv_ConverterModule (class 0x42E002): the pipeline module that turns the
// face in a data carrier into a recognition template with a vcv_CueCreator,
// or into a pre-template (a stored form of the face image and its graph)
// with an evc_PreCueCreator.
//
// The face comes from the carrier (main byte image, optional chrominance,
// main spatial graph), after an optional landmark module and an optional
// scorer module ran on it; or from the carrier's pre-cue, rebuilt into a
// temporary carrier. The score of the template is the preset score, the
// confidence of the last module that ran, or, without a scorer, the entry of
// the carrier's attributes (an ebs_ObjectSSet) named by the score tag.
//
// Pre-template modes, set by "set pretemplate mode" with "off", "in", "out"
// or "restore" (the first seven characters, in any case):
//
//   mode      source                           result in the carrier
//   0 off     carrier, or the pre-cue alone    template and confidence
//   1 out     carrier, or the pre-cue alone    pre-cue (template removed)
//   2 in      pre-cue                          template and confidence
//   3 restore pre-cue                          image, chrominance, graph
//
// A stored mode that is none of 1, 2 and 3 acts as off. "get template id"
// answers the cue creator's format id (-1 while there never was a creator).
//
// Record after the module base: version 1.01 (number only), then "preset
// score =", "lm ref =", "scorer ref =", "score tag =" (a string block), "cue
// creator =", "pre cue creator =", "process mode ="; records of version 1.00
// hold only the lm ref, the two creators and the mode.
#ifndef VISION_ZENDRIK_LEGACY_VCV_CONVERTER_MODULE_H_
#define VISION_ZENDRIK_LEGACY_VCV_CONVERTER_MODULE_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ebs/String.h"
#include "vision/zendrik_legacy/epi/Module.h"

class vcv_ConverterModule : public epi_Module {
 public:
  vcv_ConverterModule();
  vcv_ConverterModule(const vcv_ConverterModule& moduleA);
  explicit vcv_ConverterModule(const ebs_Object& objectA);
  ~vcv_ConverterModule() override {}

  // Accepts vcv_ConverterModule (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The module base and the settings (references cloned); not the template
  // id.
  virtual vcv_ConverterModule& operator=(const vcv_ConverterModule& moduleA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // Failures raise ert_Error; slots removed or written before a failure stay
  // so.
  void inProcess() const override;
  using epi_Module::execute;
  // "get template id" returns the address of the template id; "set
  // pretemplate mode" takes a C string (a null one is an invalid argument)
  // and returns null. Other commands go to the module base.
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  float presetScoreE;
  ebs_ObjectRef lmRefE;
  ebs_ObjectRef scorerRefE;
  ebs_String scoreTagE;
  ebs_ObjectRef cueCreatorE;
  ebs_ObjectRef preCueCreatorE;
  int32 processModeE;

 private:
  int32 templateIdE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCV_CONVERTER_MODULE_H_
