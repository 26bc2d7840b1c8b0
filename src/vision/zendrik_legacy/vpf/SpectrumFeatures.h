// Look-up weak features on a contiguous byte patch (row step = patch width;
// the row step, mean and inverse deviation passed to activity are not
// used): each element value t selects bin vpf_binOf(t, T) of the element's
// table of T entries, and the activity is the sum of the selected entries.
//
// - vpf_FourierFeature (0x41C00A): the elements are the w (h >> 1) values of
//   the patch's magnitude spectrum after a radial tone-down and a
//   normalisation (vpf_createForierPatch), t = spectrum factor - offset. The
//   patch must be square with a power-of-two side of at least 8 (else the
//   FFT engine's ert_Error). Its scratch images and FFT engine make one
//   feature usable by one thread at a time.
// - vpf_GlpFeature (0x41C00B): K byte templates of tw x th; element k is the
//   correlation coefficient c of template k with the patch window at
//   position k (y pw + x), t = c factor - offset.
//
// Records (version 1.00, number only): Fourier "fac arr =      ", "thr arr =
// ", "act arr =      ", "patch width =  ", "patch height = ", "tbl size =
// "; Glp "ptc arr =      ", "idx arr =      ", "fac arr =      ", "thr arr =
// ", "act arr =      ", "width =        ", "height =       ", "patch width =
// ", "patch height = ", "tbl size =     ". Reading refuses arrays shorter
// than the elements need, a table size below 1, Glp templates that leave the
// patch, template arrays that are not K tw th bytes, and tw th above 256.
#ifndef VISION_ZENDRIK_LEGACY_VPF_SPECTRUM_FEATURES_H_
#define VISION_ZENDRIK_LEGACY_VPF_SPECTRUM_FEATURES_H_

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/egc/FrqTrafo.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

// Fades the image towards its mean with the distance r from the point
// (W/2, H/2): pixel = (1 - g) mean + g pixel, g = 1 / (1 + exp(k (r - r0))),
// k = 8 / (W/2), r0 = W/2 - W/8.
void vpf_radialToneDown(eim_FloatImage& imageA);
// Zero mean and unit variance (all 0 for a constant image).
void vpf_normalize(eim_FloatImage& imageA);
// The spectrum of a contiguous width x height byte patch: toned down and
// normalised into imageA, transformed by fftA into the magnitude spectrumA,
// whose first height >> 1 rows remain (the buffer is kept).
void vpf_createForierPatch(const uint8* patchA, int32 widthA, int32 heightA, const egc_FFT2D& fftA,
                           eim_FloatImage& imageA, eim_FloatImage& spectrumA);

class vpf_FourierFeature : public vpf_Feature {
 public:
  vpf_FourierFeature() { rawInit(); }
  vpf_FourierFeature(const vpf_FourierFeature& featureA);
  explicit vpf_FourierFeature(const ebs_Object& objectA);
  ~vpf_FourierFeature() override {}

  // Accepts vpf_FourierFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vpf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vpf_Feature& operator=(const vpf_Feature& featureA) override;
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint8* patchA, int32 strideA, float avgA, float invDevA) const override;
  using vpf_Feature::activity;
  virtual vpf_FourierFeature& operator=(const vpf_FourierFeature& featureA);

  void rawInit() { widthE = heightE = tableSizeE = 0; }
  // Zero factors, offsets and tables for a width x height patch.
  void init(int32 widthA, int32 heightA, int32 tableSizeA);
  // Element indexA: its offset, factor and the first T values of tableA
  // (not checked).
  void set(int32 indexA, float thresholdA, float factorA, const ebs_FloatArr& tableA);

 private:
  ebs_FloatArr facArrE;
  ebs_FloatArr thrArrE;
  ebs_FloatArr actArrE;
  int32 widthE;
  int32 heightE;
  int32 tableSizeE;
  egc_FFT2D fftE;
  mutable eim_FloatImage imageE;
  mutable eim_FloatImage spectrumE;
};

class vpf_GlpFeature : public vpf_Feature {
 public:
  vpf_GlpFeature() { rawInit(); }
  vpf_GlpFeature(const vpf_GlpFeature& featureA);
  explicit vpf_GlpFeature(const ebs_Object& objectA);
  ~vpf_GlpFeature() override {}

  // Accepts vpf_GlpFeature and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using vpf_Feature::operator==;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vpf_Feature& operator=(const vpf_Feature& featureA) override;
  int32 patchWidth() const override { return widthE; }
  int32 patchHeight() const override { return heightE; }
  float activity(const uint8* patchA, int32 strideA, float avgA, float invDevA) const override;
  using vpf_Feature::activity;
  virtual vpf_GlpFeature& operator=(const vpf_GlpFeature& featureA);

  void rawInit();
  // Stores the patch, template and table sizes; the arrays stay.
  void init(int32 patchWidthA, int32 patchHeightA, int32 templateWidthA, int32 templateHeightA,
            int32 tableSizeA);
  // Appends template tmplA (tw th values) at positionA (y pw + x): scaled to
  // unit length and quantised to bytes over its range; its norm moves into
  // the factor. A template of another size, one that leaves the patch or a
  // table of fewer than T values raise ert_Error and change nothing.
  void add(int32 positionA, const ebs_FloatArr& tmplA, float factorA, float thrA,
           const ebs_FloatArr& tableA);

  const ebs_ByteArr& ptcArr() const { return ptcArrE; }
  const ebs_FloatArr& facArr() const { return facArrE; }

 private:
  // Raises ert_Error naming functionA unless every template lies inside the
  // patch and the arrays fit the sizes.
  void checkIntegrity(const char* functionA) const;

  ebs_ByteArr ptcArrE;
  ebs_ShortArr idxArrE;
  ebs_FloatArr facArrE;
  ebs_FloatArr thrArrE;
  ebs_FloatArr actArrE;
  int32 templateWidthE;
  int32 templateHeightE;
  int32 widthE;
  int32 heightE;
  int32 tableSizeE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_SPECTRUM_FEATURES_H_
