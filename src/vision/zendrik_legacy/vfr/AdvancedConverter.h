// vfr_AdvancedConverter (class 0x401026): the pipeline module that makes a
// recognition template with any feature-vector creator of the module.
//
// Each run optionally lets a landmark module refine the carrier, runs the
// creator on the carrier's main byte image and spatial graph, shapes the
// vector with an optional cue mapper (an ebs_ObjectSet: key 1 a collection
// of vector maps applied in order, keys 2 and 3 the fermi centre and factor
// as ebs_FloatObj; entries of another class are refused), keeps its first
// "out dim" components and, by default, scales it to unit length. The
// carrier's main visual cue becomes an evc_IdCue holding the image id and
// the template: a float cue (cue bits 32) or a compact cue of that many bits
// per component, with the cue format id and fermi parameters (0 and 4 unless
// the mapper or the fermi fields, when not -1, say otherwise); or, with
// "create object cue", an evc_ObjectCue holding an ebs_ObjectSet with the
// vector's length before normalisation under key 1 and the vector (or its
// ets_CompactVec) under key 0. "set confidence" stores the creator's
// confidence in the carrier. "create conf cue" names a retired form: the
// run fails after the template is stored.
//
// The command "get template id" answers the cue format id field.
//
// Record after the module base: version 1.03 (number only), then "lm ref =",
// "feature vector creator =", "cue mapper ref =", "out dim =", "cue bits =",
// "cue format id =", "fermi center =", "fermi factor =", "set confidence =",
// "normalize vec =", "create object cue =", "create conf cue =". Version
// 1.00 ends after the fermi factor, 1.01 after set confidence, 1.02 holds
// set confidence and create conf cue; absent fields keep their values. A
// record whose cue bits are neither 32 nor 2 to 16 is refused.
#ifndef VISION_ZENDRIK_LEGACY_VFR_ADVANCED_CONVERTER_H_
#define VISION_ZENDRIK_LEGACY_VFR_ADVANCED_CONVERTER_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/Module.h"

class vfr_AdvancedConverter : public epi_Module {
 public:
  vfr_AdvancedConverter();
  vfr_AdvancedConverter(const vfr_AdvancedConverter& moduleA);
  explicit vfr_AdvancedConverter(const ebs_Object& objectA);
  ~vfr_AdvancedConverter() override {}

  // Accepts vfr_AdvancedConverter (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  // The module base and the settings.
  virtual vfr_AdvancedConverter& operator=(const vfr_AdvancedConverter& moduleA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;
  using epi_Module::execute;
  // "get template id": a new ebs_IntObj, or the address of the template-id
  // buffer, holding the cue format id.
  ebs_ObjectPtr execute(const ebs_String& commandA, const ebs_ObjectList& argumentsA) override;
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  ebs_ObjectRef lmRefE;
  ebs_ObjectRef featureVectorCreatorE;
  ebs_ObjectRef cueMapperE;
  int32 outDimE;
  int32 cueBitsE;
  int32 cueFormatIdE;
  float fermiCenterE;
  float fermiFactorE;
  bool setConfidenceE;
  bool normalizeVecE;
  bool createObjectCueE;
  bool createConfCueE;

 private:
  mutable int32 templateIdE;
};

#endif  // VISION_ZENDRIK_LEGACY_VFR_ADVANCED_CONVERTER_H_
