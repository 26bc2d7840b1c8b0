// The sizes and windows of the network engine's feature maps.
//
// - vin_Offset: a position in a map, in elements (the 2D integer vector).
// - vin_ImageSize (class id 0x432001): a width in elements and a height in
//   rows: the area of a map, or the input or output window of a network.
// - vin_Region (0x432002): an offset and a size, a window of a map.
//
// Records: the class header, the version "1.00" (number only), then in text
// a block "{" ... "}" with the keys "w = " and "h = " (vin_Region: "offset = "
// and the vector "( x, y )", "size =   " and the complete size record); the
// keys may come in any order, repeat or be missing (a missing key keeps its
// value), and anything else is the parse error "'}' expected". Binary holds
// the values alone, in the same order.
//
// Equality is by class only: two sizes of different values compare equal.
#ifndef VISION_ZENDRIK_LEGACY_VIN_IMAGE_SIZE_H_
#define VISION_ZENDRIK_LEGACY_VIN_IMAGE_SIZE_H_

#include "vision/zendrik_legacy/ebs/Object.h"
#include "vision/zendrik_legacy/ets/IntVec.h"

typedef ets_Int2DVec vin_Offset;

class vin_Region;

class vin_ImageSize : public ebs_Object {
 public:
  vin_ImageSize() : wE(0), hE(0) {}
  vin_ImageSize(int32 wA, int32 hA) : wE(wA), hE(hA) {}
  vin_ImageSize(const vin_ImageSize& sizeA);
  explicit vin_ImageSize(const ebs_Object& objectA);
  ~vin_ImageSize() override {}

  vin_ImageSize& operator=(const vin_ImageSize& sizeA);
  // Accepts vin_ImageSize and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vin_ImageSize; the values are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  // Whether the window of areaA at offsetA lies inside this size.
  bool contains(const vin_Offset& offsetA, const vin_ImageSize& areaA) const;
  bool contains(const vin_Region& regionA) const;
  // The same width and height.
  bool sameSize(const vin_ImageSize& sizeA) const { return wE == sizeA.wE && hE == sizeA.hE; }
  // w x h, without overflow.
  int64 elements() const { return static_cast<int64>(wE) * hE; }

  int32 wE;
  int32 hE;
};

class vin_Region : public ebs_Object {
 public:
  vin_Region() {}
  vin_Region(const vin_Offset& offsetA, const vin_ImageSize& sizeA) { init(offsetA, sizeA); }
  vin_Region(const vin_Region& regionA);
  explicit vin_Region(const ebs_Object& objectA);
  ~vin_Region() override {}

  // Accepts vin_Region and its derived classes.
  ebs_Object& operator=(const ebs_Object& objectA) override;
  // True for any vin_Region; the values are not compared.
  bool operator==(const ebs_Object& objectA) const override;
  const ebs_ClassId& pid() const override;
  using ebs_Object::read;
  using ebs_Object::write;
  esm_OutStream& write(esm_OutStream& outA) const override;
  esm_InStream& read(esm_InStream& inA) override;
  void free() override {}

  virtual vin_Region& operator=(const vin_Region& regionA);

  void init(const vin_Offset& offsetA, const vin_ImageSize& sizeA);
  // Whether the other region lies inside this one.
  bool contains(const vin_Region& regionA) const;

  vin_Offset offsetE;
  vin_ImageSize sizeE;
};

#endif  // VISION_ZENDRIK_LEGACY_VIN_IMAGE_SIZE_H_
