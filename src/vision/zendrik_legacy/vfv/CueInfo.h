// vfv_CueInfo (class id 0x428001): one sampling point of a cue model and
// the filter bank sampled there: a 3D position and surface normal in the
// frame of the normalised reference graph, the wave number k of level 0,
// the factor between levels, the envelope width sigma (relative to k), the
// patch radius, the angle of the first direction (degrees), the spread
// exponent axp (the directions cover pi 2^-axp), the number of levels, the
// signed number of directions (spin; negative for mirrored cues), the
// window cut-off (precision, 0 meaning 100), a score, and two optional maps
// for the patch creators. Its feature block has |spin| levels values.
//
// Record, version 1.03. Text, one line without a line end of its own:
// "vfv_CueInfo 1.03", " score=", " pos=(x,y,z)", " surface=(x,y,z)", " k=",
// " factor=", " sigma=" (when not 0), " radius=" (when not 0), " ang=",
// " axp=", " prec=", " levels=", " spin=", then " ivmap= " and " map= " with
// the held object's text, line ends as blanks; every key is optional on
// reading. Version 1.00 text has "position =", "surface =", "k abs =",
// "factor =", "sigma =", "levels =", "spin =", "precision =", "score =".
// Binary: position, surface, k, factor, sigma, radius, ang, axp, levels,
// spin, precision, score, ivmap, map; before 1.02 without radius, ang, axp
// and the maps, 1.02 without ivmap. A read ivmap must be an eim_ImageVecMap
// and a read map an ets_VectorMap, else the read fails and both keep their
// objects.
#ifndef VISION_ZENDRIK_LEGACY_VFV_CUE_INFO_H_
#define VISION_ZENDRIK_LEGACY_VFV_CUE_INFO_H_

#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float3DAlt.h"
#include "vision/zendrik_legacy/ets/Float3DMat.h"
#include "vision/zendrik_legacy/ets/Float3DVec.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vfv_Gabor;

class vfv_CueInfo : public ebs_Object {
 public:
  vfv_CueInfo();
  vfv_CueInfo(const vfv_CueInfo& cueA);
  explicit vfv_CueInfo(const ebs_Object& objectA);
  ~vfv_CueInfo() override {}

  // Accepts this class and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual vfv_CueInfo& operator=(const vfv_CueInfo& cueA);
  // True for any vfv_CueInfo; fields are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // The window radius of the coarsest level: sqrt(2 ln P) sigma /
  // (k factor^(levels-1)); a precision below 1 (other than 0) raises ert_Error.
  float effRadius() const;
  // Mirrored in place about the line x = x0: position x, surface x, spin
  // and angle change.
  void xMirror(float x0A);
  vfv_CueInfo xMirrored() const;
  // |spin| levels.
  int32 vecSize() const;

  // The Gabor magnitudes of the cue, level-major: the position goes
  // through poseA and then mapA to the sampling point; the wave vectors
  // follow the pose and the cue's surface. Needs gaborA initialised.
  void getAbsGaborJet(const eim_ByteImage& imageA, const ets_Float3DAlt& poseA,
                      const ets_VectorMap2D& mapA, const vfv_Gabor& gaborA,
                      ets_FloatVec& jetA) const;

  ets_Float3DVec positionE;
  ets_Float3DVec surfaceE;
  float kE;
  float factorE;
  float sigmaE;
  float radiusE;
  float angE;
  float axpE;
  int32 levelsE;
  int32 spinE;
  float precisionE;
  float scoreE;
  ebs_ObjectRef ivmapE;
  ebs_ObjectRef mapE;

 private:
  // The maps read, when they hold an image-to-vector map and a vector map.
  void takeMaps(ebs_ObjectRef& ivmapA, ebs_ObjectRef& mapA);
};

// The rotation that turns the viewer-facing normal (0, 0, -1) into the
// direction of surfaceA: the identity for a zero vector, a half turn about
// x for a vector along +z. clampA clamps the cosine to [-1, 1] and takes
// the angle in double precision.
ets_Float3DMat vfv_surfaceRotation(const ets_Float3DVec& surfaceA, bool clampA);

// How a creator samples a cue's jet beyond getAbsGaborJet: the function
// text of its errors, sigma 0 refused, the surface's angle clamped, the
// surface's turn from the viewing axis limited to maxDepthAngleE degrees
// (no limit at 180 or more), the jet scaled to unit length, and the
// directions' spread 2^-axp rounded to float before it is used (with the
// start angle converted by the double constant pi/180).
struct vfv_JetRule {
  const char* functionE = "void vfv_CueInfo::getAbsGaborJet(....)";
  bool refuseZeroSigmaE = false;
  bool clampAngleE = false;
  float maxDepthAngleE = 180.0f;
  bool normalizeE = false;
  bool floatSpreadE = false;
};

// matA turned towards the viewer so that its third column lies at most
// maxDepthAngleA degrees from the viewing axis (no change at 180 or more);
// a column pointing straight away turns about x. singleA takes the two
// angles in single precision.
void vfv_limitDepth(float maxDepthAngleA, bool singleA, ets_Float3DMat& matA);

void vfv_gaborJet(const vfv_CueInfo& cueA, const eim_ByteImage& imageA,
                  const ets_Float3DAlt& poseA, const ets_VectorMap2D& mapA,
                  const vfv_Gabor& gaborA, const vfv_JetRule& ruleA, ets_FloatVec& jetA);

#endif  // VISION_ZENDRIK_LEGACY_VFV_CUE_INFO_H_
