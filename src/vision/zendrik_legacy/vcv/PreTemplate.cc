/*
 * Pre-template helpers: a parser from a mode name to its constant, a check for whether a carrier's
 * template input comes from its pre-cue, unpacking a pre-cue's image, optional chrominance and
 * graph into a carrier's main slots, and vcv_PreTemplateFace, which keeps shared pointers to a
 * carrier's image, chrominance and graph. take must run before graph, joined or restore, since
 * those dereference the held pointers.
 */
#include "vision/zendrik_legacy/vcv/PreTemplate.h"

#include <cctype>

#include "vision/zendrik_legacy/egp/ClassRegistry.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/ClassRegistry.h"
#include "vision/zendrik_legacy/eim/SegmLCByteImage.h"
#include "vision/zendrik_legacy/eim/UVByteImage.h"

// Lowercases at most 7 characters, so "RESTORE" matches and "Restored" is cut to "restore" and
// matches too; nameA keeps the lowered text, and a null or unknown argument gives -1.
int32 vcv_preTemplateMode(const char* argA, std::string& nameA) {
  nameA.clear();
  if (argA == nullptr) return -1;
  for (int32 i = 0; i < 7 && argA[i] != 0; ++i) {
    nameA += static_cast<char>(tolower(static_cast<unsigned char>(argA[i])));
  }
  if (nameA == "off") return vcv_PRE_TEMPLATE_OFF;
  if (nameA == "out") return vcv_PRE_TEMPLATE_OUT;
  if (nameA == "in") return vcv_PRE_TEMPLATE_IN;
  if (nameA == "restore") return vcv_PRE_TEMPLATE_RESTORE;
  return -1;
}

// True in the in and restore modes, or in any mode when the carrier holds a pre-cue but neither a
// main image nor a main graph.
bool vcv_fromPreCue(int32 modeA, const epi_CommonDCR& carrierA) {
  return modeA == vcv_PRE_TEMPLATE_IN || modeA == vcv_PRE_TEMPLATE_RESTORE ||
         (carrierA.contains(epi_PRE_CUE) && !carrierA.contains(epi_MAIN_BYTE_IMAGE) &&
          !carrierA.contains(epi_MAIN_SPATIAL_GRAPH));
}

// Each slot is created with a registry class and then filled from the pre-cue; the chrominance
// slot is written only when the pre-cue has one.
void vcv_unpackPreCue(const evc_PreCue& preCueA, epi_CommonDCR& carrierA) {
  preCueA.getByteImage(
      dynamic_cast<eim_ByteImage&>(carrierA.set(epi_MAIN_BYTE_IMAGE, eim_classIdArrG[0x05])));
  if (preCueA.hasUVByteImage()) {
    preCueA.getUVByteImage(
        dynamic_cast<eim_UVByteImage&>(carrierA.set(epi_MAIN_UV_IMAGE, eim_classIdArrG[0x1A])));
  }
  preCueA.getGraph(
      dynamic_cast<egp_SpatialGraph&>(carrierA.set(epi_MAIN_SPATIAL_GRAPH, egp_classIdArrG[0x0E])));
}

void vcv_PreTemplateFace::take(const epi_CommonDCR& carrierA) {
  // Image and graph slots must be present; the chrominance is optional and reset to null when
  // absent, so a stale one is never kept.
  imageE = carrierA.held(epi_MAIN_BYTE_IMAGE);
  chromaE =
      carrierA.contains(epi_MAIN_UV_IMAGE) ? carrierA.held(epi_MAIN_UV_IMAGE) : ebs_ObjectPtr();
  graphE = carrierA.held(epi_MAIN_SPATIAL_GRAPH);
}

const egp_SpatialGraph& vcv_PreTemplateFace::graph() const {
  return dynamic_cast<const egp_SpatialGraph&>(*graphE);
}

// Without chrominance the byte image itself is returned; otherwise a new combined image refers to
// both held images.
ebs_ObjectPtr vcv_PreTemplateFace::joined() const {
  if (chromaE.null()) return imageE;
  ebs_ObjectPtr joined;
  joined.adopt(new eim_SegmLCByteImage());
  dynamic_cast<eim_SegmLCByteImage&>(*joined).imagePtr(imageE, chromaE);
  return joined;
}

// Writes the held objects back and removes the visual cue and the pre-cue, so neither outlives the
// restored face data.
void vcv_PreTemplateFace::restore(epi_CommonDCR& carrierA) const {
  carrierA.set(epi_MAIN_BYTE_IMAGE, *imageE);
  if (!chromaE.null()) carrierA.set(epi_MAIN_UV_IMAGE, *chromaE);
  carrierA.set(epi_MAIN_SPATIAL_GRAPH, *graphE);
  carrierA.remove(epi_MAIN_VISUAL_CUE);
  carrierA.remove(epi_PRE_CUE);
}
