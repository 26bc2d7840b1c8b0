// The classes that make vqc templates from a face (an image and its
// landmark graph): a feature-vector creator computes a vector, the
// quantiser packs it into a vqc_Cue, and the template is stamped with the
// format id, the image stamp and its inv norm, 1 / sqrt of its raw self
// similarity under a normalising relator (1 without one or below 1e-20).
//
// - vqc_CueCreator (0x42300F), a vcv_CueCreator: makes vqc_Cue templates or
//   protected vqc_AdvancedCue ones (4-bit values; the score in fixed point
//   in word 6, so it must lie in [-8, 8)), as its cue pid says.
// - vqc_Converter (0x423001), a pipeline module: makes the template from
//   the carrier's main byte image and spatial graph (after an optional
//   landmark module) into the visual-cue slot, or, with a pre-template mode
//   set ("set pretemplate mode": "off", "out", "in", "restore", the first
//   seven characters in any case):
//
//     mode       source                      result in the carrier
//     0 off      image and graph             template (and confidence)
//     1 out      image and graph             pre-cue, no template
//     2 in       pre-cue                     template, no pre-cue
//     3 restore  pre-cue                     image, chroma, graph
//
//   Without image and graph a carrier holding a pre-cue is its source in
//   every mode. "out" without a pre-cue creator makes the default one: a
//   vpt_SclPreCueCreator on the reference depth graph. "get template id"
//   answers the address of the cue format id.
//
// Records (number-only versions): creator 1.01, "fvc =", "qtz =", "rel =",
// "cue format id =", "cue pid =" (a class header; 1.00 records end before
// it). Converter after the module base 1.02, "lm ref =", "feature vector
// creator ref =", "qtz ref =", "cue format id =", "norm relator ref =",
// "set confidence =", "pre cue mode =", "pre cue creator ="; 1.00 ends after
// the norm relator, 1.01 lacks set confidence.
#ifndef VISION_ZENDRIK_LEGACY_VQC_CONVERTER_H_
#define VISION_ZENDRIK_LEGACY_VQC_CONVERTER_H_

#include "vision/zendrik_legacy/ebs/ClassId.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/vcv/Creators.h"

class vqc_CueCreator : public vcv_CueCreator {
 public:
  vqc_CueCreator();
  vqc_CueCreator(const vqc_CueCreator& creatorA);
  explicit vqc_CueCreator(const ebs_Object& objectA);
  ~vqc_CueCreator() override {}

  // Accepts vqc_CueCreator (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  vcv_CueCreator& operator=(const vcv_CueCreator& creatorA) override;
  using vcv_CueCreator::operator();
  const ebs_ClassId& cuePid() const override { return cuePidE; }
  // eim_ByteImage.
  const ebs_ClassId& preferredImagePid() const override;
  int32 cueFormatId() const override { return cueFormatIdE; }
  // Fills cueA, whose class must be cue pid exactly, and returns scoreA.
  // Missing or wrong creators and relators, a cue of another class and,
  // for protected templates, a score outside [-8, 8) raise ert_Error.
  float process(const eim_Image& imageA, const egp_SpatialGraph& graphA, float scoreA,
                evc_Cue& cueA) const override;
  virtual vqc_CueCreator& operator=(const vqc_CueCreator& creatorA);

  ebs_ObjectRef fvcE;
  ebs_ObjectRef qtzE;
  ebs_ObjectRef relE;
  int32 cueFormatIdE;
  ebs_ClassId cuePidE;
};

class vqc_Converter : public epi_Module {
 public:
  vqc_Converter();
  vqc_Converter(const vqc_Converter& moduleA);
  explicit vqc_Converter(const ebs_Object& objectA);
  ~vqc_Converter() override {}

  // Accepts vqc_Converter (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  virtual vqc_Converter& operator=(const vqc_Converter& moduleA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // Failures raise ert_Error; slots written before a failure stay so.
  void inProcess() const override;
  using epi_Module::execute;
  // "set pretemplate mode" takes a C string (a null one is refused like an
  // unknown mode) and returns null.
  const void* execute(const ebs_String& commandA, const void* argPtrA) override;
  bool executes(const ebs_String& commandA) const override;

  ebs_ObjectRef lmRefE;
  ebs_ObjectRef featureVectorCreatorRefE;
  ebs_ObjectRef qtzRefE;
  int32 cueFormatIdE;
  ebs_ObjectRef normRelatorRefE;
  bool setConfidenceE;
  int32 preCueModeE;
  ebs_ObjectRef preCueCreatorE;
};

#endif  // VISION_ZENDRIK_LEGACY_VQC_CONVERTER_H_
