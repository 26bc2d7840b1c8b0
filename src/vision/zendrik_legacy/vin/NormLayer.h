// The bundled normalisation layers of the network engine: every bundle of
// `f bundle` channel values of a bundled map (Image.h) is divided by its
// Euclidean length, with `ground` added to the sum of squares under the
// root. Each of the `r area` height rows holds `x bundles` bundles; bundle
// j of row i is read from the input elements (fOff.x + j * f bundle + c,
// fOff.y + i) and written to the result elements (rOff.x + j * f bundle +
// c, rOff.y + i). `r area` is both the field and the result area; its width
// does not enter the computation.
//
// - vin_BundledNormLayer (class id 0x43200C): float; result_c = v_c / sqrt(
//   sum of v^2 + ground), the sum, root and division in float.
// - vin_BundledNormInt8Layer (0x43201A): int8; the result map's exponent is
//   always -7. With e the input exponent (in [-30, 0], else ert_Error):
//   d = sqrt(sumsq * 2^2e + ground) (the product and sum in float, the root
//   in double), the factor c = 2^(23 + e) / d rounded to an int32 (ties to
//   even, saturated to the int32 range) and result_c = (c * v_c + 2^15) >>
//   16, saturated to [-128, 127].
//
// A bundle whose sum of squares plus ground is not positive (all zero with
// a ground of 0) gives zeros. Neither layer has weights. Before a forward
// map writes anything it checks that the rows and bundles lie in both
// maps, else the fit error naming the forward map.
//
// Records: class header, version "1.00" (number only), then in text "{",
// "r area =    " and the vin_ImageSize record, "f bundle =  ", "ground =    "
// and "x bundles = ", "}" (keys tried in that order, each optional); binary
// the values in the same order. A record with a negative size or count, or
// a ground that is negative or not a number, is refused.
#ifndef VISION_ZENDRIK_LEGACY_VIN_NORM_LAYER_H_
#define VISION_ZENDRIK_LEGACY_VIN_NORM_LAYER_H_

#include "vision/zendrik_legacy/vin/Net.h"

// The stream fields of the normalisation layers.
struct vin_NormShape {
  vin_ImageSize rAreaE;
  int32 fBundleE = 0;
  float groundE = 0.01f;
  int32 xBundlesE = 0;
};

class vin_BundledNormLayer : public vin_Net {
 public:
  vin_BundledNormLayer() {}
  vin_BundledNormLayer(const vin_BundledNormLayer& layerA) = default;
  explicit vin_BundledNormLayer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_BundledNormLayer() override {}

  // Accepts vin_BundledNormLayer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vin_Net& operator=(const vin_Net& netA) override;
  const vin_ImageSize& fArea() const override { return shapeE.rAreaE; }
  const vin_ImageSize& rArea() const override { return shapeE.rAreaE; }
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
  // No weights: 0, 0 and false.
  float minWeight() const override { return 0.0f; }
  float maxWeight() const override { return 0.0f; }
  bool hasNan() const override { return false; }
  // A vin_BundledNormInt8Layer of the same fields.
  ebs_ObjectRef convertToInt8() const override;

  virtual vin_BundledNormLayer& operator=(const vin_BundledNormLayer& layerA);

  // f bundle, ground and x bundles back to their defaults.
  void rawInit();
  // The fields, checked as a record is.
  void init(const vin_NormShape& shapeA);
  const vin_NormShape& shape() const { return shapeE; }

 private:
  vin_NormShape shapeE;
};

class vin_BundledNormInt8Layer : public vin_Int8Net {
 public:
  vin_BundledNormInt8Layer() {}
  vin_BundledNormInt8Layer(const vin_BundledNormInt8Layer& layerA) = default;
  explicit vin_BundledNormInt8Layer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_BundledNormInt8Layer() override {}

  // Accepts vin_BundledNormInt8Layer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vin_Int8Net& operator=(const vin_Int8Net& netA) override;
  const vin_ImageSize& fArea() const override { return shapeE.rAreaE; }
  const vin_ImageSize& rArea() const override { return shapeE.rAreaE; }
  using vin_Int8Net::fwdMap;
  // Uses no scratch objects.
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;

  virtual vin_BundledNormInt8Layer& operator=(const vin_BundledNormInt8Layer& layerA);

  void rawInit();
  void init(const vin_NormShape& shapeA);
  const vin_NormShape& shape() const { return shapeE; }

 private:
  vin_NormShape shapeE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_NORM_LAYER_H_
