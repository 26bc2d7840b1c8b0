// The frequency-domain Gabor transform: every kernel's response at every
// point of a square image whose side is a power of two.
//
// egc_FFT2D is a complex radix-2 FFT for n x n images (n a power of two, at
// least 8 for image transforms). Its spectra are centred: spectrum pixel
// (row r, column c) holds the frequency ((c - n/2) h, (n/2 - r) h) with
// h = 2 pi / n, y counted upward, so the constant term lies at (n/2, n/2).
// The forward transform is scaled by 1 / n^2, the backward one is not, so a
// forward and backward pair restores the input. Other modules use it as a
// general image FFT. It is neither copyable nor assignable (both raise
// ert_NotImplementedError); its tables and buffers are working state that
// even const operations rebuild.
//
// egc_FrqKernel (class id 0x16005) is one Gabor kernel sampled in the
// frequency domain on a small window of a W x W spectrum, and egc_FrqTrafo
// (class id 0x16003) holds one such kernel per kernel of a Gabor parameter
// set: it transforms an image once and, per kernel, multiplies the kernel's
// window of the spectrum by the kernel and transforms that window back at
// reduced resolution (at least W/8 wide). The response at output pixel
// (r, c) belongs to image position (c W/m, r W/m) and is demodulated by the
// window's centre frequency (the kernel's k offset o): it is the response
// times exp(-i (o.x X - o.y Y)).
//
// Records: egc_FrqKernel writes version 1.00 (number only) and its fields as
// "key = value" lines; egc_FrqTrafo is rebuilt from Gabor parameters and is
// not stored (write and read raise ert_NotImplementedError after the class
// header).
#ifndef VISION_ZENDRIK_LEGACY_EGC_FRQ_TRAFO_H_
#define VISION_ZENDRIK_LEGACY_EGC_FRQ_TRAFO_H_

#include "vision/zendrik_legacy/ebs/ComplexArr.h"
#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/egc/GaborParam.h"
#include "vision/zendrik_legacy/eim/ComplexImage.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/ets/Rect.h"

class egc_FFT2D {
 public:
  egc_FFT2D() : widthE(0) {}
  // Both raise ert_NotImplementedError.
  egc_FFT2D(const egc_FFT2D& fftA);
  egc_FFT2D& operator=(const egc_FFT2D& fftA);

  // Sets the side n. n <= 0 and n >= 8 that is not a power of two raise
  // ert_RangeError; sides below 8 are stored but image transforms refuse
  // them. Tables and buffers are rebuilt for a new side of at least 8.
  void width(int32 nA) const;
  int32 width() const { return widthE; }

  // out[m] = scale sum_j in[j step] exp(-2 pi i j (m - n/2) / n) for
  // m = 0 .. n-1 (the centred spectrum). in and out must differ (else
  // ert_Error).
  void trafo1d(const ebs_Complex* inA, ebs_Complex* outA, int32 stepA, float scaleA) const;
  // out[j] = sum_m in[m step] exp(+2 pi i j (m - n/2) / n), unscaled.
  void revTrafo1d(const ebs_Complex* inA, ebs_Complex* outA, int32 stepA) const;
  // The centred 2-D transform of a row-major n x n array, scaled by 1/n^2,
  // and its unscaled inverse; in and out may be the same array.
  void trafo2d(const ebs_Complex* inA, ebs_Complex* outA) const;
  void revTrafo2d(const ebs_Complex* inA, ebs_Complex* outA) const;

  // Image transforms (imageTrafo forward or backward).
  void transformFwd(const eim_Image& inA, eim_Image& outA) const;
  void transformBwd(const eim_Image& inA, eim_Image& outA) const;
  // The same; an empty output pointer first receives a new complex image.
  void transformFwd(const eim_ImagePtr& inA, eim_ImagePtr& outA) const;
  void transformBwd(const eim_ImagePtr& inA, eim_ImagePtr& outA) const;
  // Transforms a square byte, float, complex or magnitude/phase image of a
  // power-of-two side of at least 8 into outA (sized n x n), which may be a
  // byte (rounded magnitude, clamped to 0 .. 255), float (magnitude),
  // complex or magnitude/phase image. Other image types, non-square inputs
  // and small sides raise ert_Error (ert_RangeError,
  // ert_NotImplementedError).
  void imageTrafo(const eim_Image& inA, eim_Image& outA, bool reverseA) const;

