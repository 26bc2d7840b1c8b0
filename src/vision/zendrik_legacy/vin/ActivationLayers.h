// The element-wise activation layers of the network engine. Each maps every
// element of its area (`r area`, which is both its field and its result
// area) on its own:
//
//   class (id)                          element result
//   vin_BiasedFermiLayer (0x432007)     enn_fastFermi(x + b), the sum in float
//   vin_BiasedTanhLayer (0x432008)      tanh(x + b), the sum in float
//   vin_TanhLayer (0x432010)            tanh(x)
//   vin_ClinActLayer (0x43200D)         x clipped to [-1, 1] (NaN passes)
//   vin_RlinActLayer (0x43200F)         max(0, x) (NaN passes)
//
// b is the element of the bias map (of the area's size) at the same
// position. tanh is evaluated in double as (e - 1/e) / (1/e + e) with e =
// exp(v), and is exactly +-1 for |v| >= 20, where exp would overflow
// further out. The 8-bit twins (convertToInt8; the biased Fermi layer has
// none) work on int8 maps with exponents in [-30, 0]:
//
//   vin_BiasedTanhInt8Layer (0x432016)  128 tanh(b 2^e_b + q 2^e_x), exp -7
//   vin_TanhInt8Layer (0x43201F)        128 tanh(q 2^e_x), exp -7
//   vin_ClinActInt8Layer (0x43201B)     q clipped to [-2^-e_x, 2^-e_x], exp e_x
//   vin_RlinActInt8Layer (0x43201E)     max(0, q), exp e_x
//
// with tanh results saturated to [-128, 127] and rounded to nearest, ties
// to even. An input or bias exponent outside [-30, 0] raises ert_Error.
//
// Record: class header, version "1.00" (number only), then in text "{",
// "r area = " and the vin_ImageSize record, for the biased layers "bias =   "
// and the bias map's record, "}" (the keys in any order, each optional);
// binary the same values without keys. A bias map whose size is not the
// area is refused.
#ifndef VISION_ZENDRIK_LEGACY_VIN_ACTIVATION_LAYERS_H_
#define VISION_ZENDRIK_LEGACY_VIN_ACTIVATION_LAYERS_H_

#include "vision/zendrik_legacy/vin/Net.h"

// The area and record of the float activation layers.
class vin_ActLayer : public vin_Net {
 public:
  vin_ActLayer() {}
  ~vin_ActLayer() override {}

  // Accepts the layer's own class and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vin_Net& operator=(const vin_Net& netA) override;
  const vin_ImageSize& fArea() const override { return rAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  // No weights: 0, 0 and false.
  float minWeight() const override { return 0.0f; }
  float maxWeight() const override { return 0.0f; }
  bool hasNan() const override { return false; }

  // The area (not negative).
  void init(const vin_ImageSize& rAreaA);

 protected:
  vin_ImageSize rAreaE;
};

// An activation layer with a bias map of its area.
class vin_BiasedActLayer : public vin_ActLayer {
 public:
  vin_BiasedActLayer() {}
  ~vin_BiasedActLayer() override {}

  ebs_Object& operator=(const ebs_Object& objectA) override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the bias map.
  void free() override { biasE.free(); }

  // The smallest and largest bias (0 for an empty map), and whether one is
  // NaN.
  float minWeight() const override;
  float maxWeight() const override;
  bool hasNan() const override { return biasE.hasNan(); }

  // The area and a bias map of its size.
  void init(const vin_ImageSize& rAreaA, const vin_Image& biasA);
  const vin_Image& bias() const { return biasE; }

 protected:
  vin_Image biasE;
};

class vin_BiasedFermiLayer : public vin_BiasedActLayer {
 public:
  vin_BiasedFermiLayer() {}
  explicit vin_BiasedFermiLayer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_BiasedFermiLayer() override {}
  using vin_Net::operator=;

  const ebs_ClassId& pid() const override;
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
};

class vin_BiasedTanhLayer : public vin_BiasedActLayer {
 public:
  vin_BiasedTanhLayer() {}
  explicit vin_BiasedTanhLayer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_BiasedTanhLayer() override {}
  using vin_Net::operator=;

  const ebs_ClassId& pid() const override;
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
  // A vin_BiasedTanhInt8Layer whose bias has the automatic exponent, which
  // must lie in [-30, 0].
  ebs_ObjectRef convertToInt8() const override;
};

class vin_TanhLayer : public vin_ActLayer {
 public:
  vin_TanhLayer() {}
  explicit vin_TanhLayer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_TanhLayer() override {}
  using vin_Net::operator=;

  const ebs_ClassId& pid() const override;
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
  ebs_ObjectRef convertToInt8() const override;
};

class vin_ClinActLayer : public vin_ActLayer {
 public:
  vin_ClinActLayer() {}
  explicit vin_ClinActLayer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_ClinActLayer() override {}
  using vin_Net::operator=;

  const ebs_ClassId& pid() const override;
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
  ebs_ObjectRef convertToInt8() const override;
};

class vin_RlinActLayer : public vin_ActLayer {
 public:
  vin_RlinActLayer() {}
  explicit vin_RlinActLayer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_RlinActLayer() override {}
  using vin_Net::operator=;

  const ebs_ClassId& pid() const override;
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
  ebs_ObjectRef convertToInt8() const override;
};

// The area and record of the int8 activation layers.
class vin_Int8ActLayer : public vin_Int8Net {
 public:
  vin_Int8ActLayer() {}
  ~vin_Int8ActLayer() override {}

  // Accepts the layer's own class and the classes derived from it.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vin_Int8Net& operator=(const vin_Int8Net& netA) override;
  const vin_ImageSize& fArea() const override { return rAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }

  // The area (not negative).
  void init(const vin_ImageSize& rAreaA);

 protected:
  vin_ImageSize rAreaE;
};

class vin_BiasedTanhInt8Layer : public vin_Int8ActLayer {
 public:
  vin_BiasedTanhInt8Layer() {}
  explicit vin_BiasedTanhInt8Layer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_BiasedTanhInt8Layer() override {}
  using vin_Int8Net::operator=;

  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the bias map.
  void free() override { biasE.free(); }
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;

  // The area and a bias map of its size with an exponent in [-30, 0].
  void init(const vin_ImageSize& rAreaA, const vin_Int8Image& biasA);
  const vin_Int8Image& bias() const { return biasE; }

 private:
  vin_Int8Image biasE;
};

class vin_TanhInt8Layer : public vin_Int8ActLayer {
 public:
  vin_TanhInt8Layer() {}
  explicit vin_TanhInt8Layer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_TanhInt8Layer() override {}
  using vin_Int8Net::operator=;

  const ebs_ClassId& pid() const override;
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;
};

class vin_ClinActInt8Layer : public vin_Int8ActLayer {
 public:
  vin_ClinActInt8Layer() {}
  explicit vin_ClinActInt8Layer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_ClinActInt8Layer() override {}
  using vin_Int8Net::operator=;

  const ebs_ClassId& pid() const override;
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;
};

class vin_RlinActInt8Layer : public vin_Int8ActLayer {
 public:
  vin_RlinActInt8Layer() {}
  explicit vin_RlinActInt8Layer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_RlinActInt8Layer() override {}
  using vin_Int8Net::operator=;

  const ebs_ClassId& pid() const override;
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_ACTIVATION_LAYERS_H_
