// The operator module's Fourier-magnitude features.
//
// - vop_Fd2AbsVecMap (0x42C00E, a vector map): reads the input vector as a
//   "width" x (n / "width") image ("width" -1: square), blends everything
//   outside a central disk into the mean, takes the magnitude spectrum
//   (egc_FFT2D, centred) and keeps, in the half above the centre row, radius
//   times magnitude of every coefficient whose radial frequency lies in
//   ["f min", "f max"), scaled to unit length. Record (version 100):
//   "width = " (written only when not -1, optional on reading), "f min = ",
//   "f max = "; binary int32 width (always), two floats.
// - vop_Fourier32ImgVecMap (0x42C00F, an image-to-vector map): the same kind
//   of feature of a 32 x 32 byte image by a 16-bit fixed-point FFT (fft32),
//   the band given by "f min" and "f max" (radians per pixel), optionally
//   scaled to unit length ("normalize"). Record (version 100): "f min = ",
//   "f max = " (required), "normalize = " (optional); binary two floats and
//   a bool. Its window and tables are built by the first map after
//   construction, read or assignment.
//
// Both keep working buffers that their const map rewrites: one call at a
// time per object.
#ifndef VISION_ZENDRIK_LEGACY_VOP_FOURIER_MAP_H_
#define VISION_ZENDRIK_LEGACY_VOP_FOURIER_MAP_H_

#include "vision/zendrik_legacy/ebs/IntArr.h"
#include "vision/zendrik_legacy/ebs/ShortArr.h"
#include "vision/zendrik_legacy/egc/FrqTrafo.h"
#include "vision/zendrik_legacy/eim/FloatImage.h"
#include "vision/zendrik_legacy/eim/ImagePtr.h"
#include "vision/zendrik_legacy/eim/IntegerImage.h"
#include "vision/zendrik_legacy/ets/FloatVec.h"
#include "vision/zendrik_legacy/ets/VectorMap.h"

class vop_Fd2AbsVecMap : public ets_VectorMap {
 public:
  vop_Fd2AbsVecMap() : widthE(-1), fMinE(0.0f), fMaxE(3.1415927f) {}
  vop_Fd2AbsVecMap(int32 widthA, float fMinA, float fMaxA)
      : widthE(widthA), fMinE(fMinA), fMaxE(fMaxA) {}
  vop_Fd2AbsVecMap(const vop_Fd2AbsVecMap& mapA)
      : ert_RefCounter(), ets_VectorMap(), widthE(-1), fMinE(0.0f), fMaxE(3.1415927f) {
    *this = mapA;
  }
  explicit vop_Fd2AbsVecMap(const ebs_Object& objectA) : vop_Fd2AbsVecMap() { *this = objectA; }
  ~vop_Fd2AbsVecMap() override {}

  // Copies the three fields.
  vop_Fd2AbsVecMap& operator=(const vop_Fd2AbsVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  ets_VectorMap& operator=(const ets_VectorMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using ets_VectorMap::map;
  // A "width" of 0 or below -1, an input that is not width x height values,
  // and images the FFT refuses (not square, below 8, not a power of two)
  // raise ert_Error.
  const ets_VectorMap& map(const ets_FloatVec& inA, ets_FloatVec& outA) const override;

 protected:
  // The feature of map; doubleBlendA blends the border into the mean
  // wholly in double precision (else the blend factor is rounded to float
  // and multiplies the pixel in single precision).
  void feature(const ets_FloatVec& inA, ets_FloatVec& outA, bool doubleBlendA) const;

 private:
  int32 widthE;
  float fMinE;
  float fMaxE;

  mutable egc_FFT2D fftE;
  mutable eim_FloatImage imageE;
  mutable eim_FloatImage spectrumE;
  mutable ets_FloatVec resultE;
};

class vop_Fourier32ImgVecMap : public eim_ImageVecMap {
 public:
  vop_Fourier32ImgVecMap()
      : fMinE(0.0f), fMaxE(0.0f), normalizeE(true), firstRowE(32), lastRowE(0), readyE(false) {}
  vop_Fourier32ImgVecMap(float fMinA, float fMaxA, bool normalizeA)
      : fMinE(fMinA),
        fMaxE(fMaxA),
        normalizeE(normalizeA),
        firstRowE(32),
        lastRowE(0),
        readyE(false) {}
  vop_Fourier32ImgVecMap(const vop_Fourier32ImgVecMap& mapA)
      : ert_RefCounter(),
        eim_ImageVecMap(),
        fMinE(0.0f),
        fMaxE(0.0f),
        normalizeE(true),
        firstRowE(32),
        lastRowE(0),
        readyE(false) {
    *this = mapA;
  }
  explicit vop_Fourier32ImgVecMap(const ebs_Object& objectA) : vop_Fourier32ImgVecMap() {
    *this = objectA;
  }
  ~vop_Fourier32ImgVecMap() override {}

  // Copies the three fields; the tables are rebuilt by the next map.
  vop_Fourier32ImgVecMap& operator=(const vop_Fourier32ImgVecMap& mapA);
  ebs_Object& operator=(const ebs_Object& objectA) override;
  eim_ImageVecMap& operator=(const eim_ImageVecMap& mapA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  using eim_ImageVecMap::map;
  // The feature of a 32 x 32 eim_ByteImage; another class or size raises
  // ert_Error before anything is written.
  void map(const eim_Image& imageA, ets_FloatVec& vecA) const override;

  // In place: the centred 32-point transform (1/32) sum_n x[n]
  // e^(-2 pi i n (m - 16) / 32) of 32 complex values stored as (re, im)
  // int16 pairs, in 16-bit fixed point.
  static void fft32(int16* dataA);

 private:
  void build() const;

  float fMinE;
  float fMaxE;
  bool normalizeE;

  mutable eim_ShortImage windowE;
  mutable ebs_ShortArr positionsE;
  mutable ebs_IntArr weightsE;
  mutable eim_ShortImage workE;
  mutable int32 firstRowE;
  mutable int32 lastRowE;
  mutable bool readyE;
};

#endif  // VISION_ZENDRIK_LEGACY_VOP_FOURIER_MAP_H_
