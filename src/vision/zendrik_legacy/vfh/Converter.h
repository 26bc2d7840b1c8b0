// The template converters of the binary-template module: pipeline modules
// that turn the carrier's face (epi_MAIN_BYTE_IMAGE, epi_MAIN_SPATIAL_GRAPH)
// into a template in epi_MAIN_VISUAL_CUE (an evc_IdCue under the carrier's
// image id), after an optional landmarker ("lm ref").
//
// - vfh_Converter (0x415001): around each selected node of the reference
//   graph laid onto the face, the radius-weighted Fourier magnitudes of the
//   upper half of a patch inside the node's ring ["f min", "f max"), mapped
//   and normalised; stored with weights from the node's error rate "eer" and
//   thresholds "thr" as a vfr_SivCue (bit, float or compact vectors by "cue
//   bits") or as a vfh_BitVecArrCue. Faces below "min confidence" or "min
//   eye distance" lose the cue slot instead. Per-node settings are one
//   ebs_FloatObj for all nodes or an ebs_FloatArr with a value per node.
//   Record: epi_Module record, version 1.08 (1.00 .. 1.07 read), keys
//   padded to 18 characters; a per-node setting of another class is
//   refused.
// - vfh_AdvancedConverter (0x415012): the gray-value patches of the
//   selected nodes as zero-mean unit vectors ("local vec map" each), joined,
//   mapped by "global vec map" and stored at unit length as an evc_FloatCue
//   (fermi center 0, fermi factor 4). Record: epi_Module record, version
//   1.00, keys padded to 15 characters.
//
// Patches that reach beyond the normalised face are filled with 0 there.
#ifndef VISION_ZENDRIK_LEGACY_VFH_CONVERTER_H_
#define VISION_ZENDRIK_LEGACY_VFH_CONVERTER_H_

#include <vector>

#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ObjectRef.h"
#include "vision/zendrik_legacy/ege/RBFMap.h"
#include "vision/zendrik_legacy/egc/FrqTrafo.h"
#include "vision/zendrik_legacy/egp/SpatialGraph.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/epi/Module.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

class vfh_Converter : public epi_Module {
 public:
  vfh_Converter();
  vfh_Converter(const vfh_Converter& converterA);
  explicit vfh_Converter(const ebs_Object& objectA);
  ~vfh_Converter() override {}

  // Accepts only a vfh_Converter.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;

  virtual vfh_Converter& operator=(const vfh_Converter& converterA);

  // The node's setting (empty: 0, for fMax 2 pi). Another class, or an
  // array without a value for the node, raises ert_Error.
  float fMin(int32 indexA) const;
  float fMax(int32 indexA) const;
  float thr(int32 indexA) const;
  float eer(int32 indexA) const;
  // The ring coordinate of every coefficient the node's vector keeps.
  ebs_FloatArr frqArr(int32 indexA) const;

  ebs_ObjectRef lmRefE;
  ebs_ObjectRef refGraphE;
  float eyeDistanceE;
  int32 patchWidthE;
  int32 patchBitE;
  bool warpImageE;
  ebs_ObjectRef fMinE;
  ebs_ObjectRef fMaxE;
  ebs_ObjectRef uniMapE;
  ebs_ObjectRef vectorMapArrE;
  ebs_ObjectRef eerE;
  ebs_ObjectRef thrE;
  ebs_ObjectRef regionAnalyzerE;
  int32 subDimE;
  int32 cueVectorsE;
  bool zeroAvgE;
  bool normalizeE;
  int32 cueBitsE;
  int32 cueFormatIdE;
  float fermiCenterE;
  float fermiFactorE;
  float minEyeDistanceE;
  float minConfidenceE;
  bool createBitVecArrCueE;

 private:
  // The vector of the node at the patch position.
  void nodeVector(int32 nodeA, const ets_Float3DVec& positionA, ets_FloatVec& vecA) const;

  mutable eim_ByteImage normImageE;
  mutable ege_RBFMap2D rbfE;
  mutable egp_SpatialGraph workGraphE;
  mutable eim_FloatImage patchE;
  mutable eim_FloatImage spectrumE;
  mutable egc_FFT2D fftE;
  mutable std::vector<ets_FloatVec> vecArrE;
};

class vfh_AdvancedConverter : public epi_Module {
 public:
  vfh_AdvancedConverter();
  vfh_AdvancedConverter(const vfh_AdvancedConverter& converterA);
  explicit vfh_AdvancedConverter(const ebs_Object& objectA);
  ~vfh_AdvancedConverter() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  epi_Module& operator=(const epi_Module& moduleA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override { epi_Module::free(); }

  void inProcess() const override;

  virtual vfh_AdvancedConverter& operator=(const vfh_AdvancedConverter& converterA);

  ebs_ObjectRef lmRefE;
  ebs_ObjectRef refGraphE;
  float eyeDistanceE;
  int32 patchWidthE;
  int32 patchBitE;
  bool warpImageE;
  ebs_ObjectRef localVecMapE;
  ebs_ObjectRef globalVecMapE;

 private:
  mutable eim_ByteImage normImageE;
  mutable eim_ByteImage patchE;
  mutable ege_RBFMap2D rbfE;
  mutable egp_SpatialGraph workGraphE;
  mutable ets_FloatVec vecE;
};

// Stand-alone forms of the patch steps.
// Fades the image towards its mean with the distance from (W/2, H/2)
// (integer halves): weight 1 / (1 + exp((8 / w) (r - (w - W/8)))), w = W/2;
// an image narrower than 2 raises ert_Error.
void vfh_radialToneDown(eim_FloatImage& imageA);
// Zero mean and unit standard deviation; a flat image becomes all 0.
void vfh_normalize(eim_FloatImage& imageA);
// The w x h section centred on (x, y) (0 beyond the image), toned down and
// normalised; outA receives the magnitudes of its Fourier transform, each
// times its radius r from the centre inside the ring (w/2) fMin / pi <= r <
// (w/2) fMax / pi, 0 outside.
void vfh_createAbsImg(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA, int32 hA,
                      eim_FloatImage& outA, float fMinA, float fMaxA);
// The ring values of the upper h/2 rows of that spectrum, row by row, at
// unit length.
void vfh_createCue(const eim_ByteImage& imageA, int32 xA, int32 yA, int32 wA, int32 hA,
                   ets_FloatVec& vecA, float fMinA, float fMaxA);
// factor 1 copies; f >= 2 averages 2^(f-1) square blocks (rounded to the
// nearest). The same image as input and output, or a factor below 1, raise
// ert_Error.
void vfh_filteredDownScale(const eim_ByteImage& inA, int32 factorA, eim_ByteImage& outA);

#endif  // VISION_ZENDRIK_LEGACY_VFH_CONVERTER_H_
