// The settings and work that the Gabor and gradient-phase creators share:
// the kernel set, the reference graph and the node bits that select and
// mirror nodes, the normalised face (see vfr_FaceFrame) and the sparse cue
// image with the jets it extracts.
#ifndef VISION_ZENDRIK_LEGACY_VFR_GABOR_FRAME_H_
#define VISION_ZENDRIK_LEGACY_VFR_GABOR_FRAME_H_

#include <string>

#include "vision/zendrik_legacy/egc/APhCueArr.h"
#include "vision/zendrik_legacy/egc/APhSpcCueImg.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/vfr/FaceFrame.h"

class vfr_GaborFrame {
 public:
  vfr_GaborFrame();
  // The settings only; the work is not copied.
  vfr_GaborFrame(const vfr_GaborFrame& frameA);
  vfr_GaborFrame& operator=(const vfr_GaborFrame& frameA);
  virtual ~vfr_GaborFrame() {}

  // Whether node indexA of the reference graph is sampled (every node for
  // filter bit -1) and whether it is mirrored.
  bool passesFilter(const egp_SpatialGraph& graphA, int32 indexA) const;
  bool mirrored(const egp_SpatialGraph& graphA, int32 indexA) const;

  ebs_BitField filterMask() const;

  egc_GaborParam gaborParamE;
  ebs_ObjectRef refGraphE;
  int32 filterBitE;
  int32 mirrorBitE;
  float eyeDistanceE;
  int32 workWidthE;
  bool backgroundSuppressionE;
  bool histEqualizationE;
  ebs_ObjectRef vectorMapE;

 protected:
  // The fields from the kernel set to the equalisation flag, keys padded
  // with blanks to keyWidthA characters.
  void writeSettings(esm_OutStream& outA, int32 keyWidthA) const;
  // The same fields of a record of versionA: the filter bit from version
  // filterFromA, the mirror bit from mirrorFromA and the background
  // suppression from backgroundFromA on; absent fields keep their values.
  void readSettings(esm_InStream& inA, int32 versionA, int32 filterFromA, int32 mirrorFromA,
                    int32 backgroundFromA);
  // The references hold a graph and a vector map, else ert_Error.
  void checkSettings(const char* functionA) const;
  // The face normalised onto the reference graph in the work image.
  void normalizeFace(const eim_Image& imageA, const egp_SpatialGraph& graphA,
                     const char* functionA) const;

  mutable vfr_FaceFrame frameE;
  mutable egc_APhSpcCueImg cueImageE;
  mutable egc_APhHomCueArr cueArrE;
};

// Radians of one unit of a 16-bit phase (pi / 32768).
constexpr double vfr_RADIANS_PER_PHASE_UNIT = 9.587379924285257e-05;

// "key = " padded with blanks to widthA characters.
std::string vfr_paddedKey(const char* keyA, int32 widthA);

#endif  // VISION_ZENDRIK_LEGACY_VFR_GABOR_FRAME_H_
