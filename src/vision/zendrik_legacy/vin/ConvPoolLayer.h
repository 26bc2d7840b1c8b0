// The bundled convolution-and-pooling layers of the network engine: a
// convolution (as ConvLayer.h, without kernel spacing) whose results are
// max-pooled in the same pass, so that no convolution result map is made.
// Output position j of output row i pools the `pool size` windows (a
// across, b down, b outer) with origins (fOff.x + (j * pool w + a) * conv
// step.x, fOff.y + i * pool h * conv step.y + b): columns `conv step`.x
// elements apart (not positions), rows one row apart. Result element
// (rOff.x + j * r bundle + k, rOff.y + i) is the largest dot product of
// channel k over the block, for the `pool steps` positions and rows.
//
// - vin_BundledConvPoolFwdLayer (class id 0x43200A): float; the maximum
//   starts at -3.4028235e38 and takes each dot product unless it is
//   smaller (a NaN dot product replaces it, the next value replaces a NaN).
// - vin_BundledConvPoolInt8Layer (0x432018): the 8-bit twin; the largest
//   exact int32 sum of each channel is brought to `r exp` by the floor
//   shift of Int8Arithmetic.h (the largest requantised value, as the shift
//   is monotonic). It has the SSE2 paths of the int8 convolution, chosen by
//   init() from its sizes and weight exponents; all give the same bytes.
//   An empty pool block gives -128.
//
// The forward maps check what the convolution's do (ConvLayer.h) before
// they write anything.
//
// Records: as the convolution's, with the keys "f bundle", "r bundle",
// "kernel size", "f area", "conv step", "pool size", "pool steps",
// "r area", "weight image arr", "r exp" (the int8 layer writes "r exp"
// first), refused on the same grounds. `conv step` defaults to (1, 1) in the
// float layer and to (0, 0) in the int8 layer.
#ifndef VISION_ZENDRIK_LEGACY_VIN_CONV_POOL_LAYER_H_
#define VISION_ZENDRIK_LEGACY_VIN_CONV_POOL_LAYER_H_

#include "vision/zendrik_legacy/vin/ConvLayer.h"

// The stream fields of a bundled convolution with pooling besides its
// weight maps.
struct vin_ConvPoolShape {
  int32 fBundleE = 0;
  int32 rBundleE = 0;
  vin_ImageSize kernelSizeE;
  vin_ImageSize fAreaE;
  ets_Int2DVec convStepE = ets_Int2DVec(1, 1);
  vin_ImageSize poolSizeE;
  vin_ImageSize poolStepsE;
  vin_ImageSize rAreaE;
  int32 rExpE = vin_DEFAULT_CONV_R_EXP;
};

class vin_BundledConvPoolFwdLayer : public vin_Net {
 public:
  vin_BundledConvPoolFwdLayer() {}
  vin_BundledConvPoolFwdLayer(const vin_BundledConvPoolFwdLayer& layerA) = default;
  explicit vin_BundledConvPoolFwdLayer(const ebs_Object& objectA) { *this = objectA; }
  ~vin_BundledConvPoolFwdLayer() override {}

  // Accepts vin_BundledConvPoolFwdLayer and its derived classes.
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
  // A vin_BundledConvPoolInt8Layer of the same fields, every weight map
  // converted with its own automatic exponent, prepared by its init().
  ebs_ObjectRef convertToInt8() const override;

  virtual vin_BundledConvPoolFwdLayer& operator=(const vin_BundledConvPoolFwdLayer& layerA);

  // f bundle, r bundle, conv step and r exp back to their defaults.
  void rawInit();
  // The fields and weight maps, checked as a record is.
  void init(const vin_ConvPoolShape& shapeA, const vin_ImageArr& weightArrA);
  const vin_ConvPoolShape& shape() const { return shapeE; }
  const vin_ImageArr& weightArr() const { return weightArrE; }

 private:
  vin_ConvPoolShape shapeE;
  vin_ImageArr weightArrE;
};

class vin_BundledConvPoolInt8Layer : public vin_Int8Net {
 public:
  vin_BundledConvPoolInt8Layer() { shapeE.convStepE = ets_Int2DVec(0, 0); }
  vin_BundledConvPoolInt8Layer(const vin_BundledConvPoolInt8Layer& layerA) = default;
  explicit vin_BundledConvPoolInt8Layer(const ebs_Object& objectA)
      : vin_BundledConvPoolInt8Layer() {
    *this = objectA;
  }
  ~vin_BundledConvPoolInt8Layer() override {}

  // Accepts vin_BundledConvPoolInt8Layer and its derived classes.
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
  // Pushes its scratch objects onto stackA (the window map and the channel
  // maxima, or the int16 window of a variant and, for SSE01, the maxima) and
  // pops them before it returns.
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;

  // Copies the stream fields, then init().
  virtual vin_BundledConvPoolInt8Layer& operator=(const vin_BundledConvPoolInt8Layer& layerA);
  virtual int32 fBundle() const { return shapeE.fBundleE; }
  virtual int32 rBundle() const { return shapeE.rBundleE; }

  // f bundle, r bundle, r exp, the smallest weight exponent and the path
  // back to their defaults.
  void rawInit();
  // Checks the fields as a record is, then chooses the path
  // (vin_ConvWeights).
  void init();
  // The fields and weight maps, then init().
  void init(const vin_ConvPoolShape& shapeA, const vin_Int8ImageArr& weightArrA);
  const vin_ConvPoolShape& shape() const { return shapeE; }
  const vin_Int8ImageArr& weightArr() const { return weightArrE; }
  const ebs_ShortArr& shortWeightArr() const { return weightsE.shortArrE; }
  int32 minWeightExp() const { return weightsE.minExpE; }
  int32 fwdVariant() const { return weightsE.variantE; }

 private:
  void check(const char* functionA) const;
  void fwdMapPlain(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
                   vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const;
  void fwdMapSSE01(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
                   vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const;
  void fwdMapSSE02(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
                   vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const;

  vin_ConvPoolShape shapeE;
  vin_Int8ImageArr weightArrE;
  vin_ConvWeights weightsE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_CONV_POOL_LAYER_H_
