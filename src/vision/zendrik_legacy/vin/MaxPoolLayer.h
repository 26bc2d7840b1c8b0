// The bundled max-pooling layers of the network engine: channel by channel
// over bundled maps (Image.h), output position j of output row i takes the
// largest of each of the `f bundle` channels over a block of `pool area`
// positions by rows whose origin is the input element
// (fOff.x + j * step.x * f bundle, fOff.y + i * step.y), and writes it to
// result element (rOff.x + j * f bundle + c, rOff.y + i), for the `steps`
// positions and rows. Blocks may overlap.
//
// - vin_BundledMaxPoolLayer (class id 0x43200B): float; each maximum starts
//   at -3.4028235e38 and passes NaN elements over (vin_Image::max).
// - vin_BundledMaxPoolInt8Layer (0x432019): int8; the values are copied
//   unchanged and the result map takes the input's exponent; each maximum
//   starts at -128.
//
// Neither has weights. Before a forward map writes anything it checks that
// the block it writes fits into the result map and that every pooling
// block lies in the input, else the fit error naming the forward map.
//
// Records: class header, version "1.00" (number only), then in text "{",
// the keys "f bundle =  ", "f area =    ", "pool area = ", "step =      ",
// "r area =    ", "steps =     " and "}"; binary the values in the same
// order. Text keys may come in any order and be missing, but are matched as
// prefixes in that order, so "steps" is read only right after "step" or
// "r area" (elsewhere "step" takes its beginning and the "=" check fails).
// A record is refused when a value is negative, when r area does not hold
// the written block, or when it holds more elements than f area.
#ifndef VISION_ZENDRIK_LEGACY_VIN_MAX_POOL_LAYER_H_
#define VISION_ZENDRIK_LEGACY_VIN_MAX_POOL_LAYER_H_

#include "vision/zendrik_legacy/vin/Net.h"

// The stream fields of the max-pooling layers.
struct vin_MaxPoolShape {
  int32 fBundleE = 0;
  vin_ImageSize fAreaE;
  vin_ImageSize poolAreaE;
  ets_Int2DVec stepE;
  vin_ImageSize rAreaE;
  vin_ImageSize stepsE;
};

class vin_BundledMaxPoolLayer : public vin_Net {
 public:
  vin_BundledMaxPoolLayer() {}
  vin_BundledMaxPoolLayer(const vin_BundledMaxPoolLayer& layerA) = default;
  explicit vin_BundledMaxPoolLayer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_BundledMaxPoolLayer() override {}

  // Accepts vin_BundledMaxPoolLayer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vin_Net& operator=(const vin_Net& netA) override;
  const vin_ImageSize& fArea() const override { return shapeE.fAreaE; }
  const vin_ImageSize& rArea() const override { return shapeE.rAreaE; }
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
  // No weights: 0, 0 and false.
  float minWeight() const override { return 0.0f; }
  float maxWeight() const override { return 0.0f; }
  bool hasNan() const override { return false; }
  // A vin_BundledMaxPoolInt8Layer of the same fields.
  ebs_ObjectRef convertToInt8() const override;

  virtual vin_BundledMaxPoolLayer& operator=(const vin_BundledMaxPoolLayer& layerA);

  // f bundle back to 0.
  void rawInit() { shapeE.fBundleE = 0; }
  // The fields, checked as a record is.
  void init(const vin_MaxPoolShape& shapeA);
  const vin_MaxPoolShape& shape() const { return shapeE; }

 private:
  vin_MaxPoolShape shapeE;
};

class vin_BundledMaxPoolInt8Layer : public vin_Int8Net {
 public:
  vin_BundledMaxPoolInt8Layer() {}
  vin_BundledMaxPoolInt8Layer(const vin_BundledMaxPoolInt8Layer& layerA) = default;
  explicit vin_BundledMaxPoolInt8Layer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_BundledMaxPoolInt8Layer() override {}

  // Accepts vin_BundledMaxPoolInt8Layer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;

  vin_Int8Net& operator=(const vin_Int8Net& netA) override;
  const vin_ImageSize& fArea() const override { return shapeE.fAreaE; }
  const vin_ImageSize& rArea() const override { return shapeE.rAreaE; }
  using vin_Int8Net::fwdMap;
  // Uses no scratch objects.
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;

  virtual vin_BundledMaxPoolInt8Layer& operator=(const vin_BundledMaxPoolInt8Layer& layerA);

  void rawInit() { shapeE.fBundleE = 0; }
  void init(const vin_MaxPoolShape& shapeA);
  const vin_MaxPoolShape& shape() const { return shapeE; }

 private:
  vin_MaxPoolShape shapeE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_MAX_POOL_LAYER_H_
