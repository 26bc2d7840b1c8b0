// The fully connected layers of the network engine: every element of the
// result area is the dot product of the whole field area with a weight map
// of its own (map k = y * r area width + x for result element (x, y), each
// of the field area's size).
//
// - vin_FullLayer (class id 0x43200E): float; each weight map's dot product
//   with the input window, row by row (rows by the float dot product,
//   summed in double). It also keeps gradient maps, which the forward map
//   does not use, and the exponent `r exp` (default -6) that its int8 twin
//   gives its results.
// - vin_FullInt8Layer (0x43201C): the twin. It takes the field area of the
//   input as one run of elements, so the input must be exactly the field
//   area wide at x offset 0 unless the field area is one row high; each
//   exact int32 dot product is brought to `r exp` by
//   s = r exp - input exp - weight exp (at least 1), q = (dot + 2^(s-1))
//   >> s (floor), saturated to [-128, 127]. An input that breaks these
//   rules is refused before anything is written.
//
// Records: class header, version "1.00" (number only), then in text "{" and
// the keys below (any order, each optional), "}"; binary the values in the
// same order. vin_FullLayer: "f area =           ", "r area =           ",
// "weight image arr = ", "grad image arr =   ", "r exp =            ";
// vin_FullInt8Layer: "r exp =            ", "f area =           ",
// "r area =           ", "weight image arr = ". A record whose weight maps
// do not number r area width x height, or are not of the field area's size,
// is refused.
#ifndef VISION_ZENDRIK_LEGACY_VIN_FULL_LAYER_H_
#define VISION_ZENDRIK_LEGACY_VIN_FULL_LAYER_H_

#include "vision/zendrik_legacy/vin/ImageArr.h"
#include "vision/zendrik_legacy/vin/Net.h"

constexpr int32 vin_DEFAULT_FULL_R_EXP = -6;

class vin_FullLayer : public vin_Net {
 public:
  vin_FullLayer() : rExpE(vin_DEFAULT_FULL_R_EXP) {}
  explicit vin_FullLayer(const ebs_Object& objectA) : vin_FullLayer() { *this = objectA; }
  ~vin_FullLayer() override {}

  // Accepts vin_FullLayer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the gradient maps; the weights stay.
  void free() override { gradArrE.free(); }

  vin_Net& operator=(const vin_Net& netA) override;
  const vin_ImageSize& fArea() const override { return fAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
  float minWeight() const override { return weightArrE.min(); }
  float maxWeight() const override { return weightArrE.max(); }
  bool hasNan() const override { return weightArrE.hasNan(); }
  // A vin_FullInt8Layer with the same exponent and areas and every weight
  // map converted with its own automatic exponent; no gradient maps.
  ebs_ObjectRef convertToInt8() const override;

  // r exp back to -6.
  void rawInit() { rExpE = vin_DEFAULT_FULL_R_EXP; }
  // The areas and the weight maps (checked as a record is), no gradients.
  void init(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA,
            const vin_ImageArr& weightArrA, int32 rExpA);
  const vin_ImageArr& weightArr() const { return weightArrE; }
  const vin_ImageArr& gradArr() const { return gradArrE; }
  void gradArr(const vin_ImageArr& gradArrA) { gradArrE = gradArrA; }
  int32 rExp() const { return rExpE; }

 private:
  // The record's fields in written order (vin_writeRecord).
  template <class Layer, class Field>
  static void fieldsOf(Layer& layerA, Field fieldA) {
    fieldA("f area =           ", layerA.fAreaE);
    fieldA("r area =           ", layerA.rAreaE);
    fieldA("weight image arr = ", layerA.weightArrE);
    fieldA("grad image arr =   ", layerA.gradArrE);
    fieldA("r exp =            ", layerA.rExpE);
  }

  vin_ImageSize fAreaE;
  vin_ImageSize rAreaE;
  vin_ImageArr weightArrE;
  vin_ImageArr gradArrE;
  int32 rExpE;
};

class vin_FullInt8Layer : public vin_Int8Net {
 public:
  vin_FullInt8Layer() : rExpE(vin_DEFAULT_FULL_R_EXP) {}
  explicit vin_FullInt8Layer(const ebs_Object& objectA) : vin_FullInt8Layer() { *this = objectA; }
  ~vin_FullInt8Layer() override {}

  // Accepts vin_FullInt8Layer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the weight maps.
  void free() override { weightArrE.free(); }

  vin_Int8Net& operator=(const vin_Int8Net& netA) override;
  const vin_ImageSize& fArea() const override { return fAreaE; }
  const vin_ImageSize& rArea() const override { return rAreaE; }
  using vin_Int8Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;

  void rawInit() { rExpE = vin_DEFAULT_FULL_R_EXP; }
  void init(const vin_ImageSize& fAreaA, const vin_ImageSize& rAreaA,
            const vin_Int8ImageArr& weightArrA, int32 rExpA);
  const vin_Int8ImageArr& weightArr() const { return weightArrE; }
  int32 rExp() const { return rExpE; }

 private:
  template <class Layer, class Field>
  static void fieldsOf(Layer& layerA, Field fieldA) {
    fieldA("r exp =            ", layerA.rExpE);
    fieldA("f area =           ", layerA.fAreaE);
    fieldA("r area =           ", layerA.rAreaE);
    fieldA("weight image arr = ", layerA.weightArrE);
  }

  int32 rExpE;
  vin_ImageSize fAreaE;
  vin_ImageSize rAreaE;
  vin_Int8ImageArr weightArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_FULL_LAYER_H_
