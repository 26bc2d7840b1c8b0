// Layer stacks: networks that chain layers (or other stacks) in evaluation
// order, the result map of each layer being the input map of the next.
//
// - vin_NetStack (class id 0x432006): float layers (vin_Net). Its field area
//   is the first layer's, its result area the last layer's; each
//   intermediate result is a map of that layer's result area, cleared before
//   the layer runs. convertToInt8 gives an int8 stack of the layers' twins.
// - vin_Int8NetStack (0x432015): int8 layers (vin_Int8Net); the
//   intermediate maps are two scratch maps on the caller's object stack,
//   used in turn without copying or clearing.
//
// An empty stack maps nothing and has no areas (asking for them raises
// "network is empty"). A stack is well formed when each layer's field area
// fits into the result area of the layer before it: reading refuses a layer
// list that is not, and one with an empty entry or a layer of the other
// kind.
//
// Record: class header, version "1.00" (number only), then in text "{",
// "layer arr = " and the complete ebs_ObjectArr record of the layers, "}";
// binary the array record. The float stack also reads "{" followed by layer
// references up to "}".
#ifndef VISION_ZENDRIK_LEGACY_VIN_NET_STACK_H_
#define VISION_ZENDRIK_LEGACY_VIN_NET_STACK_H_

#include "vision/zendrik_legacy/ebs/ObjectArr.h"
#include "vision/zendrik_legacy/vin/Net.h"

class vin_NetStack : public vin_Net {
 public:
  vin_NetStack() {}
  vin_NetStack(const vin_NetStack& stackA);
  explicit vin_NetStack(const ebs_Object& objectA);
  ~vin_NetStack() override {}

  // Accepts vin_NetStack and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  // Releases the layers.
  void free() override;

  vin_Net& operator=(const vin_Net& netA) override;
  const vin_ImageSize& fArea() const override;
  const vin_ImageSize& rArea() const override;
  using vin_Net::fwdMap;
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Image& fImgA,
              vin_Image& rImgA) const override;
  // Over the layers; 0 for an empty stack.
  float minWeight() const override;
  float maxWeight() const override;
  bool hasNan() const override;
  // A vin_Int8NetStack of the layers' twins; a layer without one raises its
  // error.
  ebs_ObjectRef convertToInt8() const override;

  // Copies every layer.
  virtual vin_NetStack& operator=(const vin_NetStack& stackA);

  int32 layers() const { return layerArrE.size(); }
  const vin_Net& layer(int32 indexA) const;
  // Appends a copy of the layer.
  void addLayer(const vin_Net& layerA);

 private:
  ebs_ObjectArr layerArrE;
};

class vin_Int8NetStack : public vin_Int8Net {
 public:
  vin_Int8NetStack() {}
  vin_Int8NetStack(const vin_Int8NetStack& stackA);
  explicit vin_Int8NetStack(const ebs_Object& objectA);
  ~vin_Int8NetStack() override {}

  // Accepts vin_Int8NetStack and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override;

  vin_Int8Net& operator=(const vin_Int8Net& netA) override;
  const vin_ImageSize& fArea() const override;
  const vin_ImageSize& rArea() const override;
  using vin_Int8Net::fwdMap;
  // With two or more layers, pushes two vin_Int8Image scratch maps onto
  // stackA and pops them at the end (a layer's error leaves them there).
  void fwdMap(const vin_Offset& fOffA, const vin_Offset& rOffA, const vin_Int8Image& fImgA,
              vin_Int8Image& rImgA, ebs_ObjectStack& stackA) const override;

  virtual vin_Int8NetStack& operator=(const vin_Int8NetStack& stackA);

  int32 layers() const { return layerArrE.size(); }
  const vin_Int8Net& layer(int32 indexA) const;
  void addLayer(const vin_Int8Net& layerA);

 private:
  ebs_ObjectArr layerArrE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_NET_STACK_H_
