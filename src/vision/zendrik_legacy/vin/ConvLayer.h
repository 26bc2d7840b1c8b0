// The bundled convolution layers of the network engine. Input and result
// are bundled maps (Image.h): the input carries `f bundle` channels per
// position, the result `r bundle`. For output position j of output row i
// the window is `kernel size` positions (kw) by rows (kh), all channels,
// with its origin at the input element (fOff.x + j * f bundle * step.x,
// fOff.y + i * step.y): contiguous with `kernel spacing` (1, 1), else its
// taps `kernel spacing` positions and rows apart. Result element
// (rOff.x + j * r bundle + k, rOff.y + i) is the dot product of the window
// with weight map k, for the `r size` positions and rows; no bias, no
// activation.
//
// - vin_BundledConvLayer (class id 0x432009): float; the window's dot
//   product by the float kernel (vin_Image::operator*).
// - vin_BundledConvInt8Layer (0x432017): the 8-bit twin. Exact int32 dot
//   products, each brought to `r exp` by the floor shift of
//   Int8Arithmetic.h; the result map's exponent becomes `r exp`. Besides
//   the plain path it has two SSE2 paths over an int16 copy of its weights,
//   chosen by init() from its sizes and weight exponents (vin_ConvWeights);
//   all give the same bytes.
//
// Before a forward map writes anything it checks that the block it writes
// fits into the result map, that every window lies in the input (else the
// fit error of the getSubImage form the path uses) and, in int8, that the
// input's exponent leaves every weight map a shift of at least 1.
//
// Records: class header, version "1.00" (number only), then in text "{"
// and "key = value" lines (the keys in any order, each optional), "}";
// binary the values in the same order. Keys of the float layer: "f bundle",
// "r bundle", "kernel size", "kernel spacing", "f area", "step", "r size",
// "r area", "weight image arr", "r exp"; the int8 layer writes "r exp"
// first. A record is refused when a size, count or step is negative, when
// there are fewer than r bundle weight maps or one holds fewer elements than
// a window, when r area does not hold the written block, when it holds more
// than r bundle times the elements of f area, or (int8) when a weight
// exponent leaves no input exponent in [-30, 0] a shift of at least 1.
#ifndef VISION_ZENDRIK_LEGACY_VIN_CONV_LAYER_H_
#define VISION_ZENDRIK_LEGACY_VIN_CONV_LAYER_H_

#include "vision/zendrik_legacy/vin/ImageArr.h"
#include "vision/zendrik_legacy/vin/Int8Arithmetic.h"
#include "vision/zendrik_legacy/vin/Net.h"

constexpr int32 vin_DEFAULT_CONV_R_EXP = -6;

// The stream fields of a bundled convolution besides its weight maps.
struct vin_ConvShape {
  int32 fBundleE = 0;
  int32 rBundleE = 0;
  vin_ImageSize kernelSizeE;
  ets_Int2DVec kernelSpacingE = ets_Int2DVec(1, 1);
  vin_ImageSize fAreaE;
  ets_Int2DVec stepE = ets_Int2DVec(1, 1);
  vin_ImageSize rSizeE;
  vin_ImageSize rAreaE;
  int32 rExpE = vin_DEFAULT_CONV_R_EXP;
};

class vin_BundledConvLayer : public vin_Net {
 public:
  vin_BundledConvLayer() {}
  vin_BundledConvLayer(const vin_BundledConvLayer& layerA) = default;
  explicit vin_BundledConvLayer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_BundledConvLayer() override {}

  // Accepts vin_BundledConvLayer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the weight maps.
  void free() override { weightArrE.free(); }

  vin_Net& operator=(const vin_Net& netA) override;
  const vin_ImageSize& fArea() const override { return shapeE.fAreaE; }
  const vin_ImageSize& rArea() const override { return shapeE.rAreaE; }
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
  float minWeight() const override { return weightArrE.min(); }
  float maxWeight() const override { return weightArrE.max(); }
  bool hasNan() const override { return weightArrE.hasNan(); }
  // A vin_BundledConvInt8Layer of the same fields, every weight map
  // converted with its own automatic exponent, prepared by its init().
  ebs_ObjectRef convertToInt8() const override;

  virtual vin_BundledConvLayer& operator=(const vin_BundledConvLayer& layerA);

  // f bundle, r bundle, kernel spacing, step and r exp back to their
  // defaults.
  void rawInit();
  // The fields and weight maps, checked as a record is.
  void init(const vin_ConvShape& shapeA, const vin_ImageArr& weightArrA);
  const vin_ConvShape& shape() const { return shapeE; }
  const vin_ImageArr& weightArr() const { return weightArrE; }

 private:
  vin_ConvShape shapeE;
  vin_ImageArr weightArrE;
};

class vin_BundledConvInt8Layer : public vin_Int8Net {
 public:
  vin_BundledConvInt8Layer() { deriveSizes(); }
  vin_BundledConvInt8Layer(const vin_BundledConvInt8Layer& layerA) = default;
  explicit vin_BundledConvInt8Layer(const ebs_Object& objectA) : vin_BundledConvInt8Layer() {
    *this = objectA;
  }
  ~vin_BundledConvInt8Layer() override {}

  // Accepts vin_BundledConvInt8Layer and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the weight maps (the int16 copy stays).
  void free() override { weightArrE.free(); }

  vin_Int8Net& operator=(const vin_Int8Net& netA) override;
  const vin_ImageSize& fArea() const override { return shapeE.fAreaE; }
  const vin_ImageSize& rArea() const override { return shapeE.rAreaE; }
  using vin_Int8Net::fwdMap;
  // Pushes one scratch object onto stackA (the window map, or the int16
  // window of a variant) and pops it before it returns.
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;

  // Copies the stream fields, then init().
  virtual vin_BundledConvInt8Layer& operator=(const vin_BundledConvInt8Layer& layerA);

  // f bundle, r bundle, kernel spacing, step, r exp, the smallest weight
  // exponent and the path back to their defaults.
  void rawInit();
  // Checks the fields as a record is, then derives the window sizes and
  // chooses the path (vin_ConvWeights; a spaced kernel takes the plain
  // path).
  void init();
  // The fields and weight maps, then init().
  void init(const vin_ConvShape& shapeA, const vin_Int8ImageArr& weightArrA);
  const vin_ConvShape& shape() const { return shapeE; }
  const vin_Int8ImageArr& weightArr() const { return weightArrE; }
  // The run-time fields: the int16 weights, the smallest weight exponent,
  // the path (vin_ConvVariant), the window size (f bundle x kw, kh), the
  // window distance (f bundle x step.x, step.y) and the window's element
  // count.
  const ebs_ShortArr& shortWeightArr() const { return weightsE.shortArrE; }
  int32 minWeightExp() const { return weightsE.minExpE; }
  int32 fwdVariant() const { return weightsE.variantE; }
  const vin_ImageSize& subImageSize() const { return subImageSizeE; }
  const ets_Int2DVec& bundleStep() const { return bundleStepE; }
  int32 subImageLen() const { return subImageLenE; }

 private:
  void deriveSizes();
  void check(const char* functionA) const;
  void fwdMapPlain(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
                   vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const;
  void fwdMapSSE01(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
                   vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const;
  void fwdMapSSE02(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
                   vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const;

  vin_ConvShape shapeE;
  vin_Int8ImageArr weightArrE;
  vin_ConvWeights weightsE;
  vin_ImageSize subImageSizeE;
  ets_Int2DVec bundleStepE;
  int32 subImageLenE = 0;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_CONV_LAYER_H_