  // The low bitsA bits of valueA in reverse order.
  int32 bitreversed(int32 valueA, int32 bitsA) const;
  // The smallest m >= 1 with 2^m >= a.
  int32 intLog2(int32 aA) const;
  void initTrigArr() const;
  void initBitRevArr() const;

 private:
  // The radix-2 passes after the bit-reversed load of outA; forwardA uses the
  // conjugate twiddle factors and writes the last pass centred.
  void butterflies(ebs_Complex* outA, bool forwardA) const;

  mutable int32 widthE;
  mutable ebs_ComplexArr trigArrE;
  mutable ebs_IntArr bitRevArrE;
  mutable ebs_ComplexArr workArrE;
  mutable ebs_ComplexArr imageArrE;
};

class egc_FrqKernel : public ebs_Object {
 public:
  egc_FrqKernel();
  egc_FrqKernel(const egc_FrqKernel& kernelA);
  explicit egc_FrqKernel(const ebs_Object& objectA);
  ~egc_FrqKernel() override {}

  // Accepts egc_FrqKernel and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any egc_FrqKernel; the contents are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the kernel image; sigma, precision, width exp and image width
  // become 0.
  void free() override;

  virtual egc_FrqKernel& operator=(const egc_FrqKernel& kernelA);

  // Samples the kernel of wave vector kA for a spectrum of side imageWidthA
  // on the smallest power-of-two window (at least W/8, at most W) that
  // holds precisionA standard deviations of its band; the window is moved
  // inside the spectrum where it would leave it. The arguments are stored
  // first; |k|^2 or sigma^2 about 0 and a width <= 0 raise ert_RangeError.
  void create(const ets_Float2DVec& kA, float sigmaA, float precisionA, int32 imageWidthA);

  const ets_Float2DVec& k() const { return kE; }
  float sigma() const { return sigmaE; }
  float precision() const { return precisionE; }
  int32 imageWidth() const { return imageWidthE; }
  const eim_FloatImage& kernel() const { return kernelE; }
  const ets_Float2DVec& kOffset() const { return kOffsetE; }
  int32 widthExp() const { return widthExpE; }
  const ets_IntRect& section() const { return sectionE; }

 private:
  ets_Float2DVec kE;
  float sigmaE;
  float precisionE;
  int32 imageWidthE;
  eim_FloatImage kernelE;
  ets_Float2DVec kOffsetE;
  int32 widthExpE;
  ets_IntRect sectionE;
};

class egc_FrqTrafo : public ebs_Object {
 public:
  egc_FrqTrafo() : widthE(0) {}
  egc_FrqTrafo(const egc_FrqTrafo& trafoA);
  explicit egc_FrqTrafo(const ebs_Object& objectA);
  ~egc_FrqTrafo() override {}

  // Accepts egc_FrqTrafo and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any egc_FrqTrafo.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  // Not available (ert_NotImplementedError after the class header).
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the kernels, the FFT engines and the window; the width stays.
  void free() override;

  // The width and the kernels; engines and window size themselves on use.
  virtual egc_FrqTrafo& operator=(const egc_FrqTrafo& trafoA);

  // One frequency kernel per kernel of paramA for images of side widthA (a
  // power of two, else ert_RangeError); a kernel that cannot be made raises
  // and leaves the kernels made so far.
  void create(const egc_GaborParam& paramA, int32 widthA);
  // The centred, 1/W^2-scaled spectrum of a square image of the trafo's
  // width (another width raises ert_Error).
  void createFrqImage(const eim_Image& inImageA, eim_ComplexImage& frqImageA) const;
  // Kernel kernelA's demodulated response, m x m, into outA (float or
  // magnitude/phase image); the index must lie below numberOfKernels()
  // (else ert_RangeError) and frqImageA must be the W x W spectrum.
  void rawTransform(int32 kernelA, const eim_ComplexImage& frqImageA, eim_Image& outA) const;

  int32 width() const { return widthE; }
  int32 numberOfKernels() const { return kernelArrE.size(); }
  const egc_FrqKernel& kernel(int32 indexA) const { return kernelArrE[indexA]; }

 private:
  // The engine for sides 2^expA.
  const egc_FFT2D& engine(int32 expA) const;

  int32 widthE;
  ert_TmplArr<egc_FrqKernel> kernelArrE;
  mutable ert_TmplArr<egc_FFT2D> fftArrE;
  mutable eim_ComplexImage windowE;
};

#endif  // VISION_ZENDRIK_LEGACY_EGC_FRQ_TRAFO_H_
