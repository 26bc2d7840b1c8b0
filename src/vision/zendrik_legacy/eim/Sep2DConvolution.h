// eim_Sep2DConvolution (class id 0x401D): filters a float image with a
// separable kernel, every row with the x kernel and then every column of
// that result with the y kernel, as a correlation (not mirrored) with
// pixels outside the image counting as zero, all in single precision.
//
// Kernels have a positive odd length K = 2h + 1, coefficient h at the
// centre; the setters, read and the filter refuse others. Record after the
// class header: the version (text "1.00 "; binary int32 100), then text
// "x kernel = " <vector> "\n" "y kernel = " <vector> "\n", binary the two
// vectors in that order (each an ets_FloatVec with its class header).
#ifndef VISION_ZENDRIK_LEGACY_EIM_SEP2D_CONVOLUTION_H_
#define VISION_ZENDRIK_LEGACY_EIM_SEP2D_CONVOLUTION_H_

#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/ImageTrafo.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"

class eim_Sep2DConvolution : public eim_ImageTrafo {
 public:
  eim_Sep2DConvolution() {}
  // Copies both kernels (not the work image).
  eim_Sep2DConvolution(const eim_Sep2DConvolution& convA);
  ~eim_Sep2DConvolution() override {}

  eim_Sep2DConvolution& operator=(const eim_Sep2DConvolution& convA);
  // Accepts eim_Sep2DConvolution (or a class derived from it).
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using eim_ImageTrafo::operator=;
  // Not available: raises ert_NotImplementedError.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  // Refuses kernels that are empty or of even length.
  esm_InStream& read(esm_InStream& inA) override;
  // Empties both kernels and releases the work image's pixels.
  void free() override;

  // A kernel of positive odd length, else ert_Error ("illegal kernel
  // size") with the kernel unchanged.
  void xKernel(const ets_FloatVec& kernelA);
  void yKernel(const ets_FloatVec& kernelA);
  const ets_FloatVec& xKernel() const { return xKernelE; }
  const ets_FloatVec& yKernel() const { return yKernelE; }

  // Float images (or derived) in and out.
  bool supports(const ebs_ClassId& inA, const ebs_ClassId& outA) const override;
  using eim_ImageTrafo::process;
  // inA and outA must be float images (ert_Error before any pixel is
  // written); then both passes. Both kernels must be set.
  void process(const eim_Image& inA, eim_Image& outA) const override;
  // Both passes without the class checks.
  void convolve(const eim_FloatImage& inA, eim_FloatImage& outA) const;
  // One pass each; outA takes inA's size (an image shorter than the kernel
  // in that direction gives zeros). outA must not be inA.
  void xConvolve(const eim_FloatImage& inA, eim_FloatImage& outA) const;
  void yConvolve(const eim_FloatImage& inA, eim_FloatImage& outA) const;

 private:
  ets_FloatVec xKernelE;
  ets_FloatVec yKernelE;
  mutable eim_FloatImage workImageE;
};

#endif  // VISION_ZENDRIK_LEGACY_EIM_SEP2D_CONVOLUTION_H_
