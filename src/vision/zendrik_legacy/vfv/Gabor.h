// Gabor filter responses at single points of a gray image.
//
// The response of image I at point p for the wave vector k, with envelope
// width sigma and window cut-off P, is
//   R(p) = (k^2/sigma^2) sum_x (I(x) - mean) exp(-k^2 |x_c - p|^2 / (2 sigma^2))
//          exp(-i k.(x_c - p)),
// over the pixels whose centres x_c lie in the disc |x_c - p|^2 < r^2,
// r^2 = 2 ln(P) sigma^2 / k^2, clipped to the image; the mean is taken over
// the same pixels. The result is (real, imaginary); a zero sigma, a zero
// wave vector or a window without pixels gives (0, 0).
//
// - vfv_Gabor (class id 0x428007): the fixed-point form from a sine table
//   (256 steps a turn, amplitude 1024) and a Gaussian table (1024 steps of
//   1/128 from -4), with separable row and column weights. It has no stored
//   fields (record: class header and version 1.00); copies hold no tables.
// - vfv_gaborResponse: the same response in float with incremental Gaussian
//   and phase factors; vfv_gaborResponseSlow: evaluated per pixel. The two
//   take P itself, vfv_Gabor::response its logarithm. All three agree up to
//   rounding and the pixels on the rim of the disc.
#ifndef VISION_ZENDRIK_LEGACY_VFV_GABOR_H_
#define VISION_ZENDRIK_LEGACY_VFV_GABOR_H_

#include "vision/zendrik_legacy/ebs/Complex.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/eim/ByteImage.h"
#include "vision/zendrik_legacy/ets/Float2DVec.h"

class vfv_Gabor : public ebs_Object {
 public:
  vfv_Gabor() : initializedE(false) {}
  vfv_Gabor(const vfv_Gabor& gaborA) : ert_RefCounter(), ebs_Object(gaborA), initializedE(false) {}
  explicit vfv_Gabor(const ebs_Object& objectA);
  ~vfv_Gabor() override {}

  // Accepts this class and its derived classes; copies nothing.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  virtual vfv_Gabor& operator=(const vfv_Gabor& gaborA);
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the tables.
  void free() override;

  // Builds the tables unless built.
  void init();
  bool initialized() const { return initializedE; }

  // The response at posA for waveA; needs init() (else ert_Error). Writes
  // the work buffers.
  ebs_Complex response(const eim_ByteImage& imageA, const ets_Float2DVec& posA,
                       const ets_Float2DVec& waveA, float sigmaA, float lnPrecisionA) const;

  const ebs_ShortArr& sineTable() const { return sineE; }
  const ebs_ShortArr& gaussTable() const { return gaussE; }

 private:
  ebs_ShortArr sineE;
  ebs_ShortArr gaussE;
  mutable ebs_ShortArr columnWeightsE;
  mutable ebs_ShortArr rowWeightsE;
  bool initializedE;
};

ebs_Complex vfv_gaborResponse(const eim_ByteImage& imageA, const ets_Float2DVec& posA,
                              const ets_Float2DVec& waveA, float sigmaA, float precisionA);
ebs_Complex vfv_gaborResponseSlow(const eim_ByteImage& imageA, const ets_Float2DVec& posA,
                                  const ets_Float2DVec& waveA, float sigmaA, float precisionA);

#endif  // VISION_ZENDRIK_LEGACY_VFV_GABOR_H_
