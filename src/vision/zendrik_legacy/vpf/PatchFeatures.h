// Weak features that score a gray byte patch from its pixels, each pixel
// normalised first: z = (v - mean) invDev in single precision.
//
// - vpf_PixelFeature (0x41C007): one threshold vote per pixel: + weight when
//   threshold < z, else - weight (equal or not a number votes against).
// - vpf_NdpFeature (0x41C008): one table of H bins per pixel; the bin is
//   (z - thr) fac rounded (ties to even), taken as int16 and clamped to
//   0 .. H-1 (vpf_binOf).
// - vpf_LogisticFeature (0x41C003): a linear filter with byte weights (each
//   byte stands for lo + byte ffc) and the bounded output post fac
//   tanh(x / 2), x the weights' dot product with the normalised patch minus
//   thr.
// All three read pixel (x, y) at patch[y stride + x], the window of a wider
// image as well as a contiguous patch. A 0 x 0 feature scores 0.
//
// Records (version 1.00, number only), text keys in order:
// pixel "thr arr = ", "wgt arr = ", "patch width =  ", "patch height = ";
// NDP "h size =       ", "thr =          ", "fac =          ", "patch width =
// ", "patch height = ", "wgt arr =      "; logistic "data =         ", "ffc =
// ", "sum =          ", "thr =          ", "patch width =  ", "patch height =
// ", "post fac =     ". Reading refuses negative sizes, arrays shorter than
// the patch needs and NDP bin counts below 1.
#ifndef VISION_ZENDRIK_LEGACY_VPF_PATCH_FEATURES_H_
#define VISION_ZENDRIK_LEGACY_VPF_PATCH_FEATURES_H_

#include <string>

#include "vision/zendrik_legacy/ebs/ByteArr.h"
#include "vision/zendrik_legacy/ebs/FloatArr.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/vpf/Feature.h"

// The bin of a look-up table of tableSizeA entries for the value tA: tA
// rounded to the nearest integer (ties to even), its low 16 bits as a
// signed value, limited to tableSizeA - 1 and then to 0.
int32 vpf_binOf(float tA, int32 tableSizeA);

// The text "ebs_Object& <class>::operator=( const ebs_Object& objectA ) "
// of a class's assignment refusal.
std::string vpf_assignFunction(const ebs_ClassId& classA);

class vpf_PixelFeature : public vpf_Feature {
 public:
  vpf_PixelFeature() { rawInit(); }
  vpf_PixelFeature(const vpf_PixelFeature& featureA);
  explicit vpf_PixelFeature(const ebs_Object& objectA);
  ~vpf_PixelFeature() override {}

  // Accepts vpf_PixelFeature and its derived classes.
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
  virtual vpf_PixelFeature& operator=(const vpf_PixelFeature& featureA);

  void rawInit() { widthE = heightE = 0; }
  // widthA x heightA pixels, every threshold and weight 0.
  void init(int32 widthA, int32 heightA);
  // The threshold and weight of pixel indexA (y width + x); the index is not
  // checked.
  void set(int32 indexA, float thresholdA, float weightA);
  const ebs_FloatArr& thrArr() const { return thrArrE; }
  const ebs_FloatArr& wgtArr() const { return wgtArrE; }

 private:
  ebs_FloatArr thrArrE;
  ebs_FloatArr wgtArrE;
  int32 widthE;
  int32 heightE;
};

class vpf_NdpFeature : public vpf_Feature {
 public:
  vpf_NdpFeature() { rawInit(); }
  vpf_NdpFeature(const vpf_NdpFeature& featureA);
  explicit vpf_NdpFeature(const ebs_Object& objectA);
  ~vpf_NdpFeature() override {}

  // Accepts vpf_NdpFeature and its derived classes.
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
  virtual vpf_NdpFeature& operator=(const vpf_NdpFeature& featureA);

  void rawInit();
  // An all-zero table of binCountA bins per pixel and the bin parameters.
  void init(int32 widthA, int32 heightA, int32 binCountA, float thrA, float facA);
  // Copies the first H values of rowA into the bins of pixel indexA (not
  // checked).
  void set(int32 indexA, const ebs_FloatArr& rowA);
  const ebs_FloatArr& wgtArr() const { return wgtArrE; }

 private:
  int32 binCountE;
  float thrE;
  float facE;
  int32 widthE;
  int32 heightE;
  ebs_FloatArr wgtArrE;
};

class vpf_LogisticFeature : public vpf_Feature {
 public:
  vpf_LogisticFeature() { rawInit(); }
  // The default feature, then create with the same arguments.
  vpf_LogisticFeature(ets_FloatVec& vecA, float thrA, float postFacA, int32 widthA, int32 heightA);
  vpf_LogisticFeature(const vpf_LogisticFeature& featureA);
  explicit vpf_LogisticFeature(const ebs_Object& objectA);
  ~vpf_LogisticFeature() override {}

  // Accepts vpf_LogisticFeature and its derived classes.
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
  virtual vpf_LogisticFeature& operator=(const vpf_LogisticFeature& featureA);

  void rawInit();
  // Quantises the weights vecA (widthA x heightA of them, else ert_Error)
  // to bytes over their range: byte = (v - lo) 256 / (hi - lo), truncated
  // and limited to 255; ffc = (hi - lo) / 256, sum = ffc (sum of bytes). A
  // constant vector has no range and is refused (ert_Error). Nothing changes
  // on failure.
  void create(ets_FloatVec& vecA, float thrA, float postFacA, int32 widthA, int32 heightA);
  // The weight bytes as a width x height BMP image, a viewing aid.
  void writeImage(const char* fileA) const;

  const ebs_ByteArr& data() const { return dataE; }
  float ffc() const { return ffcE; }
  float sum() const { return sumE; }
  float thr() const { return thrE; }
  void thr(float thrA) { thrE = thrA; }
  float postFac() const { return postFacE; }

 private:
  ebs_ByteArr dataE;
  float ffcE;
  float sumE;
  float thrE;
  int32 widthE;
  int32 heightE;
  float postFacE;
};

#endif  // VISION_ZENDRIK_LEGACY_VPF_PATCH_FEATURES_H_
