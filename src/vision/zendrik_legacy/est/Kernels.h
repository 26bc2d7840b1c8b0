// The kernels of the statistics module: est_IdentityKernel (class id
// 0xC010, the dot product), est_GaussianKernel (0xC011, about
// exp(-|a - b|^2 / sigma^2)) and est_FermiKernel (0xC013,
// 1 / (1 + exp(-(a . b - threshold) factor))). They are the
// ets_ScalarRelation implementations that the support-vector machine, PCA,
// LDA, the Kalman filters and the feature-space module evaluate.
//
// relation(a, b) takes two vectors of equal length; vectors of different
// lengths raise ert_RangeError ": sizes do not fit" (kernels run on support
// vectors read from model files). relation(v) is the kernel of v with
// itself: 1 for the Gaussian and Fermi kernels, |v|^2 for the identity.
// Kernels compare equal to any other kernel, whatever the parameters: it is
// the test of the kernel interface, on which stored files rely.
//
// Records after the class header: the version "1.00" alone on its line
// (binary int32 100), then the identity kernel nothing, the Gaussian kernel
// "sigma = " value (binary a float), the Fermi kernel "threshold = " and
// "factor =    " values one per line (binary two floats). The Gaussian
// kernel derives its factor 1/sigma^2 from the sigma read, unchecked.
#ifndef VISION_ZENDRIK_LEGACY_EST_KERNELS_H_
#define VISION_ZENDRIK_LEGACY_EST_KERNELS_H_

#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

// Raises ert_RangeError "<functionA>: sizes do not fit" unless the two
// vectors have the same length.
void est_checkSameSize(const ets_FloatVec& aA, const ets_FloatVec& bA, const char* functionA);

class est_IdentityKernel : public ets_ScalarRelation {
 public:
  est_IdentityKernel() {}
  est_IdentityKernel(const est_IdentityKernel& kernelA)
      : ert_RefCounter(), ets_ScalarRelation(kernelA) {}
  explicit est_IdentityKernel(const ebs_Object& objectA);
  ~est_IdentityKernel() override {}
  void rawInit() {}

  // Accepts est_IdentityKernel and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarRelation& operator=(const ets_ScalarRelation& relationA) override;
  virtual est_IdentityKernel& operator=(const est_IdentityKernel& kernelA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // True: a machine with this kernel keeps one weight vector.
  bool linear() const override;
  // The float dot product a . b.
  float relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const override;
  float relation(const ets_FloatVec& aA) const override;
};

class est_GaussianKernel : public ets_ScalarRelation {
 public:
  est_GaussianKernel() { rawInit(); }
  est_GaussianKernel(const est_GaussianKernel& kernelA);
  explicit est_GaussianKernel(const ebs_Object& objectA);
  ~est_GaussianKernel() override {}
  // sigma 1, factor 1.
  void rawInit();

  // Accepts est_GaussianKernel and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarRelation& operator=(const ets_ScalarRelation& relationA) override;
  // Copies sigma and derives the factor again.
  virtual est_GaussianKernel& operator=(const est_GaussianKernel& kernelA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // exp(-s / sigma^2) for the squared distance s, interpolated linearly in
  // a table of exp(-k / 8) (k = 0 .. 79); 0 from s = 9.875 sigma^2 on.
  float relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const override;
  // 1.
  float relation(const ets_FloatVec& aA) const override;

  // Sets the width and the factor 1/sigma^2; 0 raises ert_Error and changes
  // nothing.
  void sigma(float sigmaA);
  float sigma() const { return sigmaE; }
  float factor() const { return factorE; }

 private:
  float sigmaE;
  float factorE;
};

class est_FermiKernel : public ets_ScalarRelation {
 public:
  est_FermiKernel() { rawInit(); }
  est_FermiKernel(const est_FermiKernel& kernelA);
  explicit est_FermiKernel(const ebs_Object& objectA);
  ~est_FermiKernel() override {}
  // threshold 0, factor 1.
  void rawInit();

  // Accepts est_FermiKernel and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_ScalarRelation& operator=(const ets_ScalarRelation& relationA) override;
  virtual est_FermiKernel& operator=(const est_FermiKernel& kernelA);
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  // 1 / (1 + expf(-(a . b - threshold) factor)), the sum and quotient in
  // double.
  float relation(const ets_FloatVec& aA, const ets_FloatVec& bA) const override;
  // 1.
  float relation(const ets_FloatVec& aA) const override;

  float thresholdE;
  float factorE;
};

#endif  // VISION_ZENDRIK_LEGACY_EST_KERNELS_H_
