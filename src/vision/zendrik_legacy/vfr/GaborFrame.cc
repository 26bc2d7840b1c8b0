/*
 * Holds the settings and the shared work state of the Gabor and gradient-phase creators. It copies
 * the settings, selects and mirrors nodes by group bits, writes and reads the common record fields
 * behind version gates, checks the references, and normalises the face into frameE. A creator's
 * read calls readSettings and then checkSettings. Its process calls normalizeFace first, and the
 * work image and reference graph left in frameE feed the jet extraction that follows.
 */
#include "vision/zendrik_legacy/vfr/GaborFrame.h"

#include <string>

#include "vision/zendrik_legacy/ebs/FieldRecord.h"

// The key gets one blank and is then padded with blanks. A key that is already as long as the
// width keeps its single blank. For example, "background suppression =" (24 characters) becomes 25
// at width 24 and exactly 25 at width 25.
std::string vfr_paddedKey(const char* keyA, int32 widthA) {
  std::string key = std::string(keyA) + " ";
  if (static_cast<int32>(key.size()) < widthA) key.resize(static_cast<size_t>(widthA), ' ');
  return key;
}

// Filter bit -1 samples every node and mirror bit -1 mirrors none.
vfr_GaborFrame::vfr_GaborFrame()
    : filterBitE(-1),
      mirrorBitE(-1),
      eyeDistanceE(100.0f),
      workWidthE(128),
      backgroundSuppressionE(false),
      histEqualizationE(false) {}

// Delegating to the default constructor first leaves frameE, cueImageE and cueArrE freshly
// constructed; only the settings are copied.
vfr_GaborFrame::vfr_GaborFrame(const vfr_GaborFrame& frameA) : vfr_GaborFrame() {
  *this = frameA;
}

vfr_GaborFrame& vfr_GaborFrame::operator=(const vfr_GaborFrame& frameA) {
  if (this == &frameA) return *this;
  gaborParamE = frameA.gaborParamE;
  refGraphE = frameA.refGraphE;
  filterBitE = frameA.filterBitE;
  mirrorBitE = frameA.mirrorBitE;
  eyeDistanceE = frameA.eyeDistanceE;
  workWidthE = frameA.workWidthE;
  backgroundSuppressionE = frameA.backgroundSuppressionE;
  histEqualizationE = frameA.histEqualizationE;
  vectorMapE = frameA.vectorMapE;
  return *this;
}

bool vfr_GaborFrame::passesFilter(const egp_SpatialGraph& graphA, int32 indexA) const {
  // -1 selects every node. Any other value tests that bit in the node's group bits.
  return filterBitE == -1 || graphA.groupBF(indexA).bit(filterBitE);
}

bool vfr_GaborFrame::mirrored(const egp_SpatialGraph& graphA, int32 indexA) const {
  return mirrorBitE != -1 && graphA.groupBF(indexA).bit(mirrorBitE);
}

ebs_BitField vfr_GaborFrame::filterMask() const {
  // -1 yields vfr_ALL_BITS. Otherwise "& 31" keeps the shift within 0 .. 31, so a filter bit of 37
  // gives the mask of bit 5.
  return ebs_BitField(filterBitE == -1 ? vfr_ALL_BITS : 1u << (filterBitE & 31));
}

// The order of these fields must match readSettings, since a binary record holds the values alone,
// without keys.
void vfr_GaborFrame::writeSettings(esm_OutStream& outA, int32 keyWidthA) const {
  ebs_writeField(outA, vfr_paddedKey("gabor param =", keyWidthA).c_str(), gaborParamE);
  ebs_writeField(outA, vfr_paddedKey("ref graph =", keyWidthA).c_str(), refGraphE);
  ebs_writeField(outA, vfr_paddedKey("filter bit =", keyWidthA).c_str(), filterBitE);
  ebs_writeField(outA, vfr_paddedKey("mirror bit =", keyWidthA).c_str(), mirrorBitE);
  ebs_writeField(outA, vfr_paddedKey("eye distance =", keyWidthA).c_str(), eyeDistanceE);
  ebs_writeField(outA, vfr_paddedKey("work width =", keyWidthA).c_str(), workWidthE);
  ebs_writeField(outA, vfr_paddedKey("background suppression =", keyWidthA).c_str(),
                 backgroundSuppressionE);
  ebs_writeField(outA, vfr_paddedKey("hist equalization =", keyWidthA).c_str(),
                 histEqualizationE);
}

void vfr_GaborFrame::readSettings(esm_InStream& inA, int32 versionA, int32 filterFromA,
                                  int32 mirrorFromA, int32 backgroundFromA) {
  ebs_readField(inA, "gabor param =", gaborParamE);
  ebs_readField(inA, "ref graph =", refGraphE);
  if (versionA >= filterFromA) ebs_readField(inA, "filter bit =", filterBitE);
  if (versionA >= mirrorFromA) ebs_readField(inA, "mirror bit =", mirrorBitE);
  ebs_readField(inA, "eye distance =", eyeDistanceE);
  ebs_readField(inA, "work width =", workWidthE);
  if (versionA >= backgroundFromA) {
    ebs_readField(inA, "background suppression =", backgroundSuppressionE);
  }
  ebs_readField(inA, "hist equalization =", histEqualizationE);
}

void vfr_GaborFrame::checkSettings(const char* functionA) const {
  vfr_checkGraphRef(refGraphE, functionA, "ref graph");
  vfr_checkMapRef(vectorMapE, functionA, "vector map");
}

void vfr_GaborFrame::normalizeFace(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                                   const char* functionA) const {
  // frameE is mutable, so this const call overwrites the work state left by the previous process
  // call on the same object.
  frameE.normalize(imageA, graphA, refGraphE, eyeDistanceE, workWidthE, backgroundSuppressionE,
                   histEqualizationE, functionA);
}
