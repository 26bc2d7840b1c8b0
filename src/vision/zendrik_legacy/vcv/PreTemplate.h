// What the converter modules (vcv_ConverterModule, vqc_Converter) share
// about pre-templates: the modes "set pretemplate mode" chooses, the face a
// template or pre-template is made of, and how a pre-cue becomes that face
// again.
//
//   mode       source                                result in the carrier
//   0 off      carrier (or the pre-cue alone)        template
//   1 out      carrier (or the pre-cue alone)        pre-cue, no template
//   2 in       pre-cue                               template, no pre-cue
//   3 restore  pre-cue                               image, chroma, graph
#ifndef VISION_ZENDRIK_LEGACY_VCV_PRE_TEMPLATE_H_
#define VISION_ZENDRIK_LEGACY_VCV_PRE_TEMPLATE_H_

#include <string>

#include "vision/zendrik_legacy/ebs/ObjectPtr.h"
#include "vision/zendrik_legacy/epi/CommonDCR.h"
#include "vision/zendrik_legacy/evc/PreCue.h"

enum vcv_PreTemplateMode : int32 {
  vcv_PRE_TEMPLATE_OFF = 0,
  vcv_PRE_TEMPLATE_OUT = 1,
  vcv_PRE_TEMPLATE_IN = 2,
  vcv_PRE_TEMPLATE_RESTORE = 3
};

// The mode that argA names ("off", "out", "in", "restore": its first seven
// characters in any case), or -1 for another name and for a null argA.
// nameA becomes those characters in lower case.
int32 vcv_preTemplateMode(const char* argA, std::string& nameA);

// Whether a converter in modeA makes its face from the carrier's pre-cue:
// in the modes in and restore, and in any mode when the carrier holds a
// pre-cue but neither a main byte image nor a main spatial graph.
bool vcv_fromPreCue(int32 modeA, const epi_CommonDCR& carrierA);

// Fills the carrier's main byte image, main uv image (when the pre-cue has
// one) and main spatial graph from the pre-cue.
void vcv_unpackPreCue(const evc_PreCue& preCueA, epi_CommonDCR& carrierA);

// The face a template or pre-template is made of.
struct vcv_PreTemplateFace {
  // Holds the carrier's main byte image, main uv image (null without one)
  // and main spatial graph; the caller has checked their classes.
  void take(const epi_CommonDCR& carrierA);
  const egp_SpatialGraph& graph() const;
  // The image joined with the chrominance into an eim_SegmLCByteImage; the
  // image itself without chrominance.
  ebs_ObjectPtr joined() const;
  // The result of the restore mode: image, chrominance (when there is one)
  // and graph into the carrier, its template and pre-cue removed.
  void restore(epi_CommonDCR& carrierA) const;

  ebs_ObjectPtr imageE;
  ebs_ObjectPtr chromaE;
  ebs_ObjectPtr graphE;
};

#endif  // VISION_ZENDRIK_LEGACY_VCV_PRE_TEMPLATE_H_
